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
// An mbox is read as the writer reads it with skipExisting (MboxIndex): once, as a
// stream, under its lock, and again only for what was appended since; each record
// found for a message is claimed, so that k messages of the same bytes need k
// records. The lock is the shared one (platform::OpenReadableFile): no writer is in
// the middle of a record while the file is read. A record that an interrupted writer
// left torn at the end (its journal says so, or the bytes do) is not counted, and is
// told as a problem; it is never cut off here.

namespace quorvex {

class MboxIndex;


class MboxChecker final {
public:
    enum class Result {
        Found,       // its record is in the mbox (and is now claimed)
        NotFound,    // no record of it that no other message claimed
        OtherForm,   // not found, but its record with the other line breaks is there
        MboxMissing, // there is no mbox file at that path
        Stopped,     // the yield hook asked to stop while waiting for the lock
    };

    // lineBreaks: the form the records are looked for in. keepLock: how long the lock
    // may be kept across the messages of one mbox (see AppendOptions::keepLock).
    MboxChecker(LineBreaks lineBreaks, std::chrono::milliseconds keepLock);
    ~MboxChecker();
    MboxChecker(const MboxChecker &) = delete;
    MboxChecker &operator=(const MboxChecker &) = delete;

    // Reads the message file at sourcePath and looks for its record in the mbox file
    // at mboxPath. Throws FileError naming the message when it cannot be read, and
    // naming the mbox (and the message) when the mbox cannot be opened, locked or read.
    Result Check(const std::string &sourcePath, const std::string &mboxPath, const YieldHook &yield = {});

    // Lets go of the lock kept after the last message, before anything that may take
    // long (listing a folder).
    void ReleaseLock() noexcept;

    // What was found wrong with the mbox files looked in since the last call, one
    // sentence each, naming the file: an end torn by an interrupted run, a part that
    // is not records of this program. Each file's problem is told once.
    std::vector<std::string> TakeProblems();

    // The records of the mbox files looked in that no message has claimed.
    std::size_t UnclaimedRecords() const;

private:
    struct OpenMbox;

    void openMbox(const std::string &mboxPath, const std::string &sourcePath);
    bool lock(const std::string &sourcePath, const YieldHook &yield);
    std::uint64_t wholeLength(std::uint64_t size);
    void tellProblem(std::string problem);

    LineBreaks m_lineBreaks;
    std::chrono::milliseconds m_keepLock;
    std::unique_ptr<OpenMbox> m_open;
    // The records of each mbox file looked in, by path, kept (compacted) for the run:
    // a message of a later SOURCE may go to an mbox already left, and each record
    // stands for one message of the whole run.
    std::map<std::string, std::unique_ptr<MboxIndex>> m_indexes;
    std::set<std::string> m_problemTold; // the mbox files whose problem was told
    std::vector<std::string> m_problems;
    platform::FileContents m_source;
};

} // namespace quorvex
