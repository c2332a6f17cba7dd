#pragma once

#include "convert/recordtext.h"
#include "platform/filesystem.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The records already in an mbox file, as digests, so that a run can leave out a
// message whose record would be byte for byte one of them (a second run over the
// same folder, a rerun after a stop or a crash). Only files this program writes are
// indexed: every record a separator line of ours ("From <sender> <date>", CR LF or
// LF) at the file's start or after an LF, ending with an empty line of the same
// convention. In such a file a line that starts with "From " is always a record's
// separator (the text's own are quoted), which is what lets the file be split
// without any other knowledge.
//
// Each record stands for one message of a run: once a message was found to be it
// (Claim), or it was written for one (Add), it is not found again. So a folder with
// two files of the same bytes, two messages, keeps two records of them, and a rerun
// finds each of its messages once.
//
// Memory: 16 bytes per record (its digest, where it starts and whether it was
// claimed), and while the file is in use a table of 4-byte slots at most half full,
// pointing at the records not claimed yet; Compact lets go of the table and of any
// spare room, so that the index of a file a run has moved on from costs 16 bytes a
// record, whatever the records hold. A digest only points at candidates: a record
// counts as already there only once its bytes in the file were compared with the new
// record's.

namespace quorvex {

// A 64-bit keyed digest (SipHash-1-3) of bytes fed in pieces of any size: the same
// bytes give the same digest however they are cut. The key is drawn once per
// process, so that nobody can make messages whose digests collide on purpose.
class RecordDigest final {
public:
    RecordDigest() noexcept;
    void add(const char *data, std::size_t size) noexcept;
    std::uint64_t finish() const noexcept; // the digest of the bytes added so far
    std::uint64_t size() const noexcept { return m_size; }

private:
    void compress(std::uint64_t word) noexcept;

    std::uint64_t m_v[4];
    std::uint64_t m_tail = 0; // bytes not yet making a whole word, little-endian
    std::uint64_t m_size = 0;
};

// Receives the bytes of a record piece by piece (see MboxIndex::Find).
using RecordBytes = std::function<void(const std::function<void(const char *, std::size_t)> &)>;

// Whether the record's bytes are in the file (size bytes long) at start, followed by
// the end of the file or by the next record ("From "); end receives where it ends.
// Throws platform::SystemError when the file cannot be read.
bool RecordIsAt(platform::ReadableFile &file, std::uint64_t size, std::uint64_t start, const RecordBytes &record,
                std::uint64_t &end);

class MboxIndex final {
public:
    // Brings the index up to the file's length, reading only what it has not read
    // yet: the whole file the first time, or after the file was replaced or got
    // shorter than where the index ends; otherwise the records appended since (by
    // another run). The file must end with whole records (its torn end mended). A
    // part that is not a sequence of records of ours makes the index Foreign for good
    // (see foreignAt). Throws platform::SystemError when the file cannot be read.
    void CatchUp(platform::ReadableFile &file, std::uint64_t size);

    // Whether the file holds something that is not a record of ours: then nothing can
    // be looked for in it. foreignAt says where that part starts.
    bool Foreign() const noexcept { return m_foreign; }
    std::uint64_t ForeignAt() const noexcept { return m_foreignAt; }

    // Whether a record with these digest and bytes, not claimed yet, is in the file,
    // which is size bytes long and indexed up to there: a candidate of the same
    // digest whose bytes in the file are the record's, followed by the end of the
    // file or by the next record. When there is one, it is claimed: it stands for the
    // message looked for, and is not found again. Throws platform::SystemError when
    // the file cannot be read.
    bool Claim(platform::ReadableFile &file, std::uint64_t size, std::uint64_t digest, const RecordBytes &record);

    // Claims every record that starts before offset: those a reader has already
    // found, one by one, in the file's order (see MboxChecker).
    void ClaimBefore(std::uint64_t offset);

    // Adds a record this run has just written from start to end (the file's end),
    // claimed by the message it was written for.
    void Add(std::uint64_t digest, std::uint64_t start, std::uint64_t end);

    std::size_t RecordCount() const noexcept { return m_entries.size(); }

    // The records no message has claimed (neither found by Claim nor written by Add).
    std::size_t UnclaimedCount() const noexcept;

    // Keeps only the records' digests and starts, in as little memory as they take;
    // the lookup table is made again when the index is next used.
    void Compact();

private:
    // A file offset takes at most 63 bits; the top bit of startAndClaim says whether
    // the record was claimed.
    static constexpr std::uint64_t kClaimed = std::uint64_t{1} << 63;

    struct Entry {
        std::uint64_t digest;
        std::uint64_t startAndClaim;

        std::uint64_t start() const noexcept { return startAndClaim & ~kClaimed; }
        bool claimed() const noexcept { return (startAndClaim & kClaimed) != 0; }
    };

    void reset(const platform::FileIdentity &identity);
    void insert(std::uint64_t digest, std::uint64_t start, bool claimed);
    void place(std::uint32_t entry);
    void unplace(std::size_t slot);
    void makeSlots(std::size_t count);

    platform::FileIdentity m_identity;
    bool m_known = false;    // m_identity is the file's, and the index reaches m_end
    std::uint64_t m_end = 0; // where the indexed records end
    bool m_foreign = false;
    std::uint64_t m_foreignAt = 0;
    std::vector<Entry> m_entries;
    // The records not claimed yet, by digest (linear probing): 0 is a free slot,
    // else 1 + the entry's index.
    std::vector<std::uint32_t> m_slots;
};

} // namespace quorvex
