#include "convert/headerfields.h"

#include "convert/linebreak.h"

namespace quorvex {

namespace {

// The end of the line that starts at pos: its CR or LF, or the end of the text.
std::size_t lineEndAt(std::string_view text, std::size_t pos) noexcept
{
    const std::size_t end = FindLineBreak(text, pos);
    return end == std::string_view::npos ? text.size() : end;
}

bool equalsIgnoringCase(std::string_view a, std::string_view lowerName) noexcept
{
    if (a.size() != lowerName.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerName[i])
            return false;
    }
    return true;
}

// Where the value of a field with this line as its first goes, or nullptr for a field
// that is not wanted (or already seen) and for a line that is no field at all.
std::string *targetOf(std::string_view line, HeaderFields &fields) noexcept
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return nullptr;
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    struct Wanted {
        std::string_view name;
        bool HeaderFields::*seen;
        std::string HeaderFields::*value;
    };
    static constexpr Wanted kWanted[] = {
        {"from", &HeaderFields::hasFrom, &HeaderFields::from},
        {"sender", &HeaderFields::hasSender, &HeaderFields::sender},
        {"return-path", &HeaderFields::hasReturnPath, &HeaderFields::returnPath},
        {"date", &HeaderFields::hasDate, &HeaderFields::date},
        {"received", &HeaderFields::hasReceived, &HeaderFields::received},
    };
    for (const Wanted &wanted : kWanted) {
        if (equalsIgnoringCase(name, wanted.name)) {
            if (fields.*wanted.seen)
                return nullptr;
            fields.*wanted.seen = true;
            return &(fields.*wanted.value);
        }
    }
    return nullptr;
}

} // namespace

HeaderFields ReadHeaderFields(std::string_view text, std::size_t limit)
{
    text = text.substr(0, limit);
    HeaderFields fields;
    std::string *value = nullptr; // the wanted field that the current line continues
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lineEnd = lineEndAt(text, pos);
        if (lineEnd == pos)
            break; // the empty line that ends the header block
        const std::string_view line = text.substr(pos, lineEnd - pos);
        if (line[0] == ' ' || line[0] == '\t') {
            if (value)
                value->append(line);
        } else {
            value = targetOf(line, fields);
            if (value)
                value->assign(line.substr(line.find(':') + 1));
        }
        if (lineEnd == text.size())
            break;
        pos = lineEnd + 1;
        if (text[lineEnd] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return fields;
}

std::size_t AfterComment(std::string_view text, std::size_t pos) noexcept
{
    std::size_t depth = 0;
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == '\\')
            ++pos;
        else if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0)
            return pos;
    }
    return text.size();
}

} // namespace quorvex
