#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// Called at the points where a long conversion lets the window handle its events.
// Returns false to ask the work to stop (the user is leaving); work already begun on
// the mbox file is always finished first.
using YieldHook = std::function<bool()>;

enum class AppendOutcome {
    Appended, // the record is in the mbox file
    Stopped,  // the yield hook asked to stop before the mbox file was opened; nothing written
};

// Appends one mbox record for the message file at sourcePath to the mbox file at
// mboxPath, creating that file if needed:
//   "From " sender " " date CR LF, the message text (see AppendRecordText), CR LF.
// The source is read once; its header block gives the sender and the date
// (MessageHeaders). A byte-order mark and an envelope line in front of the message
// are left out. The yield hook, when given, is called after the message was read,
// after the separator line was built, after the text was gathered and after the
// record was written.
//
// Throws FileError when the source cannot be read or the mbox file cannot be opened
// or written. The mbox file never keeps a part of a failed record.
AppendOutcome AppendMessageToMbox(const std::string &mboxPath, const std::string &sourcePath,
                                  const YieldHook &yield = {});

// The separator line that starts a record, without its line break.
std::string SeparatorLine(std::string_view sender, double oleDate);

// Appends the pieces, in order, to the end of the file, creating the file if needed.
// If the write fails (disk full, file size limit, I/O error) the file is cut back to
// its length before the call and FileError is thrown; nothing else is ever truncated.
void AppendWhole(const std::string &path, const std::vector<std::string_view> &pieces);

} // namespace quorvex
