#include "convert/mboxtail.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

namespace {

constexpr std::string_view kFromSpace = "From ";

bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isLetter(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

bool IsOurSeparatorLine(std::string_view line) noexcept
{
    constexpr std::string_view kDateShape = "Aaa Aaa 00 00:00:00 0000";
    if (line.size() < kFromSpace.size() + 1 + kDateShape.size() || line.substr(0, kFromSpace.size()) != kFromSpace)
        return false;
    const std::string_view date = line.substr(line.size() - kDateShape.size());
    if (line[line.size() - kDateShape.size() - 1] != ' ')
        return false;
    for (std::size_t i = 0; i < kDateShape.size(); ++i) {
        const char shape = kDateShape[i];
        const bool fits = shape == 'A' || shape == 'a' ? isLetter(date[i])
            : shape == '0'                             ? isDigit(date[i])
                                                       : date[i] == shape;
        if (!fits)
            return false;
    }
    return true;
}

namespace {

// Reads the file backwards in blocks, looking for the last place where a record can
// start: "From " (or, at the very end, a part of it) at the file's start or after an
// empty line. Returns its offset and whether the empty line before it is CR LF CR LF,
// or LF LF (at the start of the file, both).
struct RecordStart {
    std::uint64_t offset = 0;
    bool afterCrLf = false;
    bool afterLf = false;
};

std::optional<RecordStart> lastRecordStart(platform::ReadableFile &file, std::uint64_t size)
{
    constexpr std::size_t kBlock = 64 * 1024;
    constexpr std::size_t kBefore = 4; // CR LF CR LF
    constexpr std::size_t kAfter = kFromSpace.size();
    std::vector<char> buffer(kBefore + kBlock + kAfter);

    // Candidates are offsets in [begin, end); end moves back one block per turn.
    std::uint64_t end = size;
    while (end > 0) {
        const std::uint64_t begin = end > kBlock ? end - kBlock : 0;
        const std::uint64_t readFrom = begin > kBefore ? begin - kBefore : 0;
        const std::uint64_t readTo = std::min<std::uint64_t>(size, end + kAfter);
        const std::size_t got = file.ReadAt(readFrom, buffer.data(), static_cast<std::size_t>(readTo - readFrom));
        const std::string_view window(buffer.data(), got);
        const std::uint64_t windowEnd = readFrom + got;

        for (std::uint64_t candidate = end; candidate-- > begin;) {
            const std::size_t at = static_cast<std::size_t>(candidate - readFrom);
            if (window[at] != 'F')
                continue;
            // "From " whole, or cut off by the end of the file.
            const std::size_t available = static_cast<std::size_t>(
                std::min<std::uint64_t>(windowEnd - candidate, kAfter));
            if (window.substr(at, available) != kFromSpace.substr(0, available))
                continue;
            if (available < kAfter && candidate + available != size)
                continue;
            if (candidate == 0)
                return RecordStart{0, true, true};
            const std::string_view before = window.substr(0, at);
            if (before.size() >= 4 && before.substr(before.size() - 4) == "\r\n\r\n")
                return RecordStart{candidate, true, false};
            if (before.size() >= 2 && before.substr(before.size() - 2) == "\n\n")
                return RecordStart{candidate, false, true};
        }
        end = begin;
    }
    return std::nullopt;
}

bool endsWith(platform::ReadableFile &file, std::uint64_t size, std::string_view ending)
{
    if (size < ending.size())
        return false;
    char tail[8];
    const std::size_t got = file.ReadAt(size - ending.size(), tail, ending.size());
    return std::string_view(tail, got) == ending;
}

} // namespace

MboxTail ExamineMboxTail(platform::ReadableFile &file, std::uint64_t size, LineBreaks lineBreaks)
{
    const bool lf = lineBreaks == LineBreaks::Lf;
    const std::string_view lineBreak = LineBreakText(lineBreaks);
    if (size == 0 || endsWith(file, size, "\r\n\r\n") || (lf && endsWith(file, size, "\n\n")))
        return {MboxTail::State::Whole, size};

    const std::optional<RecordStart> start = lastRecordStart(file, size);
    if (start && (lf ? start->afterLf : start->afterCrLf)) {
        // The separator line, or as much of it as the file holds.
        constexpr std::size_t kLongestLine = 4096;
        std::string line(static_cast<std::size_t>(std::min<std::uint64_t>(size - start->offset, kLongestLine)), '\0');
        line.resize(file.ReadAt(start->offset, line.data(), line.size()));
        const std::size_t lineEnd = line.find(lineBreak);
        // Cut off before its line break was complete ("...2009\r" included).
        const std::size_t firstBreak = line.find_first_of("\r\n");
        const bool cutOffInLine = lineEnd == std::string::npos && start->offset + line.size() == size
            && (firstBreak == std::string::npos || (!lf && firstBreak + 1 == line.size() && line.back() == '\r'));
        if (cutOffInLine
            || (lineEnd != std::string::npos && IsOurSeparatorLine(std::string_view(line).substr(0, lineEnd))))
            return {MboxTail::State::Torn, start->offset};
    }
    // Not ours: leave it alone unless it ends as an mbox of the LF convention does.
    if (start && endsWith(file, size, "\n\n"))
        return {MboxTail::State::Whole, size};
    return {MboxTail::State::Foreign, size};
}

} // namespace quorvex
