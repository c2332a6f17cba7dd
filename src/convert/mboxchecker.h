#pragma once

#include "convert/mboxwriter.h"
#include "convert/recordtext.h"
#include "platform/filesystem.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

// Looks for the records of messages in their mbox files without changing a byte of
// them: what quorvex-cli's --verify proves, and what --dry-run --skip-existing counts.
//
// Each record found for a message is claimed, so that k messages of the same bytes
// need k records. Messages are looked for first where the record after the last one
// found begins (a conversion writes a folder's records in the walk's order, so that
// checking its output compares each message with the file's next bytes, and nothing
// more); at the first message that is not there, the file is indexed as the writer
// indexes it with skipExisting (MboxIndex: read once, as a stream, and again only
// for what was appended since), the records before that point claimed. The lock is the shared one
// (platform::OpenReadableFile): no writer is in the middle of a record while the file is read. A record that an
// interrupted writer left torn at the end (its journal says so, or the bytes do) is not counted, and is told as a
// problem; it is never cut off here.

namespace quorvex {

class MboxIndex;
struct RecordMaker;


class MboxChecker final {
public:
    enum class Result {
        Found,       // its record is in the mbox (and is now claimed)
        NotFound,    // no record of it that no other message claimed
        OtherForm,   // not found, but its record with the other line breaks is there
        MboxMissing, // there is no mbox file at that path
        Stopped,     // the yield hook asked to stop while waiting for the lock
    };

    // lineBreaks: the form the records are looked for in.
    explicit MboxChecker(LineBreaks lineBreaks);
    ~MboxChecker();
    MboxChecker(const MboxChecker &) = delete;
    MboxChecker &operator=(const MboxChecker &) = delete;

    // Reads the message file at sourcePath and looks for its record in the mbox file
    // at mboxPath. Throws FileError naming the message when it cannot be read, and
    // naming the mbox (and the message) when the mbox cannot be opened, locked or read.
    Result Check(const std::string &sourcePath, const std::string &mboxPath, const YieldHook &yield = {});

    // What was found wrong with the mbox files looked in since the last call, one
    // sentence each, naming the file: an end torn by an interrupted run (a problem:
    // the file would not import cleanly), a part that is not records of this program
    // (a warning: other mail, in which nothing can be looked for). Each file's is told
    // once.
    struct Findings {
        std::vector<std::string> problems;
        std::vector<std::string> warnings;
    };
    Findings TakeFindings();

    // The records of the mbox files looked in that no message has claimed; ends the
    // checks of the mbox file last looked in (the next check opens it again).
    std::size_t UnclaimedRecords();

private:
    struct OpenMbox;
    struct MboxState;

    void openMbox(const std::string &mboxPath, const std::string &sourcePath);
    void leaveMbox();
    bool readEnd(const std::string &sourcePath, const YieldHook &yield);
    void readMbox();
    void index();
    Result find(const RecordMaker &record, const RecordMaker &otherForm);
    std::uint64_t wholeLength(std::uint64_t size);
    void tell(std::vector<std::string> &list, std::string finding);

    LineBreaks m_lineBreaks;
    std::unique_ptr<OpenMbox> m_open;
    // What is known of each mbox file looked in, by path, kept for the run: a message
    // of a later SOURCE may go to an mbox already left, and each record stands for
    // one message of the whole run. An mbox whose records were all found in order
    // costs its path and a few numbers; one that had to be indexed, 16 bytes a record.
    std::map<std::string, std::unique_ptr<MboxState>> m_mboxes;
    std::set<std::string> m_told; // the mbox files whose problem or warning was told
    Findings m_findings;
    platform::FileContents m_source;
};

} // namespace quorvex
