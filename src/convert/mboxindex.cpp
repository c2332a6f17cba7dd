#include "convert/mboxindex.h"

#include "convert/mboxtail.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

namespace quorvex {

namespace {

struct DigestKey {
    std::uint64_t k0;
    std::uint64_t k1;
};

DigestKey drawKey()
{
    std::random_device device;
    const auto draw64 = [&device] {
        std::uint64_t value = 0;
        for (int i = 0; i < 2; ++i)
            value = value << 32 | static_cast<std::uint32_t>(device());
        return value;
    };
    const std::uint64_t k0 = draw64();
    return {k0, draw64()};
}

const DigestKey &processKey()
{
    static const DigestKey key = drawKey();
    return key;
}

inline std::uint64_t loadLittleEndian(const char *data) noexcept
{
    std::uint64_t word;
    std::memcpy(&word, data, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (int i = 0; i < 8; ++i)
            swapped |= ((word >> (8 * i)) & 0xFF) << (8 * (7 - i));
        word = swapped;
    }
    return word;
}

inline void sipRound(std::uint64_t (&v)[4]) noexcept
{
    v[0] += v[1];
    v[1] = std::rotl(v[1], 13);
    v[1] ^= v[0];
    v[0] = std::rotl(v[0], 32);
    v[2] += v[3];
    v[3] = std::rotl(v[3], 16);
    v[3] ^= v[2];
    v[0] += v[3];
    v[3] = std::rotl(v[3], 21);
    v[3] ^= v[0];
    v[2] += v[1];
    v[1] = std::rotl(v[1], 17);
    v[1] ^= v[2];
    v[2] = std::rotl(v[2], 32);
}

constexpr std::string_view kFromSpace = "From ";
constexpr std::size_t kBlock = 64 * 1024;
// The longest separator line this program writes is "From ", a sender of at most
// 512 bytes, a blank, a 24-byte date and a line break; anything much longer is not one.
constexpr std::size_t kLongestSeparator = 1024;

// Splits the bytes of a file, fed in blocks from a record boundary on, into records
// of ours, handing each whole one to the index. A line start followed by "From "
// begins a record; the "From " bytes are held back until they are known to begin one
// (or not), so that each byte is digested once, in the right record.
class RecordSplitter final {
public:
    RecordSplitter(std::uint64_t start, const std::function<void(std::uint64_t, std::uint64_t)> &onRecord)
        : m_position(start)
        , m_onRecord(onRecord)
    {
    }

    // False once something that is not a record of ours was met (see foreignAt).
    bool feed(const char *data, std::size_t size)
    {
        std::size_t i = 0;
        while (i < size && !m_foreign) {
            if (m_matched >= 0) {
                while (i < size && m_matched < 5 && data[i] == kFromSpace[static_cast<std::size_t>(m_matched)]) {
                    ++m_matched;
                    ++i;
                }
                if (i == size && m_matched < 5)
                    return true; // more bytes are needed to tell
                const std::size_t held = static_cast<std::size_t>(m_matched);
                m_matched = -1;
                if (held == kFromSpace.size()) {
                    beginRecord(m_position);
                    take(kFromSpace.data(), held);
                    continue;
                }
                take(kFromSpace.data(), held);
            }
            const void *lineFeed = std::memchr(data + i, '\n', size - i);
            const std::size_t end = lineFeed ? static_cast<std::size_t>(static_cast<const char *>(lineFeed) - data) + 1
                                             : size;
            take(data + i, end - i);
            i = end;
            if (lineFeed)
                m_matched = 0;
        }
        return !m_foreign;
    }

    // The end of the file: the last record ends here.
    bool finish()
    {
        if (m_matched > 0)
            take(kFromSpace.data(), static_cast<std::size_t>(m_matched));
        m_matched = -1;
        if (!m_foreign && m_inRecord)
            endRecord();
        return !m_foreign;
    }

    std::uint64_t foreignAt() const noexcept { return m_foreignAt; }

private:
    void beginRecord(std::uint64_t start)
    {
        if (m_inRecord)
            endRecord();
        if (m_foreign)
            return;
        m_inRecord = true;
        m_recordStart = start;
        m_digest = RecordDigest();
        m_firstLine.clear();
        m_lineDone = false;
        m_last4 = 0;
    }

    // Bytes of the current record (or, before the first, bytes that are in none).
    void take(const char *data, std::size_t size)
    {
        if (size == 0)
            return;
        if (!m_inRecord) {
            markForeign(m_position);
            return;
        }
        m_digest.add(data, size);
        if (!m_lineDone) {
            const std::string_view piece(data, size);
            const std::size_t lineFeed = piece.find('\n');
            m_firstLine.append(piece.substr(0, lineFeed == std::string_view::npos ? piece.size() : lineFeed + 1));
            m_lineDone = lineFeed != std::string_view::npos;
            if (m_firstLine.size() > kLongestSeparator)
                markForeign(m_recordStart);
        }
        for (std::size_t i = size > 4 ? size - 4 : 0; i < size; ++i)
            m_last4 = (m_last4 << 8 | static_cast<unsigned char>(data[i])) & 0xFFFFFFFFu;
        m_position += size;
    }

    void endRecord()
    {
        m_inRecord = false;
        std::string_view line = m_firstLine;
        bool ours = m_lineDone;
        if (ours) {
            line.remove_suffix(1);
            const bool crLf = !line.empty() && line.back() == '\r';
            if (crLf)
                line.remove_suffix(1);
            // CR LF CR LF, or LF LF (not CR LF LF)
            const bool emptyLineAtEnd = crLf ? m_last4 == 0x0D0A0D0Au
                                             : (m_last4 & 0xFFFFu) == 0x0A0Au && (m_last4 & 0xFF0000u) != 0x0D0000u;
            ours = emptyLineAtEnd && IsOurSeparatorLine(line) && m_digest.size() >= m_firstLine.size() + (crLf ? 2 : 1);
        }
        if (!ours) {
            markForeign(m_recordStart);
            return;
        }
        m_onRecord(m_digest.finish(), m_recordStart);
    }

    void markForeign(std::uint64_t at)
    {
        if (!m_foreign) {
            m_foreign = true;
            m_foreignAt = at;
        }
    }

    std::uint64_t m_position;
    const std::function<void(std::uint64_t, std::uint64_t)> &m_onRecord;
    int m_matched = 0; // bytes of "From " matched at a line start; -1 when not at one
    bool m_inRecord = false;
    std::uint64_t m_recordStart = 0;
    RecordDigest m_digest;
    std::string m_firstLine;
    bool m_lineDone = false;
    std::uint32_t m_last4 = 0;
    bool m_foreign = false;
    std::uint64_t m_foreignAt = 0;
};

// Compares the bytes it receives with the file's from an offset on, reading ahead
// in blocks.
class FileComparer final {
public:
    FileComparer(platform::ReadableFile &file, std::uint64_t offset, std::uint64_t size)
        : m_file(file)
        , m_next(offset)
        , m_size(size)
        , m_buffer(new char[kBlock])
    {
    }

    void compare(const char *data, std::size_t size)
    {
        while (size > 0 && m_same) {
            if (m_at == m_got) {
                if (m_next >= m_size) {
                    m_same = false; // the record is longer than what is left of the file
                    return;
                }
                const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, m_size - m_next));
                m_got = m_file.ReadAt(m_next, m_buffer.get(), want);
                m_at = 0;
                m_next += m_got;
                if (m_got == 0) {
                    m_same = false;
                    return;
                }
            }
            const std::size_t count = std::min(size, m_got - m_at);
            if (std::memcmp(data, m_buffer.get() + m_at, count) != 0)
                m_same = false;
            m_at += count;
            data += count;
            size -= count;
        }
    }

    bool same() const noexcept { return m_same; }
    // The file offset just after the last byte compared.
    std::uint64_t end() const noexcept { return m_next - (m_got - m_at); }

private:
    platform::ReadableFile &m_file;
    std::uint64_t m_next;
    std::uint64_t m_size;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_got = 0;
    std::size_t m_at = 0;
    bool m_same = true;
};

} // namespace

bool RecordIsAt(platform::ReadableFile &file, std::uint64_t size, std::uint64_t start, const RecordBytes &record,
                std::uint64_t &end)
{
    FileComparer comparer(file, start, size);
    record([&comparer](const char *data, std::size_t count) { comparer.compare(data, count); });
    if (!comparer.same())
        return false;
    // The record ends there: at the file's end or where the next one begins.
    end = comparer.end();
    char next[kFromSpace.size()];
    return end == size
        || (file.ReadAt(end, next, sizeof next) == sizeof next && std::string_view(next, sizeof next) == kFromSpace);
}

RecordDigest::RecordDigest() noexcept
{
    const DigestKey &key = processKey();
    m_v[0] = key.k0 ^ 0x736f6d6570736575ull;
    m_v[1] = key.k1 ^ 0x646f72616e646f6dull;
    m_v[2] = key.k0 ^ 0x6c7967656e657261ull;
    m_v[3] = key.k1 ^ 0x7465646279746573ull;
}

void RecordDigest::compress(std::uint64_t word) noexcept
{
    m_v[3] ^= word;
    sipRound(m_v);
    m_v[0] ^= word;
}

void RecordDigest::add(const char *data, std::size_t size) noexcept
{
    std::size_t filled = static_cast<std::size_t>(m_size % 8);
    m_size += size;
    // Complete a word begun by an earlier piece.
    while (filled != 0 && size > 0) {
        m_tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(*data)) << (8 * filled);
        ++data;
        --size;
        if (++filled == 8) {
            compress(m_tail);
            m_tail = 0;
            filled = 0;
        }
    }
    for (; size >= 8; data += 8, size -= 8)
        compress(loadLittleEndian(data));
    for (std::size_t i = 0; i < size; ++i)
        m_tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i])) << (8 * i);
}

std::uint64_t RecordDigest::finish() const noexcept
{
    std::uint64_t v[4] = {m_v[0], m_v[1], m_v[2], m_v[3]};
    const std::uint64_t last = m_size << 56 | m_tail;
    v[3] ^= last;
    sipRound(v);
    v[0] ^= last;
    v[2] ^= 0xFF;
    for (int i = 0; i < 3; ++i)
        sipRound(v);
    return v[0] ^ v[1] ^ v[2] ^ v[3];
}

void MboxIndex::reset(const platform::FileIdentity &identity)
{
    m_identity = identity;
    m_known = true;
    m_end = 0;
    m_foreign = false;
    m_foreignAt = 0;
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_slots.clear();
    m_slots.shrink_to_fit();
}

void MboxIndex::CatchUp(platform::ReadableFile &file, std::uint64_t size)
{
    if (!m_known || m_identity != file.Identity() || size < m_end)
        reset(file.Identity());
    if (m_foreign || size == m_end)
        return;

    const std::function<void(std::uint64_t, std::uint64_t)> onRecord =
        [this](std::uint64_t digest, std::uint64_t start) { insert(digest, start, false); };
    RecordSplitter splitter(m_end, onRecord);
    const std::unique_ptr<char[]> buffer(new char[kBlock]);
    bool ours = true;
    for (std::uint64_t at = m_end; at < size && ours;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - at));
        const std::size_t got = file.ReadAt(at, buffer.get(), want);
        if (got == 0)
            break; // shorter than it was a moment ago: the index ends where the reading did
        ours = splitter.feed(buffer.get(), got);
        at += got;
    }
    if (ours)
        ours = splitter.finish();
    if (!ours) {
        m_foreign = true;
        m_foreignAt = splitter.foreignAt();
        m_entries.clear();
        m_entries.shrink_to_fit();
        m_slots.clear();
        m_slots.shrink_to_fit();
        return;
    }
    m_end = size;
}

bool MboxIndex::Claim(platform::ReadableFile &file, std::uint64_t size, std::uint64_t digest, const RecordBytes &record)
{
    if (m_foreign || m_entries.empty())
        return false;
    if (m_slots.empty())
        makeSlots(m_entries.size() * 2);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = digest & mask; m_slots[slot] != 0; slot = (slot + 1) & mask) {
        Entry &entry = m_entries[m_slots[slot] - 1];
        if (entry.digest != digest)
            continue;
        std::uint64_t end = 0;
        if (!RecordIsAt(file, size, entry.start(), record, end))
            continue;
        entry.startAndClaim |= kClaimed;
        unplace(slot);
        return true;
    }
    return false;
}

void MboxIndex::Add(std::uint64_t digest, std::uint64_t start, std::uint64_t end)
{
    if (m_foreign || !m_known || start != m_end)
        return; // the index does not reach the record: the next CatchUp reads it
    insert(digest, start, true);
    m_end = end;
}

void MboxIndex::insert(std::uint64_t digest, std::uint64_t start, bool claimed)
{
    if (m_entries.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
        return; // beyond what a slot can point at: such a record is only not looked for
    m_entries.push_back({digest, claimed ? start | kClaimed : start});
    if (m_slots.empty())
        return; // made when the index is next looked in
    if (m_entries.size() * 2 > m_slots.size())
        makeSlots(std::max<std::size_t>(m_slots.size() * 2, m_entries.size() * 2));
    else if (!claimed)
        place(static_cast<std::uint32_t>(m_entries.size() - 1));
}

// A table of at least count slots (a power of two), with every record not claimed
// yet placed.
void MboxIndex::makeSlots(std::size_t count)
{
    std::size_t size = 64;
    while (size < count)
        size *= 2;
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_slots.assign(size, 0);
    for (std::uint32_t i = 0; i < m_entries.size(); ++i) {
        if (!m_entries[i].claimed())
            place(i);
    }
}

void MboxIndex::ClaimBefore(std::uint64_t offset)
{
    for (Entry &entry : m_entries) {
        if (entry.start() < offset)
            entry.startAndClaim |= kClaimed;
    }
    m_slots.clear(); // made again, of the records not claimed, when next looked in
    m_slots.shrink_to_fit();
}

std::size_t MboxIndex::UnclaimedCount() const noexcept
{
    return static_cast<std::size_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const Entry &entry) { return !entry.claimed(); }));
}

void MboxIndex::Compact()
{
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_entries.shrink_to_fit();
}

void MboxIndex::place(std::uint32_t entry)
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = m_entries[entry].digest & mask;
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = entry + 1;
}

// Takes the slot's record out of the table, moving back the records after it in its
// run of taken slots that would otherwise no longer be reached from their home slot
// (deletion under linear probing, with no markers left behind).
void MboxIndex::unplace(std::size_t hole)
{
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = (hole + 1) & mask; m_slots[slot] != 0; slot = (slot + 1) & mask) {
        const std::size_t home = m_entries[m_slots[slot] - 1].digest & mask;
        // It stays when its home lies, going round, after the hole and up to its slot.
        const bool stays = hole < slot ? hole < home && home <= slot : hole < home || home <= slot;
        if (!stays) {
            m_slots[hole] = m_slots[slot];
            hole = slot;
        }
    }
    m_slots[hole] = 0;
}

} // namespace quorvex
