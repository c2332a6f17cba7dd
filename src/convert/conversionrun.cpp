/*
 * Runs the convert command: it asks for a destination folder, then converts each row of the source
 * list in turn, with a converter of its own for every message, and updates the progress bar and
 * caption after each row. When a row fails, the user may skip it and go on, and the skipped paths
 * are listed at the end. The busy scope holds the command state busy for the whole loop. A stop
 * request, seen through any yield check, a Stopped outcome or the stop flag after a prompt, ends
 * the run at once without the closing list.
 */
#include "conversionrun.h"

#include "conversion.h"
#include "pathhelpers.h"

#include <exception>
#include <vector>

namespace quorvex {

namespace {

// Only spaces are stripped, not tabs; a text of nothing but spaces gives an empty string.
std::string trimSpaces(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// For example, plural(1, "message") gives "1 message", and both 0 and 3 take the plural form.
std::string plural(std::size_t count, const char *noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string failureReport(int row, int total, const std::string &source, const std::string &reason, int converted)
{
    return "Message " + std::to_string(row) + " of " + std::to_string(total) + " could not be converted:\r\n" + source
        + "\r\n\r\n" + reason + "\r\n\r\n" + plural(static_cast<std::size_t>(converted), "message")
        + (converted == 1 ? " was" : " were") + " converted before it.\r\n\r\n"
        + "Skip this message and go on with the rest?";
}

// Lists at most shown paths and then counts the rest; with 7 skipped and shown 5, the text ends
// with "and 2 more".
std::string skippedReport(const std::vector<std::string> &skipped, std::size_t shown)
{
    std::string text = plural(skipped.size(), "message") + (skipped.size() == 1 ? " was" : " were")
        + " skipped and not converted:\r\n";
    for (std::size_t i = 0; i < skipped.size() && i < shown; ++i)
        text += "\r\n" + skipped[i];
    if (skipped.size() > shown)
        text += "\r\nand " + std::to_string(skipped.size() - shown) + " more";
    return text;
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

    // An empty answer means the folder browser was cancelled.
    const std::string chosen = port.BrowseForFolder(kDestinationTitle);
    if (chosen.empty())
        return;
    const std::string destination = EnsureTrailingSeparator(chosen);

    std::vector<std::string> skipped;
    {
        CommandState::BusyScope busy(m_state);
        // A false yield means a stop was asked, so the run ends before any row.
        if (!m_state.yield())
            return;
        port.setProgressRange(0.0f, 100.0f);

        const YieldHook yieldHook = [this] { return m_state.yield(); };
        // The number of rows is taken once, so rows added during the run are not converted.
        // Progress is still figured against the count at that moment.
        const int rowsAtStart = list.rowCount();
        int converted = 0;
        for (int row = 0; row < rowsAtStart; ++row) {
            list.setCurrentRow(row);
            if (!m_state.yield())
                return;
            const std::string source = trimSpaces(list.text(row));
            // An empty row ends the run only when the whole list is empty. Otherwise its empty
            // path fails in the converter and is reported as a row without a file path.
            if (source.empty() && list.isEmpty()) {
                port.showMessage("The list is empty: there are no messages to convert.", MessageStyle::kExclamation,
                                 kApplicationTitle);
                return;
            }
            try {
                if (ConvertMessage(source, destination, yieldHook).outcome == AppendOutcome::Stopped)
                    return;
                ++converted;
            } catch (const std::exception &error) {
                const std::string reason = source.empty() ? std::string("The row holds no file path.") : error.what();
                const MessageAnswer answer =
                    port.showMessage(failureReport(row + 1, rowsAtStart, source, reason, converted),
                                     MessageStyle::kYesNo | MessageStyle::kExclamation, kApplicationTitle);
                // A stop asked while the box was open ends the run whatever the answer.
                if (m_state.stopRequested())
                    return;
                if (answer != MessageAnswer::Yes)
                    return;
                skipped.push_back(source);
            }
            const int rowsNow = list.rowCount();
            // For example, after the third row of 4 the bar shows (3 / 4) * 100 = 75.
            port.setProgressValue(static_cast<float>((row + 1) / static_cast<double>(rowsNow) * 100.0));
            port.setProgressCaption(ProgressCaption(row + 1, rowsNow));
        }
    }
    if (!skipped.empty())
        port.showMessage(skippedReport(skipped, kSkippedPathsShown), MessageStyle::kOkOnly, kApplicationTitle);
}

} // namespace quorvex
