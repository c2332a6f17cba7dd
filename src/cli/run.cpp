/*
 * Carries out a conversion run. The destination is resolved and the SOURCEs looked at, then
 * MessageSources hands out message paths one at a time to a Converter that appends each to its
 * mbox. A stop request is checked between messages, while a folder is listed and inside Convert
 * through the yield hook. A Tally records what happened, and the summary, the stop report and the
 * exit status are derived from it. Without --keep-going the first failing SOURCE, folder walk or
 * message ends the run; with it, failures are collected and listed at the end.
 */
#include "cli/run.h"

#include "cli/console.h"
#include "cli/distinctpaths.h"
#include "cli/messagesources.h"
#include "convert/conversion.h"
#include "convert/fileerror.h"
#include "convert/pathhelpers.h"
#include "platform/filesystem.h"
#include "platform/folders.h"
#include "sourcelist/walkerror.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace quorvex::cli {

namespace {

// A FileError's text is shown on its own; any other exception gets the message's path in front of
// its text.
std::string describeFailure(const std::string &message, const std::exception &error)
{
    if (dynamic_cast<const FileError *>(&error))
        return error.what();
    return "Cannot convert '" + message + "': " + error.what();
}

// The counts of a run so far.
struct Tally {
    // Every message taken on, so handled = converted + alreadyThere + failures among messages.
    std::size_t handled = 0; // converted, already there, or failed
    std::size_t converted = 0;
    std::size_t alreadyThere = 0;
    // Filled only from converted messages, so the summary counts the mbox files actually written
    // to, not those that merely held a message already.
    DistinctPaths mboxFiles;

    std::string convertedBefore() const
    {
        // With 3 messages converted and 2 already there, this gives "3 messages were converted
        // before it (2 already in their mbox)".
        std::string text = Counted(converted, "message was", "messages were") + " converted before it";
        if (alreadyThere > 0)
            text += " (" + Grouped(alreadyThere) + " already in their mbox)";
        return text;
    }
};

// "Stopped after 732 of 3,000 messages; not converted: message 733 (PATH) and the
// 2,267 after it", or as much of it as is known.
std::string stopReport(const Tally &tally, const MessageSources &messages, const std::string *next)
{
    // next is the message that was not converted, or null when the stop came while sources were
    // still being walked.
    std::string text = "Stopped after " + Grouped(tally.handled);
    if (next && messages.totalKnown()) {
        const std::size_t total = messages.found();
        // With 732 handled and 3,000 found, message 733 is next and 3,000 - 732 - 1 = 2,267 follow
        // it.
        const std::size_t after = total - tally.handled - 1;
        text += " of " + Counted(total, "message", "messages") + "; not converted: message "
            + Grouped(tally.handled + 1) + " (" + *next + ")";
        if (after > 0)
            text += " and the " + Grouped(after) + " after it";
        return text;
    }
    // The total is not known yet, so the count stands alone and what remains is "any after it".
    text += tally.handled == 1 ? " message" : " messages";
    if (next)
        return text + "; not converted: message " + Grouped(tally.handled + 1) + " (" + *next + ") and any after it";
    // No message was in hand: the stop came while walking, so the report names the SOURCE being
    // walked and counts the SOURCEs not yet reached.
    text += "; not converted: any message still to be found";
    if (const Source *walking = messages.walking())
        text += " in '" + walking->path + "'";
    if (messages.sourcesAfter() > 0)
        text += " and in the " + Counted(messages.sourcesAfter(), "SOURCE", "SOURCEs") + " after it";
    return text;
}

} // namespace

int StoppedStatus()
{
    constexpr int kExitSignalBase = 128;
    constexpr int kSigInt = 2;
    const int signalNumber = platform::StopRequestSignal();
    // A signal number of 0 or less counts as SIGINT: SIGTERM's 15 gives 143, and an unknown stop
    // gives 130.
    return kExitSignalBase + (signalNumber > 0 ? signalNumber : kSigInt);
}

std::optional<std::string> DestinationFolder(const std::string &given)
{
    try {
        // Only a SystemError is caught and reported here; any other exception reaches the caller.
        return EnsureTrailingSeparator(ResolvedPath(given));
    } catch (const platform::SystemError &error) {
        Print(StandardStream::Error, "quorvex-cli: cannot use the destination '%s': %s\n", given.c_str(), error.what());
        return std::nullopt;
    }
}

int Run(const Options &options)
{
    const auto started = std::chrono::steady_clock::now();
    // Resolved first, so a bad DEST fails before any SOURCE is looked at.
    const std::optional<std::string> resolved = DestinationFolder(options.destination);
    if (!resolved)
        return kExitFailure;
    const std::string &destination = *resolved;

    std::vector<std::string> failures;
    std::vector<Source> sources = LookAtSources(options.sources, failures);
    // A SOURCE that cannot be looked at ends the run before anything is written, unless
    // --keep-going is given; with it, these failures stay in the list shown at the end.
    if (!failures.empty() && !options.keepGoing) {
        for (const std::string &failure : failures)
            Print(StandardStream::Error, "quorvex-cli: %s\n", failure.c_str());
        Print(StandardStream::Error, "quorvex-cli: stopped; nothing was converted\n");
        return kExitFailure;
    }

    ProgressLine progress;
    // Clearing the progress line first keeps the warning from being printed onto it.
    MessageSources messages(std::move(sources), [&progress](const Source &folder) {
        progress.clear();
        Print(StandardStream::Error, "quorvex-cli: warning: no .eml file was found in '%s'\n", folder.path.c_str());
    });
    ConverterOptions converterOptions;
    converterOptions.sync = options.sync;
    converterOptions.lineBreaks = options.lineBreaks;
    converterOptions.skipExisting = options.skipExisting;
    // The mbox lock is kept across the records of a folder for a short while: other
    // runs into the same mbox still get their turns, and this one takes and gives
    // back the lock a few times a second instead of for each message.
    converterOptions.keepLock = std::chrono::milliseconds(50);
    Converter converter(converterOptions);
    // Closes the last mbox (its journal removed); a failure there loses no message.
    const auto finish = [&] {
        try {
            converter.Finish();
        } catch (const std::exception &error) {
            progress.clear();
            Print(StandardStream::Error, "quorvex-cli: warning: %s\n", error.what());
        }
    };
    // One stop test serves the folder walk, the yield hook inside Convert and the check before
    // each message.
    const std::function<bool()> goOn = [] { return !platform::StopRequested(); };
    const YieldHook yield = goOn;

    Tally tally;
    std::optional<std::string> notConverted; // the message the run stopped before
    bool stopped = false;
    for (;;) {
        std::optional<std::string> message;
        try {
            // Listing a folder may take long (a slow or network drive): not with
            // the lock of an mbox kept.
            message = messages.next([&] {
                converter.ReleaseLock();
                return goOn();
            });
        } catch (const WalkError &error) {
            // Clears the progress line so the error starts on a line of its own.
            progress.clear();
            if (!options.keepGoing) {
                Print(StandardStream::Error, "quorvex-cli: %s\nquorvex-cli: stopped; %s\n", error.what(),
                      tally.convertedBefore().c_str());
                finish();
                return kExitFailure;
            }
            // With --keep-going the walk goes on past the failing folder; continue skips the
            // progress update.
            failures.emplace_back(error.what());
            continue;
        }
        // No message means the walk ended or was stopped; messages.stopped() tells which.
        if (!message) {
            stopped = messages.stopped();
            break;
        }
        // A stop noticed before this message begins leaves it unconverted, and the report names
        // it.
        if (platform::StopRequested()) {
            stopped = true;
            notConverted = std::move(message);
            break;
        }
        try {
            const MessageConversion result = converter.Convert(*message, destination, yield);
            if (!result.notice.empty() || !result.warning.empty())
                progress.clear();
            if (!result.notice.empty())
                Print(StandardStream::Error, "quorvex-cli: %s\n", result.notice.c_str());
            if (!result.warning.empty())
                Print(StandardStream::Error, "quorvex-cli: warning: %s\n", result.warning.c_str());
            // A conversion stopped through the yield hook wrote no record of this message, so it
            // is not counted as handled and is named as the one stopped before.
            if (result.outcome == AppendOutcome::Stopped) {
                stopped = true;
                notConverted = std::move(message);
                break;
            }
            ++tally.handled;
            // AlreadyThere happens only with --skip-existing; it counts as handled but adds no
            // mbox file.
            if (result.outcome == AppendOutcome::AlreadyThere) {
                ++tally.alreadyThere;
            } else {
                ++tally.converted;
                tally.mboxFiles.insert(result.mboxPath);
            }
        } catch (const std::exception &error) {
            progress.clear();
            // A failed message counts as handled, so the position shown is its own number, such as
            // "5 of 20", or just "5" while the total is not known.
            ++tally.handled;
            const std::string failure = describeFailure(*message, error);
            if (!options.keepGoing) {
                const std::string position = Grouped(tally.handled)
                    + (messages.totalKnown() ? " of " + Grouped(messages.found()) : std::string());
                Print(StandardStream::Error, "quorvex-cli: message %s: %s\nquorvex-cli: stopped; %s\n",
                      position.c_str(), failure.c_str(), tally.convertedBefore().c_str());
                finish();
                return kExitFailure;
            }
            failures.push_back(failure);
        }
        progress.show(tally.handled, messages.found(), messages.totalKnown());
    }
    progress.clear();
    finish();

    // A stopped run exits with the stop status even if failures were listed too.
    if (stopped) {
        // Only whole records were written: the stop came between two of them.
        Print(StandardStream::Error, "quorvex-cli: %s\n",
              stopReport(tally, messages, notConverted ? &*notConverted : nullptr).c_str());
        ListFailures(failures);
        return StoppedStatus();
    }
    // Nothing was handled: exit 1, whether because nothing was found or because everything failed
    // at the SOURCE or folder level.
    if (tally.handled == 0) {
        // A SOURCE or a folder that failed is what kept messages out (or may have):
        // said on its own, not after a line that blames the SOURCEs for holding none.
        if (failures.empty())
            Print(StandardStream::Error, "quorvex-cli: no message was found to convert\n");
        ListFailures(failures);
        return kExitFailure;
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Reads like "Converted 8 of 10 messages into 2 mbox files (2 already in their mbox) in 1.23
    // s"; the bracket appears with --skip-existing even when the count is 0.
    std::string summary = "Converted " + Grouped(tally.converted) + " of "
        + Counted(tally.handled, "message", "messages") + " into "
        + Counted(tally.mboxFiles.count(), "mbox file", "mbox files");
    if (options.skipExisting)
        summary += " (" + Grouped(tally.alreadyThere) + " already in their mbox)";
    Print(StandardStream::Output, "%s in %.2f s\n", summary.c_str(), seconds);
    ListFailures(failures);
    // Any failure, including a SOURCE failure kept with --keep-going, makes the status 1.
    return failures.empty() ? 0 : kExitFailure;
}

} // namespace quorvex::cli
