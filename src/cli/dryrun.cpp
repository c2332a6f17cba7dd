/*
 * Performs --dry-run: walks the message sources in order, maps each message to the mbox file its
 * output folder would use, optionally checks that mbox read-only for the message, and prints
 * counts without writing. DryRunTally keeps the current run of consecutive messages bound for one
 * mbox and prints a line whenever the mbox changes. It also keeps totals and a digest set of the
 * mbox files that would receive a message. Walk and check failures are collected and listed at the
 * end, and a stop request ends the run with the stopped status.
 */
#include "cli/dryrun.h"

#include "cli/console.h"
#include "cli/distinctpaths.h"
#include "cli/messagesources.h"
#include "cli/run.h"
#include "convert/fileerror.h"
#include "convert/mboxchecker.h"
#include "convert/pathhelpers.h"
#include "platform/filesystem.h"
#include "sourcelist/walkerror.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quorvex::cli {

namespace {

// The messages that go to one mbox file one after another (a folder's).
struct MboxGroup {
    std::string path;
    std::size_t toAdd = 0;
    std::size_t alreadyThere = 0;
};

class DryRunTally final {
public:
    explicit DryRunTally(bool skipExisting)
        : m_skipExisting(skipExisting)
    {
    }

    void count(const std::string &mboxPath, bool alreadyThere)
    {
        // Groups are runs of consecutive messages, so messages alternating between two mbox files
        // print a line at each switch, and one path can appear in several lines.
        if (m_group.path != mboxPath) {
            printGroup();
            m_group = MboxGroup{mboxPath};
        }
        ++(alreadyThere ? m_group.alreadyThere : m_group.toAdd);
        ++(alreadyThere ? m_alreadyThere : m_toAdd);
        // Only mbox files that would receive at least one message count towards the summary's
        // number of files.
        if (!alreadyThere)
            m_mboxFiles.insert(mboxPath);
    }

    // "Would add 3 messages to '/tmp/out/.../Inbox.mbox' (2 already there)"
    void printGroup()
    {
        // An empty path marks no open group, as at the start or just after a print, so a repeated
        // call prints nothing.
        if (m_group.path.empty())
            return;
        std::string line = "Would add " + Counted(m_group.toAdd, "message", "messages") + " to '" + m_group.path + "'";
        if (m_skipExisting)
            line += " (" + Grouped(m_group.alreadyThere) + " already there)";
        Print(StandardStream::Output, "%s\n", line.c_str());
        m_group = MboxGroup{};
    }

    std::size_t handled() const noexcept { return m_toAdd + m_alreadyThere; }

    // "Would convert 36 of 1,204 messages into 2 mbox files (1,168 already in their
    // mbox); nothing was written"
    void printSummary() const
    {
        std::string summary = "Would convert " + Grouped(m_toAdd) + " of " + Counted(handled(), "message", "messages")
            + " into " + Counted(m_mboxFiles.count(), "mbox file", "mbox files");
        if (m_skipExisting)
            summary += " (" + Grouped(m_alreadyThere) + " already in their mbox)";
        Print(StandardStream::Output, "%s; nothing was written\n", summary.c_str());
    }

private:
    bool m_skipExisting;
    MboxGroup m_group;
    std::size_t m_toAdd = 0;
    std::size_t m_alreadyThere = 0;
    DistinctPaths m_mboxFiles;
};

} // namespace

int DryRun(const Options &options)
{
    const std::optional<std::string> resolved = DestinationFolder(options.destination);
    if (!resolved)
        return kExitFailure;
    const std::string &destination = *resolved;
    std::vector<std::string> failures;
    // A folder source whose walk found nothing gets a warning when its walk ends, not a failure.
    MessageSources messages(LookAtSources(options.sources, failures), [](const Source &folder) {
        Print(StandardStream::Error, "quorvex-cli: warning: no .eml file was found in '%s'\n", folder.path.c_str());
    });
    // Only with --skip-existing are the messages read, and their mbox files (never written).
    MboxChecker checker(options.lineBreaks);
    const std::function<bool()> goOn = [] { return !platform::StopRequested(); };

    DryRunTally tally(options.skipExisting);
    for (;;) {
        std::optional<std::string> message;
        try {
            message = messages.next(goOn);
        } catch (const WalkError &error) {
            failures.emplace_back(error.what());
            continue;
        }
        // A message already in hand when a stop is requested, or a walk that stopped, counts as a
        // stop: the partial group is printed and the stopped status returned. No message and no
        // stopped walk is the ordinary end of the messages.
        if (!message || platform::StopRequested()) {
            if (message || messages.stopped()) {
                tally.printGroup();
                Print(StandardStream::Error, "quorvex-cli: Stopped after %s; nothing was written\n",
                      Counted(tally.handled(), "message", "messages").c_str());
                return StoppedStatus();
            }
            break;
        }
        const std::string mboxPath = MboxPathFor(OutputFolderFor(*message, destination));
        bool alreadyThere = false;
        if (options.skipExisting) {
            try {
                // Any result other than Found counts the message as one to add.
                alreadyThere = checker.Check(*message, mboxPath, goOn) == MboxChecker::Result::Found;
            } catch (const FileError &error) {
                failures.emplace_back(error.what());
                // A message whose check failed is neither counted nor grouped.
                continue;
            }
            const MboxChecker::Findings findings = checker.TakeFindings();
            // Problems and warnings from the check are printed as warnings and do not count as
            // failures.
            for (const auto *list : {&findings.problems, &findings.warnings}) {
                for (const std::string &finding : *list)
                    Print(StandardStream::Error, "quorvex-cli: warning: %s\n", finding.c_str());
            }
        }
        tally.count(mboxPath, alreadyThere);
    }
    tally.printGroup();
    // Handling nothing is a failure; the no-message line is printed only when no failure explains
    // it, such as a mistyped source already reported.
    if (tally.handled() == 0) {
        if (failures.empty())
            Print(StandardStream::Error, "quorvex-cli: no message was found to convert\n");
        ListFailures(failures);
        return kExitFailure;
    }
    tally.printSummary();
    ListFailures(failures);
    // Any failure gives kExitFailure, even after a summary with counted messages.
    return failures.empty() ? 0 : kExitFailure;
}

} // namespace quorvex::cli
