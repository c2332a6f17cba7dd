#pragma once

#include "commands/commandstate.h"

#include <string>

namespace quorvex {

// "Convert Messages to Mac Mail": asks for a destination folder, then converts every
// listed message, row by row, into the mbox of its mirrored source folder, with the
// progress bar and the counter label following, from "Message 0 (of N)" and an
// empty bar at the start of each run.
//
// An empty list is reported before the destination is asked for. A failing row is
// reported with its number, file and reason; the user may skip it and go on, skip it
// and every later row that fails for the same reason without being asked again, or
// end the run there (the rows before it stay converted). Skipped rows are listed when
// the run ends, with the number of messages converted. The run stops between records when the user leaves, and then
// shows nothing more.
class ConversionRun final {
public:
    static constexpr const char *kDestinationTitle = "Choose Folder to Save...";
    static constexpr std::size_t kSkippedPathsShown = 20;
    static constexpr const char *kEmptyListMessage = "The list is empty: there are no messages to convert.";
    static constexpr const char *kEmptyRowReason = "The row holds no file path.";

    explicit ConversionRun(CommandState &state) noexcept
        : m_state(state)
    {
    }

    void CmdConvert2PDF_Click();

private:
    CommandState &m_state;
};

// "Message 3 (of 10)"
std::string ProgressCaption(int done, int total);

} // namespace quorvex
