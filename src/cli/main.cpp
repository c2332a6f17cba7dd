// quorvex-cli: converts .eml files and folders of them into mbox files, with the
// same per-message steps as the window.

#include "conversion.h"
#include "emlfilter.h"
#include "pathhelpers.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "Usage: quorvex-cli [--keep-going] -o DEST SOURCE...\n"
    "Converts .eml message files into mbox files that Apple Mail can import.\n"
    "\n"
    "Each SOURCE is an .eml file, or a folder that is searched, with every folder\n"
    "below it, for files whose names end in \".eml\" (in any letter case). The\n"
    "folder of every message is mirrored under DEST without its leading \"/\", and\n"
    "the message is appended to the mbox file in that folder, named after it:\n"
    "/home/ann/Mail/Inbox/a.eml with -o /tmp/out goes to\n"
    "/tmp/out/home/ann/Mail/Inbox/Inbox.mbox. mbox files are only appended to.\n"
    "\n"
    "Options:\n"
    "  -o, --output DEST  the destination folder (made when missing)\n"
    "  -k, --keep-going   convert the other messages when one fails, and list the\n"
    "                     failures at the end (default: stop at the first)\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Exit status: 0 when every message was converted, 1 when one failed, 2 for a\n"
    "usage error.\n";

struct Options {
    std::string destination;
    std::vector<std::string> sources;
    bool keepGoing = false;
};

int usageError(const char *problem, const std::string &detail = {})
{
    std::fprintf(stderr, "quorvex-cli: %s%s\n\n%s", problem, detail.c_str(), kUsage);
    return kExitUsage;
}

// An absolute path without "." and ".." levels, so that mirrored folders and mbox
// names come out the same whichever way the user spelled the path.
std::string normalised(const std::string &path)
{
    return std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().native();
}

// The messages to convert, in order: files as given, folders walked breadth first.
std::vector<std::string> listMessages(const std::vector<std::string> &sources)
{
    std::vector<std::string> messages;
    for (const std::string &source : sources) {
        const std::string path = normalised(source);
        std::error_code error;
        if (!std::filesystem::is_directory(path, error)) {
            messages.push_back(path);
            continue;
        }
        for (std::string &file : quorvex::FindEmlFiles(path))
            messages.push_back(std::move(file));
    }
    return messages;
}

class ProgressLine final {
public:
    explicit ProgressLine(std::size_t total)
        : m_total(total)
        , m_enabled(isatty(STDERR_FILENO) == 1)
    {
    }

    void show(std::size_t done)
    {
        if (!m_enabled)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (done != m_total && now - m_lastShown < std::chrono::milliseconds(100))
            return;
        m_lastShown = now;
        std::fprintf(stderr, "\rMessage %zu (of %zu)", done, m_total);
        std::fflush(stderr);
    }

    void clear()
    {
        if (m_enabled)
            std::fprintf(stderr, "\r\033[K");
    }

private:
    std::size_t m_total;
    bool m_enabled;
    std::chrono::steady_clock::time_point m_lastShown{};
};

int run(const Options &options)
{
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::string> messages;
    try {
        messages = listMessages(options.sources);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "quorvex-cli: %s\n", error.what());
        return kExitFailure;
    }

    const std::string destination = quorvex::EnsureTrailingSeparator(normalised(options.destination));
    std::set<std::string> mboxFiles;
    std::vector<std::string> failures;
    std::size_t converted = 0;
    ProgressLine progress(messages.size());

    for (std::size_t i = 0; i < messages.size(); ++i) {
        try {
            mboxFiles.insert(quorvex::ConvertMessage(messages[i], destination).mboxPath);
            ++converted;
        } catch (const std::exception &error) {
            progress.clear();
            if (!options.keepGoing) {
                std::fprintf(stderr, "quorvex-cli: message %zu of %zu: %s\n", i + 1, messages.size(), error.what());
                std::fprintf(stderr, "quorvex-cli: stopped; %zu message%s before it converted\n", converted,
                             converted == 1 ? " was" : "s were");
                return kExitFailure;
            }
            failures.push_back(error.what());
        }
        progress.show(i + 1);
    }
    progress.clear();

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("Converted %zu of %zu message%s into %zu mbox file%s in %.2f s\n", converted, messages.size(),
                messages.size() == 1 ? "" : "s", mboxFiles.size(), mboxFiles.size() == 1 ? "" : "s", seconds);
    if (failures.empty())
        return 0;
    std::fprintf(stderr, "quorvex-cli: %zu message%s failed:\n", failures.size(), failures.size() == 1 ? "" : "s");
    for (const std::string &failure : failures)
        std::fprintf(stderr, "  %s\n", failure.c_str());
    return kExitFailure;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    bool destinationGiven = false;
    bool onlySourcesFollow = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (onlySourcesFollow || argument.empty() || argument[0] != '-' || argument == "-") {
            options.sources.push_back(argument);
        } else if (argument == "--") {
            onlySourcesFollow = true;
        } else if (argument == "-h" || argument == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (argument == "-V" || argument == "--version") {
            std::printf("quorvex-cli %s\n", QUORVEX_VERSION_TEXT);
            return 0;
        } else if (argument == "-k" || argument == "--keep-going") {
            options.keepGoing = true;
        } else if (argument == "-o" || argument == "--output") {
            if (i + 1 >= argc)
                return usageError("option needs a folder: ", argument);
            options.destination = argv[++i];
            destinationGiven = true;
        } else if (argument.rfind("--output=", 0) == 0) {
            options.destination = argument.substr(std::strlen("--output="));
            destinationGiven = true;
        } else {
            return usageError("unknown option: ", argument);
        }
    }
    if (!destinationGiven || options.destination.empty())
        return usageError("no destination folder given (-o DEST)");
    if (options.sources.empty())
        return usageError("no source file or folder given");
    return run(options);
}
