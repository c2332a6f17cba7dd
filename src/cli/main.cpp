// quorvex-cli: converts .eml files and folders of them into mbox files, with the
// same per-message steps as the window.

#include "conversion.h"
#include "emlfilter.h"
#include "fileerror.h"
#include "pathhelpers.h"
#include "platform/filesystem.h"
#include "walkerror.h"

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
constexpr int kExitStopped = 130; // 128 + SIGINT, as shells report an interrupted command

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
    "Ctrl-C, SIGTERM or SIGHUP stop the run between two messages: the record being\n"
    "written is finished first, so every mbox file holds only whole records.\n"
    "\n"
    "Exit status: 0 when every message was converted, 1 when one failed, 2 for a\n"
    "usage error, 130 when the run was stopped.\n";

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

// An absolute path as the file system resolves it, so that "a/link/../b.eml" names
// the file the system opens and mirrored folders come out the same however the user
// spelled the path. The last level is kept as given: a message file that is a link
// stays in its own folder's mbox, as it does when its folder is walked.
std::string resolved(const std::string &path)
{
    constexpr char kSeparator = quorvex::separatorOf(quorvex::kNativePathStyle);
    const std::size_t last = path.rfind(kSeparator);
    const std::string name = last == std::string::npos ? path : path.substr(last + 1);
    if (name.empty() || name == "." || name == "..")
        return quorvex::platform::ResolvePath(path);
    const std::string folder = last == std::string::npos ? "." : last == 0 ? std::string(1, kSeparator) : path.substr(0, last);
    return quorvex::EnsureTrailingSeparator(quorvex::platform::ResolvePath(folder)) + name;
}

struct MessageList {
    std::vector<std::string> messages;
    std::vector<std::string> failures; // sources and folders that could not be listed
};

// The messages to convert, in order: files as given, folders walked breadth first.
// Without keepGoing the list ends at the first failure.
MessageList listMessages(const std::vector<std::string> &sources, bool keepGoing)
{
    MessageList list;
    for (const std::string &source : sources) {
        std::string path;
        try {
            path = resolved(source);
        } catch (const quorvex::platform::SystemError &error) {
            list.failures.push_back("Cannot find '" + source + "': " + error.what());
            if (!keepGoing)
                return list;
            continue;
        }
        std::error_code error;
        if (!std::filesystem::is_directory(path, error)) {
            list.messages.push_back(path);
            continue;
        }
        std::vector<quorvex::WalkError> walkFailures;
        for (std::string &file : quorvex::FindEmlFiles(path, walkFailures))
            list.messages.push_back(std::move(file));
        for (const quorvex::WalkError &failure : walkFailures)
            list.failures.emplace_back(failure.what());
        if (!keepGoing && !list.failures.empty())
            return list;
    }
    return list;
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

const char *plural(std::size_t count)
{
    return count == 1 ? "" : "s";
}

std::string describeFailure(const std::string &message, const std::exception &error)
{
    if (dynamic_cast<const quorvex::FileError *>(&error))
        return error.what();
    return "Cannot convert '" + message + "': " + error.what();
}

void listFailures(const std::vector<std::string> &failures)
{
    if (failures.empty())
        return;
    std::fprintf(stderr, "quorvex-cli: %zu failure%s:\n", failures.size(), plural(failures.size()));
    for (const std::string &failure : failures)
        std::fprintf(stderr, "  %s\n", failure.c_str());
}

int run(const Options &options)
{
    const auto started = std::chrono::steady_clock::now();
    std::string destination;
    try {
        destination = quorvex::EnsureTrailingSeparator(resolved(options.destination));
    } catch (const quorvex::platform::SystemError &error) {
        std::fprintf(stderr, "quorvex-cli: cannot use the destination '%s': %s\n", options.destination.c_str(),
                     error.what());
        return kExitFailure;
    }
    MessageList list = listMessages(options.sources, options.keepGoing);
    if (!options.keepGoing && !list.failures.empty()) {
        std::fprintf(stderr, "quorvex-cli: %s\nquorvex-cli: stopped; nothing was converted\n",
                     list.failures.front().c_str());
        return kExitFailure;
    }

    const std::vector<std::string> &messages = list.messages;
    std::vector<std::string> &failures = list.failures;
    std::set<std::string> mboxFiles;
    std::size_t converted = 0;
    std::size_t attempted = 0;
    bool stopped = false;
    ProgressLine progress(messages.size());
    const quorvex::YieldHook yield = [] { return !quorvex::platform::StopRequested(); };

    for (; attempted < messages.size() && !stopped; ++attempted) {
        if (quorvex::platform::StopRequested()) {
            stopped = true;
            break;
        }
        const std::string &message = messages[attempted];
        try {
            const quorvex::MessageConversion result = quorvex::ConvertMessage(message, destination, yield);
            if (!result.notice.empty()) {
                progress.clear();
                std::fprintf(stderr, "quorvex-cli: %s\n", result.notice.c_str());
            }
            if (result.outcome == quorvex::AppendOutcome::Stopped) {
                stopped = true;
                break;
            }
            mboxFiles.insert(result.mboxPath);
            ++converted;
        } catch (const std::exception &error) {
            progress.clear();
            const std::string failure = describeFailure(message, error);
            if (!options.keepGoing) {
                std::fprintf(stderr, "quorvex-cli: message %zu of %zu: %s\n", attempted + 1, messages.size(),
                             failure.c_str());
                std::fprintf(stderr, "quorvex-cli: stopped; %zu message%s before it converted\n", converted,
                             converted == 1 ? " was" : "s were");
                return kExitFailure;
            }
            failures.push_back(failure);
        }
        progress.show(attempted + 1);
    }
    progress.clear();

    if (stopped) {
        // Only whole records were written: the stop came between two of them.
        std::fprintf(stderr,
                     "quorvex-cli: interrupted; %zu of %zu message%s converted into %zu mbox file%s, "
                     "message %zu and those after it not: %s\n",
                     converted, messages.size(), plural(messages.size()), mboxFiles.size(), plural(mboxFiles.size()),
                     attempted + 1, messages[attempted].c_str());
        listFailures(failures);
        return kExitStopped;
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("Converted %zu of %zu message%s into %zu mbox file%s in %.2f s\n", converted, messages.size(),
                plural(messages.size()), mboxFiles.size(), plural(mboxFiles.size()), seconds);
    listFailures(failures);
    return failures.empty() ? 0 : kExitFailure;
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
    for (const std::string &source : options.sources) {
        if (source.empty())
            return usageError("an empty SOURCE names no file or folder");
    }
    quorvex::platform::InstallStopRequestHandlers();
    return run(options);
}
