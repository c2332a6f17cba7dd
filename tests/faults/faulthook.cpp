// Linked into a test build of quorvex-cli (quorvex-cli-faulthook), which then fails
// a write or ends itself at a chosen point, counted through the platform layer's
// write hook over the whole run. Ending is at once, the way a killed process ends:
// TerminateProcess on Windows (exit status 9), SIGKILL elsewhere; nothing is flushed
// or unwound. The environment says where:
//   QUORVEX_TEST_KILL_AT=K          once exactly K bytes have gone to files whose
//                                   names end in ".mbox" (the write that would pass K
//                                   is cut there), so the kill falls at an exact byte
//                                   of a record
//   QUORVEX_TEST_KILL_AT_WRITE=N    just before the N-th write to an mbox or a journal
//                                   file (from 1)
//   QUORVEX_TEST_FAIL_AT_WRITE=N    the N-th write moves no byte, which the platform
//                                   layer reports as a failed write
//   QUORVEX_TEST_SHORT_FAIL_AT_WRITE=N
//                                   the N-th write moves half its bytes and the write
//                                   after it none: a failure after part of a record
//                                   is in the file, as when a disk fills up
//   QUORVEX_TEST_FAIL_SYNC=N        the N-th forced write to the disk of an mbox or a
//                                   journal file (--sync) fails with an I/O error
//   QUORVEX_TEST_WRITE_COUNT=FILE   the numbers of writes and of forced writes go to
//                                   FILE when the program ends normally

#include "platform/filesystem.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace {

constexpr std::uint64_t kNever = ~std::uint64_t(0);
std::uint64_t g_allowed = kNever; // bytes to .mbox files before the kill
std::uint64_t g_sent = 0;
std::uint64_t g_killAtWrite = kNever;
std::uint64_t g_failAtWrite = kNever;
std::uint64_t g_shortFailAtWrite = kNever;
std::uint64_t g_writes = 0; // calls of limit: writes begun
std::uint64_t g_failSync = kNever;
std::uint64_t g_syncs = 0;

[[noreturn]] void endNow()
{
#ifdef _WIN32
    ::TerminateProcess(::GetCurrentProcess(), 9);
#else
    ::kill(::getpid(), SIGKILL);
#endif
    std::abort(); // not reached: the process is gone
}

bool isMbox(const std::string &path)
{
    constexpr std::string_view kSuffix = ".mbox";
    return path.size() >= kSuffix.size() && path.compare(path.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

std::size_t limit(const std::string &path, std::size_t size)
{
    ++g_writes;
    if (g_writes == g_killAtWrite)
        endNow();
    if (g_writes == g_failAtWrite)
        return 0;
    if (g_writes == g_shortFailAtWrite) {
        g_failAtWrite = g_writes + 1;
        return size / 2;
    }
    if (!isMbox(path))
        return size;
    if (g_sent >= g_allowed)
        endNow();
    return static_cast<std::size_t>(std::min<std::uint64_t>(size, g_allowed - g_sent));
}

void written(const std::string &path, std::size_t count)
{
    if (!isMbox(path))
        return;
    g_sent += count;
    if (g_sent >= g_allowed)
        endNow();
}

bool failSync(const std::string &)
{
    return ++g_syncs == g_failSync;
}

const quorvex::platform::faults::WriteHook kFaultHook{limit, written, failSync};

std::uint64_t numberFromEnvironment(const char *name)
{
    const char *text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : kNever;
}

// Installed before main runs and reporting after it returns, so that the program
// itself is left exactly as it is.
struct Installation final {
    Installation()
    {
        g_allowed = numberFromEnvironment("QUORVEX_TEST_KILL_AT");
        g_killAtWrite = numberFromEnvironment("QUORVEX_TEST_KILL_AT_WRITE");
        g_failAtWrite = numberFromEnvironment("QUORVEX_TEST_FAIL_AT_WRITE");
        g_shortFailAtWrite = numberFromEnvironment("QUORVEX_TEST_SHORT_FAIL_AT_WRITE");
        g_failSync = numberFromEnvironment("QUORVEX_TEST_FAIL_SYNC");
        const char *countFile = std::getenv("QUORVEX_TEST_WRITE_COUNT");
        m_countFile = countFile ? countFile : "";
        quorvex::platform::faults::SetWriteHook(&kFaultHook);
    }

    ~Installation()
    {
        quorvex::platform::faults::SetWriteHook(nullptr);
        if (m_countFile.empty())
            return;
        if (std::FILE *file = std::fopen(m_countFile.c_str(), "w")) {
            std::fprintf(file, "%llu %llu\n", static_cast<unsigned long long>(g_writes),
                         static_cast<unsigned long long>(g_syncs));
            std::fclose(file);
        }
    }

    Installation(const Installation &) = delete;
    Installation &operator=(const Installation &) = delete;

private:
    std::string m_countFile;
};

const Installation g_installation;

} // namespace
