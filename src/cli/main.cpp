// quorvex-cli: converts .eml files and folders of them into mbox files, with the
// same per-message steps as the window.

#include "convert/conversion.h"
#include "sourcelist/emlfilter.h"
#include "convert/fileerror.h"
#include "convert/pathhelpers.h"
#include "platform/commandline.h"
#include "platform/filesystem.h"
#include "platform/folders.h"
#include "sourcelist/walkerror.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <set>
#include <string>
#include <vector>

namespace {

using quorvex::platform::StandardStream;

// printf into the standard stream, through the platform layer so that a Windows
// console shows every character of a path.
[[gnu::format(gnu_printf, 2, 3)]] void print(StandardStream stream, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char small[512];
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(small, sizeof small, format, arguments);
    va_end(arguments);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(length) < sizeof small) {
        va_end(again);
        quorvex::platform::WriteText(stream, std::string_view(small, static_cast<std::size_t>(length)));
        return;
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.pop_back();
    quorvex::platform::WriteText(stream, text);
}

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
    "      --sync         force every record to the disk before going on, so that\n"
    "                     not even a power cut loses a message reported converted\n"
    "                     (slower; a crash or a kill loses nothing without it)\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "On Windows the drive or network share is left out instead:\n"
    "C:\\Mail\\Inbox\\a.eml with -o E:\\Out goes to E:\\Out\\Mail\\Inbox\\Inbox.mbox.\n"
    "\n"
    "Ctrl-C, SIGTERM or SIGHUP (on Windows: Ctrl+C, Ctrl+Break or closing the\n"
    "console window) stop the run between two messages: the record being written\n"
    "is finished first, so every mbox file holds only whole records.\n"
    "\n"
    "Exit status: 0 when every message was converted, 1 when one failed, 2 for a\n"
    "usage error, 130 when the run was stopped.\n";

struct Options {
    std::string destination;
    std::vector<std::string> sources;
    bool keepGoing = false;
    bool sync = false;
};

int usageError(const char *problem, const std::string &detail = {})
{
    print(StandardStream::Error, "quorvex-cli: %s%s\n\n%s", problem, detail.c_str(), kUsage);
    return kExitUsage;
}

// Where the last level of path starts: after the last separator, and on Windows
// after a '/' too (the system takes it for one) or after a drive letter ("C:a.eml" is
// a.eml in the current folder of drive C). npos when path is a bare name.
std::size_t lastLevelStart(const std::string &path)
{
    if constexpr (quorvex::kNativePathStyle == quorvex::PathStyle::Windows) {
        const std::size_t last = path.find_last_of("\\/");
        if (last != std::string::npos)
            return last + 1;
        return path.size() >= 2 && path[1] == ':' ? 2 : std::string::npos;
    }
    const std::size_t last = path.rfind('/');
    return last == std::string::npos ? last : last + 1;
}

// An absolute path as the file system resolves it, so that "a/link/../b.eml" names
// the file the system opens and mirrored folders come out the same however the user
// spelled the path (a relative one is taken from the current folder). The last level
// is kept as given: a message file that is a link stays in its own folder's mbox, as
// it does when its folder is walked.
std::string resolved(const std::string &path)
{
    const std::size_t start = lastLevelStart(path);
    const std::string name = start == std::string::npos ? path : path.substr(start);
    // A name inside the root (\\server\share names no file in a folder) is resolved whole.
    if (name.empty() || name == "." || name == ".." || (start != std::string::npos && start < quorvex::RootLength(path)))
        return quorvex::platform::ResolvePath(path);
    // The folder with its final separator, so that a root stays a root (/ or C:\).
    const std::string folder = start == std::string::npos ? "." : path.substr(0, start);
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
        quorvex::platform::PathLook look;
        try {
            look = quorvex::platform::LookAtPath(path);
        } catch (const quorvex::platform::SystemError &error) {
            list.failures.push_back("Cannot look at '" + path + "': " + error.what());
            if (!keepGoing)
                return list;
            continue;
        }
        if (look.kind != quorvex::platform::PathLook::Kind::Folder) {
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
        , m_enabled(quorvex::platform::IsTerminal(StandardStream::Error))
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
        const std::string line = "Message " + std::to_string(done) + " (of " + std::to_string(m_total) + ")";
        print(StandardStream::Error, "\r%s", line.c_str());
        m_shownLength = line.size();
            }

    // Blanks the line with spaces rather than an escape sequence, which not every
    // console understands (the Windows console before Windows 10 does not).
    void clear()
    {
        if (!m_enabled || m_shownLength == 0)
            return;
        print(StandardStream::Error, "\r%s\r", std::string(m_shownLength, ' ').c_str());
        m_shownLength = 0;
    }

private:
    std::size_t m_total;
    bool m_enabled;
    std::size_t m_shownLength = 0;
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
    print(StandardStream::Error, "quorvex-cli: %zu failure%s:\n", failures.size(), plural(failures.size()));
    for (const std::string &failure : failures)
        print(StandardStream::Error, "  %s\n", failure.c_str());
}

int run(const Options &options)
{
    const auto started = std::chrono::steady_clock::now();
    std::string destination;
    try {
        destination = quorvex::EnsureTrailingSeparator(resolved(options.destination));
    } catch (const quorvex::platform::SystemError &error) {
        print(StandardStream::Error, "quorvex-cli: cannot use the destination '%s': %s\n", options.destination.c_str(),
                     error.what());
        return kExitFailure;
    }
    MessageList list = listMessages(options.sources, options.keepGoing);
    if (!options.keepGoing && !list.failures.empty()) {
        print(StandardStream::Error, "quorvex-cli: %s\nquorvex-cli: stopped; nothing was converted\n",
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
    quorvex::Converter converter(options.sync);
    // Closes the last mbox (its journal removed); a failure there loses no message.
    const auto finish = [&] {
        try {
            converter.Finish();
        } catch (const std::exception &error) {
            progress.clear();
            print(StandardStream::Error, "quorvex-cli: warning: %s\n", error.what());
        }
    };
    const quorvex::YieldHook yield = [] { return !quorvex::platform::StopRequested(); };

    for (; attempted < messages.size() && !stopped; ++attempted) {
        if (quorvex::platform::StopRequested()) {
            stopped = true;
            break;
        }
        const std::string &message = messages[attempted];
        try {
            const quorvex::MessageConversion result = converter.Convert(message, destination, yield);
            if (!result.notice.empty()) {
                progress.clear();
                print(StandardStream::Error, "quorvex-cli: %s\n", result.notice.c_str());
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
                print(StandardStream::Error, "quorvex-cli: message %zu of %zu: %s\n", attempted + 1, messages.size(),
                             failure.c_str());
                print(StandardStream::Error, "quorvex-cli: stopped; %zu message%s converted before it\n", converted,
                      converted == 1 ? " was" : "s were");
                finish();
                return kExitFailure;
            }
            failures.push_back(failure);
        }
        progress.show(attempted + 1);
    }
    progress.clear();
    finish();

    if (stopped) {
        // Only whole records were written: the stop came between two of them.
        print(StandardStream::Error,
                     "quorvex-cli: interrupted; %zu of %zu message%s converted into %zu mbox file%s, "
                     "message %zu and those after it not: %s\n",
                     converted, messages.size(), plural(messages.size()), mboxFiles.size(), plural(mboxFiles.size()),
                     attempted + 1, messages[attempted].c_str());
        listFailures(failures);
        return kExitStopped;
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    print(StandardStream::Output, "Converted %zu of %zu message%s into %zu mbox file%s in %.2f s\n", converted, messages.size(),
                plural(messages.size()), mboxFiles.size(), plural(mboxFiles.size()), seconds);
    listFailures(failures);
    return failures.empty() ? 0 : kExitFailure;
}

} // namespace

int quorvex::platform::ProgramMain(std::vector<std::string> arguments)
{
    const auto argc = static_cast<int>(arguments.size()) + 1;
    const auto argv = [&](int i) -> const std::string & { return arguments[static_cast<std::size_t>(i - 1)]; };
    Options options;
    bool destinationGiven = false;
    bool onlySourcesFollow = false;
    for (int i = 1; i < argc; ++i) {
        const std::string &argument = argv(i);
        if (onlySourcesFollow || argument.empty() || argument[0] != '-' || argument == "-") {
            options.sources.push_back(argument);
        } else if (argument == "--") {
            onlySourcesFollow = true;
        } else if (argument == "-h" || argument == "--help") {
            quorvex::platform::WriteText(StandardStream::Output, kUsage);
            return 0;
        } else if (argument == "-V" || argument == "--version") {
            print(StandardStream::Output, "quorvex-cli %s\n", QUORVEX_VERSION_TEXT);
            return 0;
        } else if (argument == "-k" || argument == "--keep-going") {
            options.keepGoing = true;
        } else if (argument == "--sync") {
            options.sync = true;
        } else if (argument == "-o" || argument == "--output") {
            if (i + 1 >= argc)
                return usageError("option needs a folder: ", argument);
            options.destination = argv(++i);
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
