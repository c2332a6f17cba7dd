// The header reader alone (MessageHeaders::LoadFromBytes) over the header blocks of a
// corpus, already in memory, so that only the reading is timed:
//   quorvex-headerbench ROOT [RUNS] [CLI_CPU_SECONDS]
// Prints the header bytes read per second (best of RUNS, default 5) and, given the CPU
// time (user + system) of quorvex-cli converting the same corpus, the reader's share of
// it. Then times hostile header blocks of 256 KiB (nested comments, 100,000 addresses,
// long folded lines), which must read in milliseconds: the reader is linear.

#include "benchutil.h"
#include "sourcelist/emlfilter.h"
#include "convert/messageheaders.h"
#include "convert/sourcefile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace quorvex;

// The header block of a message file: up to and including the first empty line, at
// most the reader's bound.
std::string headerBlockOf(const std::string &path)
{
    const SourceFile head = ReadSourceFile(path, MessageHeaders::kHeaderLimit + 4096);
    const std::string_view bytes = head.bytes();
    std::size_t end = bytes.size();
    for (std::string_view blank : {"\r\n\r\n", "\n\n", "\r\r"}) {
        const std::size_t at = bytes.find(blank);
        if (at != std::string_view::npos && at + blank.size() < end)
            end = at + blank.size();
    }
    return std::string(bytes.substr(0, end));
}

double readAll(const std::vector<std::string> &blocks, int runs, std::size_t &checksum)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        times.push_back(bench::timeOnce([&] {
            for (const std::string &block : blocks) {
                MessageHeaders headers;
                headers.LoadFromBytes(block, 0);
                checksum += headers.SenderAddress().size() + static_cast<std::size_t>(headers.Date());
            }
        }));
    }
    return bench::best(times);
}

std::vector<std::pair<const char *, std::string>> hostileBlocks()
{
    constexpr std::size_t kSize = 256 * 1024;
    std::string nested = "From: " + std::string(kSize / 2 - 16, '(') + std::string(kSize / 2 - 16, ')')
        + " <ann@example.com>\r\n\r\n";
    std::string addresses = "From: ";
    for (int i = 0; i < 100000; ++i)
        addresses += ":;";
    addresses += " ann@example.com\r\n\r\n";
    std::string folded = "From: Ann\r\n";
    while (folded.size() < kSize)
        folded += " " + std::string(998, 'y') + "\r\n";
    folded += " <ann@example.com>\r\n\r\n";
    return {{"nested comments", nested}, {"100,000 addresses", addresses}, {"long folded lines", folded}};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: quorvex-headerbench ROOT [RUNS] [CLI_CPU_SECONDS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const double cliCpu = argc > 3 ? std::atof(argv[3]) : 0.0;

    std::vector<std::string> blocks;
    std::size_t bytes = 0;
    for (const std::string &path : FindEmlFiles(argv[1])) {
        blocks.push_back(headerBlockOf(path));
        bytes += blocks.back().size();
    }
    if (blocks.empty()) {
        std::fprintf(stderr, "quorvex-headerbench: no .eml files under %s\n", argv[1]);
        return 2;
    }
    std::size_t checksum = 0;
    const double seconds = readAll(blocks, runs < 1 ? 1 : runs, checksum);
    std::printf("header blocks              %zu (%.1f MB, %.0f bytes each on average)\n", blocks.size(), bytes / 1e6,
                static_cast<double>(bytes) / blocks.size());
    std::printf("reading them               %8.4f s  (%.0f MB/s, %.2f us per message)\n", seconds,
                bytes / seconds / 1e6, seconds / blocks.size() * 1e6);
    if (cliCpu > 0)
        std::printf("share of quorvex-cli's CPU %8.1f %%  (of %.3f s user + system)\n", 100.0 * seconds / cliCpu,
                    cliCpu);

    for (const auto &[name, block] : hostileBlocks()) {
        const double t = readAll({block}, 3, checksum);
        std::printf("hostile: %-18s %8.3f ms for %zu KiB\n", name, t * 1e3, block.size() / 1024);
    }
    return checksum == 0 ? 1 : 0; // keeps the work from being optimised away
}
