/*
 * Checks, without writing, that each message the SOURCEs yield has its record in the mbox its
 * folder maps to under DEST. Messages come from MessageSources as in a conversion, and each is
 * handed to a single MboxChecker. After each check the checker's findings are drained: problems
 * join the failures, and warnings are printed at once. A stop request ends the loop early, while
 * failing SOURCEs, walk errors and FileErrors are recorded and the walk goes on. The summary, the
 * failure list and a hint about the other line-break form follow.
 */
#include "cli/verify.h"

#include "cli/console.h"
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

struct VerifyTally {
    // Incremented after a FileError too, so a failed check counts as a message that is not there.
    std::size_t checked = 0; // found, not found, or failed
    std::size_t found = 0;
    // Also counted among the missing; it only feeds the line-break hint.
    std::size_t otherForm = 0; // not found, but there with the other line breaks
};

std::string notThere(MboxChecker::Result result, const std::string &message, const std::string &mboxPath)
{
    std::string text = "'" + message + "' is not in '" + mboxPath + "'";
    // Only a missing mbox file gets a reason; other results not found are shown with just the base
    // sentence.
    if (result == MboxChecker::Result::MboxMissing)
        text += ": there is no such mbox file";
    return text;
}

// "Verified 1,204 of 1,204 messages: each is in its mbox", and how many records of
// the mbox files are of no message listed (an mbox may hold other runs' messages).
void printSummary(const VerifyTally &tally, std::size_t unclaimed)
{
    std::string summary = "Verified " + Grouped(tally.found) + " of " + Counted(tally.checked, "message", "messages");
    // With 10 checked and 8 found, the line reads "Verified 8 of 10 messages: 2 are not in their
    // mbox".
    const std::size_t missing = tally.checked - tally.found;
    if (missing == 0)
        summary += ": each is in its mbox";
    else
        summary += ": " + Grouped(missing) + (missing == 1 ? " is not in its mbox" : " are not in their mbox");
    Print(StandardStream::Output, "%s\n", summary.c_str());
    // Records that match no listed message are only counted, never treated as failures.
    if (unclaimed > 0)
        Print(StandardStream::Output, "%s in the mbox files %s no listed message\n",
              Counted(unclaimed, "record", "records").c_str(), unclaimed == 1 ? "matches" : "match");
}

void printLineBreaksHint(const VerifyTally &tally, LineBreaks lineBreaks)
{
    if (tally.otherForm == 0)
        return;
    // lf is true when the check used CR LF, since the other form is then LF, and the hint suggests
    // --line-breaks=lf.
    const bool lf = lineBreaks == LineBreaks::CrLf;
    Print(StandardStream::Error,
          "quorvex-cli: hint: %s not found %s in %s mbox with %s line breaks: verify with --line-breaks=%s\n",
          Counted(tally.otherForm, "message", "messages").c_str(), tally.otherForm == 1 ? "is" : "are",
          tally.otherForm == 1 ? "its" : "their", lf ? "LF" : "CR LF", lf ? "lf" : "crlf");
}

// A torn end is a failure (the mbox would not import cleanly, whatever it holds);
// a part that is not records of this program (other mail) only a warning.
void takeFindings(MboxChecker &checker, std::vector<std::string> &failures, ProgressLine &progress)
{
    // Problems such as a torn end become failures that set the exit status, while warnings are
    // printed at once above the progress line.
    MboxChecker::Findings findings = checker.TakeFindings();
    for (std::string &problem : findings.problems)
        failures.push_back(std::move(problem));
    for (const std::string &warning : findings.warnings) {
        progress.clear();
        Print(StandardStream::Error, "quorvex-cli: warning: %s\n", warning.c_str());
    }
}

} // namespace

int Verify(const Options &options)
{
    // The same resolution as a conversion's, so a bad DEST fails the same way.
    const std::optional<std::string> resolved = DestinationFolder(options.destination);
    if (!resolved)
        return kExitFailure;
    const std::string &destination = *resolved;
    // Every message is checked, whatever fails on the way: --keep-going changes nothing.
    std::vector<std::string> failures;
    ProgressLine progress;
    MessageSources messages(LookAtSources(options.sources, failures), [&progress](const Source &folder) {
        progress.clear();
        Print(StandardStream::Error, "quorvex-cli: warning: no .eml file was found in '%s'\n", folder.path.c_str());
    });
    MboxChecker checker(options.lineBreaks);
    const std::function<bool()> goOn = [] { return !platform::StopRequested(); };

    VerifyTally tally;
    bool stopped = false;
    for (;;) {
        std::optional<std::string> message;
        try {
            // No mbox lock is held here, so the plain stop test serves as the walk's hook.
            message = messages.next(goOn);
        } catch (const WalkError &error) {
            // A walk error never ends verification; it is listed and the walk goes on.
            failures.emplace_back(error.what());
            continue;
        }
        if (!message || platform::StopRequested()) {
            // A message in hand when the stop is seen means the run stopped; with no message,
            // messages.stopped() tells a stop from the natural end.
            stopped = message || messages.stopped();
            break;
        }
        // The mbox is derived from the message's own folder under the destination.
        const std::string mboxPath = MboxPathFor(OutputFolderFor(*message, destination));
        try {
            const MboxChecker::Result result = checker.Check(*message, mboxPath, goOn);
            // A check cut short by a stop is not counted as checked.
            if (result == MboxChecker::Result::Stopped) {
                stopped = true;
                break;
            }
            if (result == MboxChecker::Result::Found)
                ++tally.found;
            else
                failures.push_back(notThere(result, *message, mboxPath));
            // An OtherForm result has already been listed as not there and is also counted for the
            // hint.
            if (result == MboxChecker::Result::OtherForm)
                ++tally.otherForm;
        } catch (const FileError &error) {
            failures.emplace_back(error.what());
        }
        ++tally.checked;
        // Drained after every message, so problems and warnings appear close to the message that
        // raised them.
        takeFindings(checker, failures, progress);
        progress.show(tally.checked, messages.found(), messages.totalKnown());
    }
    progress.clear();

    if (stopped) {
        Print(StandardStream::Error, "quorvex-cli: Stopped after checking %s\n",
              Counted(tally.checked, "message", "messages").c_str());
        ListFailures(failures);
        return StoppedStatus();
    }
    if (tally.checked == 0) {
        if (failures.empty())
            Print(StandardStream::Error, "quorvex-cli: no message was found to verify\n");
        ListFailures(failures);
        return kExitFailure;
    }
    const std::size_t unclaimed = checker.UnclaimedRecords();
    // Taken once more after UnclaimedRecords, so nothing gathered after the loop's last take goes
    // unreported.
    takeFindings(checker, failures, progress);
    printSummary(tally, unclaimed);
    ListFailures(failures);
    // The hint comes last, after the list of failures it helps to explain.
    printLineBreaksHint(tally, options.lineBreaks);
    return failures.empty() ? 0 : kExitFailure;
}

} // namespace quorvex::cli
