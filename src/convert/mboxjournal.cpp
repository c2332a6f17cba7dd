/*
 * Builds the journal's path beside an mbox file and turns a JournalEntry into text and back.
 * EncodeJournalEntry writes a magic line, the mbox identity, start, end, the message path's byte
 * length, the path itself and a final check line. DecodeJournalEntry walks the same fields in the
 * same order with Reader. It accepts the entry only when each field parses, the check matches and
 * end is not before start, so a torn or stale journal decodes to nothing.
 */
#include "convert/mboxjournal.h"

#include "convert/pathhelpers.h"

#include <charconv>
#include <cstdio>

namespace quorvex {

namespace {

constexpr std::string_view kMagic = "quorvex-journal 1\n";
constexpr std::string_view kSuffix = "-journal";
constexpr std::size_t kLongestName = 255; // bytes on POSIX; UTF-16 units (never more) on Windows

// FNV-1a, 64 bits: enough to tell a torn or foreign entry from a whole one.
std::uint64_t fnv1a(std::string_view bytes) noexcept
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string hex(std::uint64_t value)
{
    char text[17];
    // %016llx zero-pads, so every value takes exactly 16 hex digits and fills the buffer with its
    // terminating NUL.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Reads "<name> <number>\n" at pos.
class Reader final {
public:
    explicit Reader(std::string_view bytes) noexcept
        : m_bytes(bytes)
    {
    }

    bool literal(std::string_view text) noexcept
    {
        if (m_bytes.substr(m_pos, text.size()) != text)
            return false;
        m_pos += text.size();
        return true;
    }

    bool number(std::uint64_t &value, int base = 10) noexcept
    {
        const char *first = m_bytes.data() + m_pos;
        const char *last = m_bytes.data() + m_bytes.size();
        // from_chars stops at the first byte that is not a digit of base, takes no sign for an
        // unsigned value, and reports an error for a value past 64 bits, so any of these cases
        // fails the field.
        const auto [end, error] = std::from_chars(first, last, value, base);
        if (error != std::errc() || end == first)
            return false;
        m_pos += static_cast<std::size_t>(end - first);
        return true;
    }

    bool field(std::string_view name, std::uint64_t &value, int base = 10) noexcept
    {
        return literal(name) && literal(" ") && number(value, base) && literal("\n");
    }

    bool bytes(std::size_t count, std::string &out)
    {
        // Compares the remaining length rather than adding count to the position, so a huge count
        // cannot overflow.
        if (m_bytes.size() - m_pos < count)
            return false;
        out.assign(m_bytes.substr(m_pos, count));
        m_pos += count;
        return true;
    }

    std::size_t position() const noexcept { return m_pos; }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

// Cuts name to at most size bytes without splitting a UTF-8 sequence.
std::string_view utf8Prefix(std::string_view name, std::size_t size) noexcept
{
    if (name.size() <= size)
        return name;
    // Steps back over continuation bytes (10xxxxxx) so the cut lands before a lead byte: cutting
    // "aé" (61 C3 A9) at 2 sees A9, drops to 1 and keeps "a".
    while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80)
        --size;
    return name.substr(0, size);
}

} // namespace

std::string JournalPathFor(std::string_view mboxPath)
{
    const std::string folder = GetFolderPart(mboxPath);
    const std::string name = GetLastPathPart(mboxPath);
    std::string journalName = "." + name + std::string(kSuffix);
    if (journalName.size() > kLongestName) {
        const std::string tag = "~" + hex(fnv1a(name)).substr(0, 8);
        // With the 9-byte tag and 8-byte suffix, room is 255 - 1 - 9 - 8 = 237 bytes of the name,
        // so the result is at most 255.
        const std::size_t room = kLongestName - 1 - tag.size() - kSuffix.size();
        journalName = "." + std::string(utf8Prefix(name, room)) + tag + std::string(kSuffix);
    }
    return folder + journalName;
}

std::string EncodeJournalEntry(const JournalEntry &entry)
{
    std::string text(kMagic);
    text += "mbox " + std::to_string(entry.mbox.volume) + " " + std::to_string(entry.mbox.index) + "\n";
    text += "start " + std::to_string(entry.start) + "\n";
    text += "end " + std::to_string(entry.end) + "\n";
    text += "message " + std::to_string(entry.messagePath.size()) + "\n";
    text += entry.messagePath;
    text += "\n";
    // The check covers every byte before this line, magic included; decoding hashes the same span.
    text += "check " + hex(fnv1a(text)) + "\n";
    return text;
}

std::optional<JournalEntry> DecodeJournalEntry(std::string_view bytes)
{
    Reader reader(bytes);
    JournalEntry entry;
    std::uint64_t pathSize = 0;
    // The path's length is bounded before the cast, so a huge count fails here instead of being
    // read as bytes.
    if (!reader.literal(kMagic) || !reader.literal("mbox ") || !reader.number(entry.mbox.volume) || !reader.literal(" ")
        || !reader.number(entry.mbox.index) || !reader.literal("\n") || !reader.field("start", entry.start)
        || !reader.field("end", entry.end) || !reader.field("message", pathSize) || pathSize > kJournalSizeLimit
        || !reader.bytes(static_cast<std::size_t>(pathSize), entry.messagePath) || !reader.literal("\n"))
        return std::nullopt;
    // Ends just after the path's newline, the same span that Encode hashed.
    const std::size_t checked = reader.position();
    std::uint64_t check = 0;
    if (!reader.field("check", check, 16) || check != fnv1a(bytes.substr(0, checked)))
        return std::nullopt;
    if (entry.end < entry.start)
        return std::nullopt;
    return entry;
}

} // namespace quorvex
