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

namespace {

constexpr char kLf[] = "\n";
constexpr char kCrLf[] = "\r\n";
constexpr char kQuote[] = ">";

// The transform, writing through sink.append(data, size). Unchanged runs of the
// text are handed on in one piece; inserted bytes come from static storage.
template <typename Sink>
void transformText(Sink &sink, std::string_view text)
{
    const std::size_t size = text.size();
    if (size == 0)
        return;

    BreakFinder breaks(text);
    std::size_t pos = 0;       // start of the current line
    std::size_t spanStart = 0; // first byte not yet handed on
    auto passUpTo = [&](std::size_t end) {
        if (end > spanStart)
            sink.append(text.data() + spanStart, end - spanStart);
        spanStart = end;
    };

    for (;;) {
        if (startsFromLine(text, pos)) {
            passUpTo(pos);
            sink.append(kQuote, 1);
        }
        const std::size_t lineBreak = breaks.next(pos);
        if (lineBreak == std::string_view::npos) {
            passUpTo(size);
            sink.append(kCrLf, 2);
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
            passUpTo(lineBreak + 1);
            sink.append(kLf, 1);
            pos = lineBreak + 1;
        }
        if (pos == size) {
            passUpTo(size);
            // A lone LF does not end a line, so the text still needs its CR LF.
            if (endedByLf)
                sink.append(kCrLf, 2);
            return;
        }
    }
}

struct StringSink {
    std::string &out;
    void append(const char *data, std::size_t size) { out.append(data, size); }
};

struct PiecesSink {
    std::vector<std::string_view> &pieces;
    void append(const char *data, std::size_t size) { pieces.emplace_back(data, size); }
};

} // namespace

void AppendRecordText(std::string &out, std::string_view text)
{
    StringSink sink{out};
    transformText(sink, text);
}

void AppendRecordTextPieces(std::vector<std::string_view> &pieces, std::string_view text)
{
    PiecesSink sink{pieces};
    transformText(sink, text);
}

} // namespace quorvex
