/*
 * Turns the argument list into a ParsedCommandLine. Parser walks the arguments once with a shared
 * index and sorts each into a SOURCE, the "--" marker, a long option or a cluster of short
 * options. The walk stops at the first argument that sets an action other than Run. An option that
 * takes a value may consume the next argument by advancing that index, so the main loop skips it.
 * Only when the walk ends with Run does checkWhole apply its cross-checks, so help and version
 * requests are never refused for a missing DEST or SOURCE.
 */
#include "cli/options.h"

#include "convert/pathhelpers.h"

#include <optional>
#include <utility>
#include <string_view>

namespace quorvex::cli {

// The help text; parsing only asks for it by returning Action::ShowHelp, for -h, --help or, with
// Windows path style, a "/?" that comes before any "--".
const char kHelpText[] =
    "Usage: quorvex-cli [OPTION]... -o DEST SOURCE...\n"
    "  or:  quorvex-cli --verify [--line-breaks=crlf|lf] -o DEST SOURCE...\n"
    "Converts .eml message files into mbox files that Apple Mail can import.\n"
    "\n"
    "Each SOURCE is an .eml file, or a folder that is searched, with every folder\n"
    "below it, for files whose names end in \".eml\" (in any letter case). Messages\n"
    "are converted as they are found: files in the order given; for a folder, its\n"
    "own files first, then folder by folder, breadth first, names in byte order\n"
    "within a folder. The folder of every message is mirrored under DEST without its\n"
    "leading \"/\", and the message is appended to the mbox file in that folder, named\n"
    "after it: /home/ann/Mail/Inbox/a.eml with -o /tmp/out goes to\n"
    "/tmp/out/home/ann/Mail/Inbox/Inbox.mbox. mbox files are only appended to.\n"
    "\n"
    "Options:\n"
    "  -o, --output=DEST      the destination folder (made when missing)\n"
    "  -k, --keep-going       convert the other messages when one fails, and list\n"
    "                         the failures at the end (default: stop at the first)\n"
    "      --skip-existing    leave out a message whose record is already, byte for\n"
    "                         byte, in its mbox file, so that running the same\n"
    "                         command again (after a stop, a crash or a failure)\n"
    "                         adds each message once; the records of each mbox file\n"
    "                         are read first. Source files with the same bytes are\n"
    "                         as many messages: each is left out only for a record\n"
    "                         of its own. An mbox file that holds records not\n"
    "                         written by quorvex-cli is added to as without the\n"
    "                         option, with a warning\n"
    "      --line-breaks=crlf|lf\n"
    "                         the mbox files' line breaks: crlf (the default, as\n"
    "                         Apple Mail's import and most readers take them) or lf\n"
    "                         (for readers that split messages only after an LF,\n"
    "                         such as GNU Mailutils and procmail's formail); with\n"
    "                         lf every CR LF and lone CR of a message becomes LF\n"
    "      --sync             force every record to the disk before going on, so\n"
    "                         that not even a power cut loses a message reported\n"
    "                         converted (slower; a crash or a kill loses nothing\n"
    "                         without it)\n"
    "  -n, --dry-run          write nothing: say for each mbox file how many\n"
    "                         messages the run would add to it (with\n"
    "                         --skip-existing, also how many are there already)\n"
    "      --verify           write nothing: look for the record of every message\n"
    "                         in the mbox file a conversion puts it in (with the\n"
    "                         --line-breaks given), byte for byte, and list each\n"
    "                         message that is not there, and each mbox file that\n"
    "                         ends torn by an interrupted run; source files with\n"
    "                         the same bytes need a record each. Records that\n"
    "                         match no message listed are only counted. Not with\n"
    "                         --skip-existing, --sync or --dry-run\n"
    "  -h, --help             show this help and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "On Windows the drive or network share is left out instead:\n"
    "C:\\Mail\\Inbox\\a.eml with -o E:\\Out goes to E:\\Out\\Mail\\Inbox\\Inbox.mbox,\n"
    "and \"/?\" shows this help.\n"
    "\n"
    "Each record is a line \"From <sender> <date>\", the message with every line\n"
    "that starts with \">*From \" given one more \">\" (mboxrd), and an empty line\n"
    "(after one line break more when the message has no empty line of its own).\n"
    "A record is written under a lock on its mbox file, after a journal beside it\n"
    "(.<name>.mbox-journal) says where it begins and ends, so that the next run cuts\n"
    "off a record torn by a kill or a crash; the journal goes when the run ends.\n"
    "\n"
    "Ctrl-C, SIGTERM or SIGHUP (on Windows: Ctrl+C, Ctrl+Break or closing the\n"
    "console window) stop the run between two messages: the record being written\n"
    "is finished first, so every mbox file holds only whole records. The run then\n"
    "says which message it stopped before.\n"
    "\n"
    "A SOURCE that does not exist, or cannot be looked at, is reported before any\n"
    "message is converted; a folder in which no .eml file was found is a warning.\n"
    "\n"
    "Exit status: 0 when every message was converted (or, with --skip-existing,\n"
    "was there already; with --verify, was found in its mbox), 1 when a message, a\n"
    "SOURCE or a folder failed (with --verify: was not found, or an mbox file ends\n"
    "torn), or nothing was found to convert, 2 for a usage error, and 128+N when\n"
    "signal N stopped the run, as shells report it: 130 for Ctrl-C (SIGINT),\n"
    "143 for SIGTERM, 129 for SIGHUP (on Windows 130 for every stop).\n"
    "\n"
    "Examples:\n"
    "  quorvex-cli -o ~/Export ~/Mail\n"
    "  quorvex-cli -k --skip-existing -o ~/Export ~/Mail   (again after a stop)\n"
    "  quorvex-cli --line-breaks=lf -o /tmp/out ~/Mail/Inbox/a.eml\n"
    "  quorvex-cli --verify -o ~/Export ~/Mail   (every message is there, or which not)\n";

namespace {

// Names of the two long options that take a value, compared with the part of the argument before
// any '='.
constexpr std::string_view kLongOutput = "output";
constexpr std::string_view kLongLineBreaks = "line-breaks";

// Wraps text in single quotes for error messages with no escaping, so a value that itself holds a
// quote is shown as it is.
std::string quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

// Matches only the exact lowercase spellings; "CRLF", "Lf" or an empty value give nothing, which
// setLineBreaks turns into a usage error.
std::optional<LineBreaks> lineBreaksNamed(std::string_view name)
{
    if (name == "crlf")
        return LineBreaks::CrLf;
    if (name == "lf")
        return LineBreaks::Lf;
    return std::nullopt;
}

// Holds the arguments by reference, so they must outlive parse(). m_result is never reset, so a
// Parser serves a single parse call.
class Parser final {
public:
    explicit Parser(const std::vector<std::string> &arguments)
        : m_arguments(arguments)
    {
    }

    ParsedCommandLine parse()
    {
        // Set by "--": every later argument, even "-k" or "/?", is taken as a SOURCE.
        bool onlySourcesFollow = false;
        // The loop ends as soon as an argument asks for help or the version, or fails, so later
        // arguments are never looked at: "-h --bogus" shows the help, while "--bogus -h" is a
        // usage error.
        for (m_index = 0; m_index < m_arguments.size() && m_result.action == ParsedCommandLine::Action::Run;
             ++m_index) {
            const std::string &argument = m_arguments[m_index];
            // An empty argument and a lone "-" are shorter than two characters and so become
            // SOURCEs; checkWhole then rejects the empty one.
            if (onlySourcesFollow || argument.size() < 2 || argument[0] != '-') {
                // "/?" means help only before "--" and only with Windows path style; elsewhere it
                // is an ordinary SOURCE.
                if (!onlySourcesFollow && kNativePathStyle == PathStyle::Windows && argument == "/?")
                    m_result.action = ParsedCommandLine::Action::ShowHelp;
                else
                    m_result.options.sources.push_back(argument);
            } else if (argument == "--") {
                onlySourcesFollow = true;
            } else if (argument[1] == '-') {
                longOption(std::string_view(argument).substr(2));
            } else {
                shortOptions(std::string_view(argument).substr(1));
            }
        }
        // The whole-line checks run only when no help, version or error ended the walk.
        if (m_result.action == ParsedCommandLine::Action::Run)
            checkWhole();
        return m_result;
    }

private:
    void fail(std::string error)
    {
        // Only the first error is kept, so the report names the earliest mistake; with neither -o
        // nor a SOURCE, only the missing destination is reported.
        if (m_result.action == ParsedCommandLine::Action::UsageError)
            return;
        m_result.action = ParsedCommandLine::Action::UsageError;
        m_result.error = std::move(error);
    }

    // The value of an option that needs one: the rest of its argument, or the next.
    std::optional<std::string> valueOf(std::string_view option, std::optional<std::string_view> attached,
                                       const char *what)
    {
        // An attached value is taken as it is, even when empty: "--output=" leaves DEST empty,
        // which checkWhole then reports.
        if (attached)
            return std::string(*attached);
        if (m_index + 1 >= m_arguments.size()) {
            fail("option " + quoted(option) + " needs " + what);
            return std::nullopt;
        }
        // The next argument is taken whatever it looks like, so "-o --help" makes "--help" the
        // destination. Advancing m_index here makes parse's loop skip that argument.
        return m_arguments[++m_index];
    }

    void setLineBreaks(std::string_view option, const std::string &value)
    {
        const std::optional<LineBreaks> lineBreaks = lineBreaksNamed(value);
        if (!lineBreaks) {
            fail("option " + quoted(option) + " takes 'crlf' or 'lf', not " + quoted(value));
            return;
        }
        // A later --line-breaks replaces an earlier one.
        m_result.options.lineBreaks = *lineBreaks;
    }

    void longOption(std::string_view text)
    {
        // Splits at the first '=': "--output=a=b" gives the name "output" and the value "a=b".
        // Without '=' there is no attached value, and valueOf looks at the next argument.
        const std::size_t equals = text.find('=');
        const std::string_view name = text.substr(0, equals);
        const std::optional<std::string_view> attached = equals == std::string_view::npos
            ? std::nullopt
            : std::optional(text.substr(equals + 1));
        // The option as typed, without its value, for use in error messages.
        const std::string option = "--" + std::string(name);
        const auto flag = [&](bool &value) {
            // A flag given a value, such as "--sync=yes", is a usage error.
            if (attached)
                fail("option " + quoted(option) + " takes no value");
            value = true;
        };
        // Names must match in full; a prefix such as "--verb" falls through to the unknown-option
        // error.
        if (name == "help") {
            m_result.action = ParsedCommandLine::Action::ShowHelp;
        } else if (name == "version") {
            m_result.action = ParsedCommandLine::Action::ShowVersion;
        } else if (name == "keep-going") {
            flag(m_result.options.keepGoing);
        } else if (name == "sync") {
            flag(m_result.options.sync);
        } else if (name == "skip-existing") {
            flag(m_result.options.skipExisting);
        } else if (name == "verify") {
            flag(m_result.options.verify);
        } else if (name == "dry-run") {
            flag(m_result.options.dryRun);
        } else if (name == kLongOutput) {
            if (const std::optional<std::string> value = valueOf(option, attached, "a folder"))
                m_result.options.destination = *value;
            // Recorded whichever form gave the value, so checkWhole can tell an empty DEST from a
            // missing one; a repeated -o or --output keeps the last value.
            m_destinationGiven = true;
        } else if (name == kLongLineBreaks) {
            if (const std::optional<std::string> value = valueOf(option, attached, "'crlf' or 'lf'"))
                setLineBreaks(option, *value);
        } else {
            fail("unknown option " + quoted(option));
        }
    }

    // "-k", "-ko DEST", "-koDEST", "-hV"...
    void shortOptions(std::string_view letters)
    {
        // Letters are handled in order, each setting its option until one ends the cluster; "-kn"
        // sets both keepGoing and dryRun.
        for (std::size_t i = 0; i < letters.size(); ++i) {
            const char letter = letters[i];
            const std::string option = std::string("-") + letter;
            // h and V end the cluster at once, so "-hV" and "-kh" both show the help.
            if (letter == 'h') {
                m_result.action = ParsedCommandLine::Action::ShowHelp;
                return;
            }
            if (letter == 'V') {
                m_result.action = ParsedCommandLine::Action::ShowVersion;
                return;
            }
            if (letter == 'k') {
                m_result.options.keepGoing = true;
            } else if (letter == 'n') {
                m_result.options.dryRun = true;
            } else if (letter == 'o') {
                // Everything after the 'o' is its value: "-koDEST" gives "DEST", while "-ko" takes
                // the next argument; either way the cluster ends here.
                const std::string_view rest = letters.substr(i + 1);
                if (const std::optional<std::string> value = valueOf(
                        option, rest.empty() ? std::nullopt : std::optional(rest), "a folder"))
                    m_result.options.destination = *value;
                m_destinationGiven = true;
                return;
            } else {
                // Only k, n, o, h and V exist as short options, so "-s" or "-kx" is reported as
                // unknown, naming the offending letter.
                fail("unknown option " + quoted(option));
                return;
            }
        }
    }

    void checkWhole()
    {
        // Checked in order: DEST missing, DEST empty, no SOURCE; the first failure wins, so a
        // missing -o hides every later problem.
        if (!m_destinationGiven)
            fail("no destination folder given (-o DEST)");
        else if (m_result.options.destination.empty())
            fail("an empty DEST names no folder");
        else if (m_result.options.sources.empty())
            fail("no source file or folder given");
        // Runs even after an earlier failure, but fail keeps that earlier error.
        for (const std::string &source : m_result.options.sources) {
            if (source.empty())
                fail("an empty SOURCE names no file or folder");
        }
        // --verify writes nothing and leaves nothing out: these say how to write.
        const Options &options = m_result.options;
        // Pairs each conflicting flag with its name, so "--verify -n" is reported as "option
        // '--verify' cannot be used with '--dry-run'"; only the first conflict found is kept.
        for (const auto &[given, name] : {std::pair{options.skipExisting, "--skip-existing"},
                                          std::pair{options.sync, "--sync"}, std::pair{options.dryRun, "--dry-run"}}) {
            if (options.verify && given)
                fail(std::string("option '--verify' cannot be used with '") + name + "'");
        }
    }

    const std::vector<std::string> &m_arguments;
    // The position shared by parse and valueOf; valueOf moves it past a consumed value.
    std::size_t m_index = 0;
    ParsedCommandLine m_result;
    // Distinguishes "-o ''" (given but empty) from no -o at all.
    bool m_destinationGiven = false;
};

} // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string> &arguments)
{
    // A fresh Parser for each call, since its result is never reset.
    return Parser(arguments).parse();
}

} // namespace quorvex::cli
