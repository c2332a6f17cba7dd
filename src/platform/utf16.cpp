#include "platform/utf16.h"

#include "platform/filesystem.h"

namespace quorvex::platform {

namespace {

bool isContinuation(unsigned char byte) noexcept
{
    return (byte & 0xC0) == 0x80;
}

[[noreturn]] void refuseInvalid()
{
    throw SystemError(SystemError::Kind::Other, "The path is not valid UTF-8");
}

bool isLetter(char16_t c) noexcept
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool startsWith(std::u16string_view text, std::u16string_view prefix) noexcept
{
    return text.substr(0, prefix.size()) == prefix;
}

// Length of "server\share\" (or up to the end) at the start of text.
std::size_t serverShareLength(std::u16string_view text) noexcept
{
    const auto afterServer = text.find(u'\\');
    if (afterServer == std::u16string_view::npos)
        return text.size();
    const auto afterShare = text.find(u'\\', afterServer + 1);
    return afterShare == std::u16string_view::npos ? text.size() : afterShare + 1;
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            result += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t point = 0;
        char32_t minimum = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
            minimum = 0x10000;
        } else {
            refuseInvalid();
        }
        if (text.size() - i < length)
            refuseInvalid();
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if (!isContinuation(byte))
                refuseInvalid();
            point = (point << 6) | (byte & 0x3F);
        }
        if (point < minimum || point > 0x10FFFF)
            refuseInvalid();
        if (point >= 0x10000) {
            point -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (point >> 10));
            result += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
        } else {
            // A surrogate here is a lone unit of a Windows name, kept as it is.
            result += static_cast<char16_t>(point);
        }
        i += length;
    }
    return result;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t point = text[i];
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF) {
            point = 0x10000 + ((point - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (point < 0x80) {
            result += static_cast<char>(point);
        } else if (point < 0x800) {
            result += static_cast<char>(0xC0 | (point >> 6));
            result += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            result += static_cast<char>(0xE0 | (point >> 12));
            result += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            result += static_cast<char>(0xF0 | (point >> 18));
            result += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            result += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return result;
}

std::size_t WindowsRootLength(std::u16string_view path)
{
    std::size_t prefix = 0;
    if (startsWith(path, u"\\\\?\\") || startsWith(path, u"\\\\.\\")) {
        prefix = 4;
        if (path.size() >= 8 && (path.substr(4, 4) == u"UNC\\" || path.substr(4, 4) == u"unc\\"))
            return 8 + serverShareLength(path.substr(8));
    } else if (startsWith(path, u"\\\\")) {
        return 2 + serverShareLength(path.substr(2));
    }
    const std::u16string_view rest = path.substr(prefix);
    if (rest.size() >= 3 && isLetter(rest[0]) && rest[1] == u':' && rest[2] == u'\\')
        return prefix + 3;
    if (prefix != 0) {
        // \\?\Volume{...}\ and device names: their first level is the root.
        const auto afterFirst = rest.find(u'\\');
        return prefix + (afterFirst == std::u16string_view::npos ? rest.size() : afterFirst + 1);
    }
    return 0;
}

std::u16string LongPathForm(std::u16string fullPath)
{
    if (fullPath.size() < kLongPathThreshold || startsWith(fullPath, u"\\\\?\\") || startsWith(fullPath, u"\\\\.\\"))
        return fullPath;
    if (fullPath.size() >= 3 && isLetter(fullPath[0]) && fullPath[1] == u':' && fullPath[2] == u'\\')
        return u"\\\\?\\" + fullPath;
    if (startsWith(fullPath, u"\\\\"))
        return u"\\\\?\\UNC\\" + fullPath.substr(2);
    return fullPath;
}

std::u16string PlainPathForm(std::u16string fullPath)
{
    if (!startsWith(fullPath, u"\\\\?\\"))
        return fullPath;
    const std::u16string_view rest = std::u16string_view(fullPath).substr(4);
    if (rest.size() >= 3 && isLetter(rest[0]) && rest[1] == u':' && rest[2] == u'\\')
        return std::u16string(rest);
    if (rest.size() >= 4 && (rest.substr(0, 4) == u"UNC\\" || rest.substr(0, 4) == u"unc\\"))
        return u"\\\\" + std::u16string(rest.substr(4));
    return fullPath;
}

} // namespace quorvex::platform
