#pragma once

#include <chrono>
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
    Stopped,  // the yield hook asked to stop before the record was begun; nothing written
};

// How long a run waits for another program (another run) to finish appending to the
// same mbox file before it gives up on the message.
inline constexpr std::chrono::milliseconds kMboxLockTimeout{30000};

struct AppendOptions {
    YieldHook yield;                                      // may be empty
    std::chrono::milliseconds lockTimeout = kMboxLockTimeout;
    std::string *notice = nullptr; // when given, receives what was mended in the mbox file
};

// Appends one mbox record for the message file at sourcePath to the mbox file at
// mboxPath, creating that file if needed:
//   "From " sender " " date CR LF, the message text (see AppendRecordText), CR LF.
// The source is read once; its header block gives the sender and the date
// (MessageHeaders). A byte-order mark and an envelope line in front of the message
// are left out. The yield hook, when given, is called after the message was read,
// after the separator line was built, while waiting for the mbox's lock, and after
// the record was written; asked to stop before the record was begun, nothing is
// written.
//
// The mbox path must be a regular file or absent: a link, folder, FIFO or device is
// refused without being followed or waited on. The record is written under an
// exclusive lock on the file, held from the check of its end to the roll-back, so
// that records of simultaneous runs never mix and a roll-back takes away only this
// record. A file that ends inside a record this program began (a run killed or a
// power cut) is first cut back to its last whole record, which options.notice
// reports; one that ends inside anything else is left alone and refused.
//
// Throws FileError naming the file and the reason when the source cannot be read (or
// is too large for memory), or the mbox file cannot be opened, locked or written;
// errors about the mbox file name the message too. A failed write is taken back, so
// the mbox file never keeps a part of a failed record; should even that fail, the
// error says that the mbox now ends with an incomplete record (the next append
// mends it).
AppendOutcome AppendMessageToMbox(const std::string &mboxPath, const std::string &sourcePath,
                                  const YieldHook &yield = {});
AppendOutcome AppendMessageToMbox(const std::string &mboxPath, const std::string &sourcePath,
                                  const AppendOptions &options);

// The separator line that starts a record, without its line break.
std::string SeparatorLine(std::string_view sender, double oleDate);

} // namespace quorvex
