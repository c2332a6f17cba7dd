#include "convert/recordtext.h"

#include "convert/linebreak.h"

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

} // namespace

namespace {

bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

// Reads an envelope line's words one at a time: runs of characters between blanks.
class Words final {
public:
    explicit Words(std::string_view line) noexcept
        : m_line(line)
    {
    }

    std::string_view next() noexcept
    {
        while (m_pos < m_line.size() && isBlank(m_line[m_pos]))
            ++m_pos;
        const std::size_t start = m_pos;
        while (m_pos < m_line.size() && !isBlank(m_line[m_pos]))
            ++m_pos;
        return m_line.substr(start, m_pos - start);
    }

private:
    std::string_view m_line;
    std::size_t m_pos = 0;
};

bool isOneOf(std::string_view word, std::string_view names) noexcept
{
    if (word.size() != 3)
        return false;
    for (std::size_t i = 0; i + 3 <= names.size(); i += 3) {
        if (names.substr(i, 3) == word)
            return true;
    }
    return false;
}

bool isNumber(std::string_view word, std::size_t minDigits, std::size_t maxDigits) noexcept
{
    if (word.size() < minDigits || word.size() > maxDigits)
        return false;
    for (char c : word) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

// "09:03:07" or "09:03"
bool isTime(std::string_view word) noexcept
{
    if (word.size() != 5 && word.size() != 8)
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (i % 3 == 2 ? word[i] != ':' : !isDigit(word[i]))
            return false;
    }
    return true;
}

bool isYear(std::string_view word) noexcept
{
    return isNumber(word, 4, 4) || isNumber(word, 2, 2);
}

// "+0100", "-0800", or a zone name in capitals such as "GMT", "PST", "MET", "DST"
bool isZone(std::string_view word) noexcept
{
    if (word.size() == 5 && (word[0] == '+' || word[0] == '-'))
        return isNumber(word.substr(1), 4, 4);
    if (word.empty() || word.size() > 5)
        return false;
    for (char c : word) {
        if (c < 'A' || c > 'Z')
            return false;
    }
    return true;
}

// The date of an envelope line, in asctime form with the variants mail programs
// write: "Mon Jan  5 09:03:07 2009", a day with or without its padding, seconds
// left out, a zone before or after the year ("09:03:07 PST 2009",
// "09:03:07 2009 -0800"), or the year before the time ("Mon Jan 5 2009 09:03:07").
bool isAsctimeDate(Words &words) noexcept
{
    if (!isOneOf(words.next(), "SunMonTueWedThuFriSat")
        || !isOneOf(words.next(), "JanFebMarAprMayJunJulAugSepOctNovDec") || !isNumber(words.next(), 1, 2))
        return false;
    std::string_view word = words.next();
    if (isYear(word)) {
        if (!isTime(words.next()))
            return false;
    } else {
        if (!isTime(word))
            return false;
        word = words.next();
        for (int zones = 0; zones < 2 && !isYear(word) && isZone(word); ++zones)
            word = words.next();
        if (!isYear(word))
            return false;
    }
    word = words.next();
    for (int zones = 0; zones < 2 && isZone(word); ++zones)
        word = words.next();
    // UUCP's "remote from host" (RFC 976)
    if (word == "remote" && words.next() == "from" && !words.next().empty())
        word = words.next();
    return word.empty();
}

// "From ", one word (an address, "-", "???@???", "MAILER-DAEMON"), blanks, a date.
bool isEnvelopeLine(std::string_view line) noexcept
{
    if (line.substr(0, kFromSpace.size()) != kFromSpace)
        return false;
    line.remove_prefix(kFromSpace.size());
    if (line.empty() || isBlank(line[0]))
        return false;
    Words words(line);
    words.next(); // the sender
    return isAsctimeDate(words);
}

} // namespace

std::size_t MessageTextStart(std::string_view fileBytes) noexcept
{
    std::size_t start = fileBytes.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
    if (fileBytes.substr(start, kFromSpace.size()) != kFromSpace)
        return start;
    const std::size_t lineBreak = fileBytes.find_first_of("\r\n", start);
    const std::size_t lineEnd = lineBreak == std::string_view::npos ? fileBytes.size() : lineBreak;
    if (!isEnvelopeLine(fileBytes.substr(start, lineEnd - start)))
        return start;
    if (lineBreak == std::string_view::npos)
        return fileBytes.size();
    if (fileBytes[lineBreak] == '\r' && lineBreak + 1 < fileBytes.size() && fileBytes[lineBreak + 1] == '\n')
        return lineBreak + 2;
    return lineBreak + 1;
}

namespace {

constexpr char kLineFeed[] = "\n";
constexpr char kCrLf[] = "\r\n";
constexpr char kQuote[] = ">";

// The transform, writing through sink.append(data, size). Unchanged runs of the
// text are handed on in one piece; inserted bytes come from static storage. With LF
// line breaks a CR is never handed on: the run before it goes, and the next run
// starts at the LF of a CR LF pair (or an LF from static storage replaces a lone CR).
template <LineBreaks kLineBreaks, typename Sink>
bool transformText(Sink &sink, std::string_view text)
{
    constexpr bool kLf = kLineBreaks == LineBreaks::Lf;
    const std::size_t size = text.size();
    if (size == 0)
        return false;

    std::size_t pos = 0;       // start of the current line
    std::size_t spanStart = 0; // first byte not yet handed on
    // Whether a line break came right at a line's start: an empty line as readers
    // see it. Every mbox reader splits lines at LF (a CR before it aside), so here a
    // lone LF ends a line in both conventions.
    bool emptyLine = false;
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
        const std::size_t lineBreak = FindLineBreak(text, pos);
        if (lineBreak == std::string_view::npos) {
            passUpTo(size);
            if constexpr (kLf)
                sink.append(kLineFeed, 1);
            else
                sink.append(kCrLf, 2);
            return emptyLine;
        }
        emptyLine = emptyLine || lineBreak == pos;
        bool endedByLf = false;
        if (text[lineBreak] == '\n') {
            pos = lineBreak + 1;
            endedByLf = true;
        } else if (lineBreak + 1 < size && text[lineBreak + 1] == '\n') {
            pos = lineBreak + 2;
            if constexpr (kLf) {
                // The CR left out; the LF starts the next run.
                passUpTo(lineBreak);
                spanStart = lineBreak + 1;
            }
        } else {
            // A lone CR becomes CR LF (or LF).
            if constexpr (kLf) {
                passUpTo(lineBreak);
                spanStart = lineBreak + 1;
            } else {
                passUpTo(lineBreak + 1);
            }
            sink.append(kLineFeed, 1);
            pos = lineBreak + 1;
        }
        if (pos == size) {
            passUpTo(size);
            // With CR LF line breaks a lone LF does not end a line, so the text
            // still needs its CR LF.
            if (!kLf && endedByLf)
                sink.append(kCrLf, 2);
            return emptyLine;
        }
    }
}

template <typename Sink>
bool transformText(Sink &sink, std::string_view text, LineBreaks lineBreaks)
{
    if (lineBreaks == LineBreaks::Lf)
        return transformText<LineBreaks::Lf>(sink, text);
    return transformText<LineBreaks::CrLf>(sink, text);
}

struct StringSink {
    std::string &out;
    void append(const char *data, std::size_t size) { out.append(data, size); }
};

struct PiecesSink {
    std::vector<std::string_view> &pieces;
    void append(const char *data, std::size_t size) { pieces.emplace_back(data, size); }
};

struct ForwardingSink {
    RecordTextSink &sink;
    void append(const char *data, std::size_t size) { sink.append(data, size); }
};

} // namespace

std::string_view LineBreakText(LineBreaks lineBreaks) noexcept
{
    return lineBreaks == LineBreaks::Lf ? std::string_view(kLineFeed, 1) : std::string_view(kCrLf, 2);
}

std::string_view RecordEnding(bool textHoldsEmptyLine, LineBreaks lineBreaks) noexcept
{
    static constexpr char kTwoLineFeeds[] = "\n\n";
    static constexpr char kTwoCrLfs[] = "\r\n\r\n";
    if (lineBreaks == LineBreaks::Lf)
        return std::string_view(kTwoLineFeeds, textHoldsEmptyLine ? 1 : 2);
    return std::string_view(kTwoCrLfs, textHoldsEmptyLine ? 2 : 4);
}

bool AppendRecordText(std::string &out, std::string_view text, LineBreaks lineBreaks)
{
    StringSink sink{out};
    return transformText(sink, text, lineBreaks);
}

bool AppendRecordTextPieces(std::vector<std::string_view> &pieces, std::string_view text, LineBreaks lineBreaks)
{
    PiecesSink sink{pieces};
    return transformText(sink, text, lineBreaks);
}

bool WriteRecordText(RecordTextSink &sink, std::string_view text, LineBreaks lineBreaks)
{
    ForwardingSink forward{sink};
    return transformText(forward, text, lineBreaks);
}

} // namespace quorvex
