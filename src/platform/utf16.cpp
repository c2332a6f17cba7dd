#include "platform/utf16.h"

#include "platform/filesystem.h"

#include <algorithm>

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

// The device forms, which the caller hands over as system paths of its own: "\\?\"
// (taken as it is), "\\.\" (devices, and paths the system still parses), with either
// separator; and "\??\", the system's own name space.
bool isDeviceForm(std::u16string_view path) noexcept
{
    const auto isSeparator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    if (path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) && (path[2] == u'?' || path[2] == u'.')
        && isSeparator(path[3]))
        return true;
    return startsWith(path, u"\\??\\");
}

// A full path taken apart: its root in the \\?\ form, ending with a separator, and
// the rest after it.
struct FullPath {
    std::u16string root;
    std::u16string rest;
};

// Takes apart a full path as the system gives one for a current folder: plain
// ("C:\x", "\\server\share\x") or in a device form.
FullPath splitFull(const std::u16string &fullPath)
{
    std::u16string path = fullPath;
    if (!isDeviceForm(path)) {
        std::replace(path.begin(), path.end(), u'/', u'\\');
        const bool drive = path.size() >= 3 && isLetter(path[0]) && path[1] == u':' && path[2] == u'\\';
        if (!drive && !startsWith(path, u"\\\\"))
            throw SystemError(SystemError::Kind::Other, "The current folder is not a full path");
        path = drive ? u"\\\\?\\" + path : u"\\\\?\\UNC\\" + path.substr(2);
    }
    const std::size_t rootLength = std::min(WindowsRootLength(path), path.size());
    FullPath split{path.substr(0, rootLength), path.substr(rootLength)};
    if (split.root.empty() || split.root.back() != u'\\')
        split.root += u'\\';
    return split;
}

// root followed by the levels of base and then those of added (each '\'-separated,
// '/' already replaced), with empty and "." levels left out and ".." taking off the
// level before it, never the root. A final separator of added is kept.
std::u16string withLevels(std::u16string root, std::u16string_view base, std::u16string_view added)
{
    const std::size_t rootLength = root.size();
    std::u16string path = std::move(root);
    const auto addLevels = [&](std::u16string_view levels) {
        std::size_t start = 0;
        while (start <= levels.size()) {
            std::size_t end = levels.find(u'\\', start);
            if (end == std::u16string_view::npos)
                end = levels.size();
            const std::u16string_view level = levels.substr(start, end - start);
            if (level == u"..") {
                if (path.size() > rootLength) {
                    path.pop_back(); // the separator after the last level
                    path.resize(std::max(rootLength, path.rfind(u'\\') + 1));
                }
            } else if (!level.empty() && level != u".") {
                path += level;
                path += u'\\';
            }
            start = end + 1;
        }
    };
    addLevels(base);
    addLevels(added);
    const bool finalSeparator = !added.empty() && added.back() == u'\\';
    if (path.size() > rootLength && !finalSeparator)
        path.pop_back();
    return path;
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
    if (startsWith(path, u"\\\\?\\") || startsWith(path, u"\\\\.\\") || startsWith(path, u"\\??\\")) {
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

std::u16string ExtendedPathForm(std::u16string_view path, const CurrentFolders &current)
{
    if (isDeviceForm(path))
        return std::u16string(path);
    std::u16string given(path);
    std::replace(given.begin(), given.end(), u'/', u'\\');
    const std::u16string_view text = given;

    if (startsWith(text, u"\\\\")) {
        // \\server\share\...: the server and the share are the root.
        const std::size_t rootEnd = 2 + serverShareLength(text.substr(2));
        std::u16string root = u"\\\\?\\UNC\\" + std::u16string(text.substr(2, rootEnd - 2));
        if (root.back() != u'\\')
            root += u'\\';
        return withLevels(std::move(root), {}, text.substr(rootEnd));
    }
    if (text.size() >= 2 && isLetter(text[0]) && text[1] == u':') {
        if (text.size() >= 3 && text[2] == u'\\')
            return withLevels(u"\\\\?\\" + std::u16string(text.substr(0, 3)), {}, text.substr(3));
        // "C:x": x in drive C's own current folder.
        const FullPath base = splitFull(current.ofDrive(text[0]));
        return withLevels(base.root, base.rest, text.substr(2));
    }
    const FullPath base = splitFull(current.process());
    if (!text.empty() && text[0] == u'\\')
        return withLevels(base.root, {}, text); // "\x": from the root of the current folder
    return withLevels(base.root, base.rest, text);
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
