#include "commands/conversionrun.h"

#include "convert/conversion.h"
#include "convert/fileerror.h"
#include "convert/pathhelpers.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace quorvex {

namespace {

std::string plural(std::size_t count, const char *noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string failureReport(int row, int total, const std::string &source, const std::string &reason, int converted)
{
    return "Message " + std::to_string(row) + " of " + std::to_string(total) + " could not be converted:\r\n" + source
        + "\r\n\r\n" + reason + "\r\n\r\n" + plural(static_cast<std::size_t>(converted), "message")
        + (converted == 1 ? " was" : " were") + " converted before it.\r\n\r\n"
        + "Skip this message and go on with the rest? \"Skip All\" also skips, without asking again, every later "
          "message that fails for the same reason.";
}

// What makes two failures alike for "Skip All": the same step (reading the message,
// opening or writing the mbox) failing with the same error from the system (every
// message whose mirrored folder may not be made, every missing source file),
// whichever files each names. The system's error is compared by its kind, and by its
// own words (which name no path) where the kind is none of the known ones; a failure
// that is the program's own finding by its reason.
std::string failureKind(const std::exception &error, const std::string &reason)
{
    const auto *fileError = dynamic_cast<const FileError *>(&error);
    if (!fileError)
        return reason;
    std::string kind = std::to_string(static_cast<int>(fileError->action())) + ':';
    const std::optional<platform::SystemError> &cause = fileError->cause();
    if (!cause)
        return kind + fileError->reason();
    kind += std::to_string(static_cast<int>(cause->kind()));
    if (cause->kind() == platform::SystemError::Kind::Other)
        kind += std::string(":") + cause->what();
    return kind;
}

// The first lines of a list, one to a line, and how many more there are.
std::string listed(const std::vector<std::string> &lines, std::size_t shown)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < shown; ++i)
        text += (i == 0 ? "" : "\r\n") + lines[i];
    if (lines.size() > shown)
        text += "\r\nand " + std::to_string(lines.size() - shown) + " more";
    return text;
}

std::string skippedReport(const std::vector<std::string> &skipped, std::size_t shown, int converted)
{
    const auto count = static_cast<std::size_t>(converted);
    return plural(skipped.size(), "message") + (skipped.size() == 1 ? " was" : " were")
        + " skipped and not converted:\r\n\r\n" + listed(skipped, shown) + "\r\n\r\n" + plural(count, "message")
        + (count == 1 ? " was" : " were") + " converted.";
}

} // namespace

std::string ProgressCaption(int done, int total)
{
    return "Message " + std::to_string(done) + " (of " + std::to_string(total) + ")";
}

void ConversionRun::CmdConvert2PDF_Click()
{
    if (m_state.busy())
        return;
    WindowPort &port = m_state.port();
    SourceList &list = m_state.list();

    // Said before the destination is asked for: there is nothing to put there.
    if (list.isEmpty()) {
        port.showMessage(kEmptyListMessage, MessageStyle::kExclamation, kApplicationTitle);
        return;
    }
    const std::string chosen = port.BrowseForFolder(kDestinationTitle);
    if (chosen.empty())
        return;
    const std::string destination = EnsureTrailingSeparator(chosen);

    // Once the user has left (m_state.stopRequested()), nothing more is shown or
    // changed on the window, whichever yield the stop came at.
    std::vector<std::string> skipped;
    std::vector<std::string> skipAllKinds;
    std::vector<std::string> mended; // mbox files whose torn last record was cut off first
    int converted = 0;
    {
        CommandState::BusyScope busy(m_state);
        if (!m_state.yield())
            return;
        // Each run starts its progress afresh: nothing of the previous run is left
        // showing while this one asks about its first failure.
        const int rowsAtStart = list.rowCount();
        port.setProgressRange(0.0f, 100.0f);
        port.setProgressValue(0.0f);
        port.setProgressCaption(ProgressCaption(0, rowsAtStart));

        const YieldHook yieldHook = [this] { return m_state.yield(); };
        // One converter for the run: the mbox of a folder stays open while its rows go in.
        Converter converter;
        for (int row = 0; row < rowsAtStart; ++row) {
            list.setCurrentRow(row);
            if (!m_state.yield())
                return;
            // Exactly the listed path: a name may end with a space ("x.eml " beside
            // "x.eml"), and trimming it would convert another file.
            const std::string source = list.text(row);
            try {
                MessageConversion result = converter.Convert(source, destination, yieldHook);
                if (!result.notice.empty())
                    mended.push_back(std::move(result.notice));
                if (result.outcome == AppendOutcome::Stopped || m_state.stopRequested())
                    return;
                ++converted;
            } catch (const std::exception &error) {
                if (m_state.stopRequested())
                    return;
                const std::string reason = source.empty() ? std::string(kEmptyRowReason) : error.what();
                const std::string kind = source.empty() ? std::string(kEmptyRowReason) : failureKind(error, reason);
                if (std::find(skipAllKinds.begin(), skipAllKinds.end(), kind) == skipAllKinds.end()) {
                    const SkipAnswer answer = port.askToSkip(
                        failureReport(row + 1, rowsAtStart, source, reason, converted), kApplicationTitle);
                    if (m_state.stopRequested())
                        return;
                    if (answer == SkipAnswer::Stop)
                        break;
                    if (answer == SkipAnswer::SkipAll)
                        skipAllKinds.push_back(kind);
                }
                skipped.push_back(source);
            }
            const int rowsNow = list.rowCount();
            port.setProgressValue(static_cast<float>((row + 1) / static_cast<double>(rowsNow) * 100.0));
            port.setProgressCaption(ProgressCaption(row + 1, rowsNow));
        }
        try {
            converter.Finish();
        } catch (const std::exception &error) {
            mended.push_back(error.what()); // nothing converted is lost: told with the mended files
        }
    }
    if (m_state.stopRequested())
        return;
    // What an interrupted earlier run had left in an mbox, and was mended, is told
    // once the run is over, as the command-line tool tells it.
    if (!mended.empty())
        port.showMessage(listed(mended, kSkippedPathsShown), MessageStyle::kOkOnly, kApplicationTitle);
    // The skipped rows are listed also when the user stopped the run at a later failure.
    if (!skipped.empty())
        port.showMessage(skippedReport(skipped, kSkippedPathsShown, converted), MessageStyle::kOkOnly,
                         kApplicationTitle);
}

} // namespace quorvex
