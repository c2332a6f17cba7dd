#pragma once

#include "convert/mboxwriter.h"

#include <string>
#include <string_view>

namespace quorvex {

struct MessageConversion {
    std::string outputFolder;
    std::string mboxPath;
    AppendOutcome outcome = AppendOutcome::Appended;
    std::string notice; // what was mended in the mbox file first (a torn record cut off), or empty
};

// Converts one listed message, the same way for every front end: mirror the
// source's folder under the destination (which ends with a separator), make that
// folder, and append the message to the folder's mbox. A folder that cannot be made
// shows up as the failure to open the mbox file, with the system's reason why the
// folder could not be made. Throws PathError for an empty source path and FileError
// for a file that cannot be read or written (naming the message, see
// AppendMessageToMbox).
MessageConversion ConvertMessage(std::string_view sourcePath, std::string_view destination,
                                 const YieldHook &yield = {});

} // namespace quorvex
