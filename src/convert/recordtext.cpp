#include "recordtext.h"

#include <cstring>

namespace quorvex {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kFromSpace = "From ";

bool startsFromLine(std::string_view text, std::size_t pos) noexcept
{
    while (pos < text.size() && text[pos] == '>')
        ++pos;
    return text.substr(pos, kFromSpace.size()) == kFromSpace;
}

// Finds the next CR or LF at or after pos, remembering the last position found of
// each so that every byte is scanned once per character.
class BreakFinder final {
public:
    explicit BreakFinder(std::string_view text) noexcept
        : m_text(text)
        , m_nextCr(find('\r', 0))
        , m_nextLf(find('\n', 0))
    {
    }

    std::size_t next(std::size_t pos) noexcept
    {
        if (m_nextCr < pos)
            m_nextCr = find('\r', pos);
        if (m_nextLf < pos)
            m_nextLf = find('\n', pos);
        return m_nextCr < m_nextLf ? m_nextCr : m_nextLf;
    }

private:
    std::size_t find(char c, std::size_t pos) const noexcept
    {
        const void *hit = std::memchr(m_text.data() + pos, c, m_text.size() - pos);
        return hit ? static_cast<std::size_t>(static_cast<const char *>(hit) - m_text.data()) : std::string_view::npos;
    }

    std::string_view m_text;
    std::size_t m_nextCr; // npos once none is left
    std::size_t m_nextLf;
};

} // namespace

std::size_t MessageTextStart(std::string_view fileBytes) noexcept
{
    std::size_t start = fileBytes.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
    if (fileBytes.substr(start, kFromSpace.size()) != kFromSpace)
        return start;
    const std::size_t lineBreak = fileBytes.find_first_of("\r\n", start);
    if (lineBreak == std::string_view::npos)
        return fileBytes.size();
    if (fileBytes[lineBreak] == '\r' && lineBreak + 1 < fileBytes.size() && fileBytes[lineBreak + 1] == '\n')
        return lineBreak + 2;
    return lineBreak + 1;
}

void AppendRecordText(std::string &out, std::string_view text)
{
    const std::size_t size = text.size();
    if (size == 0)
        return;

    BreakFinder breaks(text);
    std::size_t pos = 0;       // start of the current line
    std::size_t spanStart = 0; // first byte not yet copied
    auto copyUpTo = [&](std::size_t end) {
        out.append(text.data() + spanStart, end - spanStart);
        spanStart = end;
    };

    for (;;) {
        if (startsFromLine(text, pos)) {
            copyUpTo(pos);
            out += '>';
        }
        const std::size_t lineBreak = breaks.next(pos);
        if (lineBreak == std::string_view::npos) {
            copyUpTo(size);
            out += "\r\n";
            return;
        }
        bool endedByLf = false;
        if (text[lineBreak] == '\n') {
            pos = lineBreak + 1;
            endedByLf = true;
        } else if (lineBreak + 1 < size && text[lineBreak + 1] == '\n') {
            pos = lineBreak + 2;
        } else {
            // A lone CR becomes CR LF.
            copyUpTo(lineBreak + 1);
            out += '\n';
            pos = lineBreak + 1;
        }
        if (pos == size) {
            copyUpTo(size);
            // A lone LF does not end a line, so the text still needs its CR LF.
            if (endedByLf)
                out += "\r\n";
            return;
        }
    }
}

} // namespace quorvex
