#pragma once

#include "convert/recordtext.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// Called at the points where a long conversion lets the window handle its events.
// Returns false to ask the work to stop (the user is leaving); work already begun on
// the mbox file is always finished first.
using YieldHook = std::function<bool()>;

enum class AppendOutcome {
    Appended,     // the record is in the mbox file
    Stopped,      // the yield hook asked to stop before the record was begun; nothing written
    AlreadyThere, // (only with AppendOptions::skipExisting) the same record was in the mbox
                  // file already; nothing written
};

// How long a run waits for another program (another run) to finish appending to the
// same mbox file before it gives up on the message.
inline constexpr std::chrono::milliseconds kMboxLockTimeout{30000};

struct AppendOptions {
    YieldHook yield; // may be empty
    std::chrono::milliseconds lockTimeout = kMboxLockTimeout;
    std::string *notice = nullptr; // when given, receives what was mended in the mbox file
    // Forces the journal entry to the disk before the record is begun, and the record
    // before the append returns, so that a power cut loses nothing reported as
    // written. A process that is killed needs none of this: the system keeps what it
    // was given.
    bool sync = false;
    // The record's line breaks (see AppendRecordText); the mbox's torn end is judged
    // by the same convention (ExamineMboxTail).
    LineBreaks lineBreaks = LineBreaks::CrLf;
    // Leaves out a record that would be byte for byte one already in the mbox file
    // (AlreadyThere), one already there for each message: two messages of the same
    // bytes are two messages, so the second is left out only when the file holds the
    // record twice. The file's records are read once, under its lock, when this
    // writer first appends to it, and those read or written since are remembered
    // (MboxIndex); each one found for a message, and each one this writer wrote,
    // stands for that message and is not found again for another. A record as earlier
    // versions wrote it counts too (without the line break more of RecordEnding). An mbox file that holds
    // something other than records of ours is appended to as without this, and
    // *warning (when given) says so, once per file.
    bool skipExisting = false;
    std::string *warning = nullptr;
    // How long the mbox's lock may be kept after a record for the records that follow
    // into the same file, so that a run of many messages does not take and give back
    // the lock for each (under Wine two trips to its server per record). Zero lets go
    // of it after every record. Kept, it goes once it has been held this long (looked
    // at as each record ends), when the writer moves to another file or closes, after
    // a failure or a stop, and at ReleaseLock: other runs still add whole records,
    // in turns. A caller that keeps it calls ReleaseLock before anything that may
    // take long between two appends.
    std::chrono::milliseconds keepLock{0};
    // The clock keepLock is measured with: the steady clock when empty.
    std::function<std::chrono::steady_clock::time_point()> clock;
};

class MboxIndex;

namespace platform {
class AppendFile;
class JournalFile;
} // namespace platform

// Appends records to mbox files, keeping the last mbox open while consecutive
// records go to it (a run's messages come folder by folder), and with it its
// journal (mboxjournal.h). The mbox's lock is taken for each record, or kept for a
// short while across records (AppendOptions::keepLock), so that records of
// simultaneous runs interleave whole.
//
// For every record, under the lock: when the mbox is not as this writer left it, its
// end is examined first (its journal, else its bytes; see Append); then the journal
// says where the record begins and ends, and the record is written. A failed write is
// taken back under the same lock.
class MboxWriter final {
public:
    MboxWriter();
    ~MboxWriter(); // Close(), its failure left unsaid
    MboxWriter(const MboxWriter &) = delete;
    MboxWriter &operator=(const MboxWriter &) = delete;

    // Appends one record for the message file at sourcePath to the mbox file at
    // mboxPath, creating that file if needed:
    //   "From " sender " " date CR LF, the message text (see AppendRecordText), CR LF
    // (or LF for all, with LF line breaks), and one CR LF more before that last one
    // when the text holds no empty line (see RecordEnding).
    // The source is read once; its header block gives the sender and the date
    // (MessageHeaders). A byte-order mark and an envelope line in front of the
    // message are left out. The yield hook, when given, is called after the message
    // was read, after the separator line was built, while waiting for the mbox's
    // lock, and after the record was written; asked to stop before the record was
    // begun, nothing is written.
    //
    // The mbox path must be a regular file or absent: a link, folder, FIFO or device
    // is refused without being followed or waited on.
    //
    // What an earlier, interrupted run left is mended first, under the lock, and
    // told through options.notice:
    // - with a journal beside the mbox: a file that ends exactly where the journal's
    //   record ends is whole; one that ends inside that record is cut back to where
    //   it begins; one shorter than that beginning, or another file than the journal
    //   names, is refused and left alone;
    // - with none (an mbox of an older version, or of another program): a file that
    //   ends inside a record this program began is cut back to its last whole record
    //   (see ExamineMboxTail); one that ends inside anything else is refused.
    //
    // Throws FileError naming the file and the reason when the source cannot be read
    // (or is too large for memory), or the mbox file or its journal cannot be opened,
    // locked or written; errors about the mbox file name the message too. A failed
    // write is taken back, so the mbox file never keeps a part of a failed record;
    // should even that fail, the error says so, and the journal lets the next append
    // cut the part off.
    AppendOutcome Append(const std::string &mboxPath, const std::string &sourcePath, const AppendOptions &options);

    // Closes the open mbox file, removing its journal (under the lock), so that a
    // run that ends leaves nothing beside its mbox files. Throws FileError when the
    // journal cannot be removed; the file is closed all the same.
    void Close();

    // Lets go of a lock kept after the last record (AppendOptions::keepLock).
    void ReleaseLock() noexcept;

private:
    struct OpenMbox;
    struct Scratch;

    AppendOutcome appendMessage(const std::string &mboxPath, const std::string &sourcePath,
                                const AppendOptions &options);
    AppendOutcome writeRecord(const std::string &mboxPath, const std::string &sourcePath, std::string_view separator,
                              std::string_view text, const AppendOptions &options);

    std::unique_ptr<OpenMbox> m_open;
    // With skipExisting: the records of each mbox file this writer appended to, by
    // path, kept while the writer lives so that each file is read once and each of
    // its records stands for one message of the run.
    std::map<std::string, std::unique_ptr<MboxIndex>> m_indexes;
    std::unique_ptr<Scratch> m_scratch;
};

// Appends one record with a writer of its own, closed before returning; see
// MboxWriter::Append.
AppendOutcome AppendMessageToMbox(const std::string &mboxPath, const std::string &sourcePath,
                                  const YieldHook &yield = {});
AppendOutcome AppendMessageToMbox(const std::string &mboxPath, const std::string &sourcePath,
                                  const AppendOptions &options);

// The separator line that starts a record, without its line break.
std::string SeparatorLine(std::string_view sender, double oleDate);

} // namespace quorvex
