/*
 * Splits byte paths at the style's separator and maps each source file to an output folder and
 * mbox name. GetFolderPart keeps the final separator, so RootLength can measure the root of that
 * folder. OutputFolderFor then appends the rest of the folder to the destination. MboxPathFor
 * names the mbox after the last level of such a folder. An empty path throws PathError, while
 * EnsureFolderExists turns every failure into false.
 */
#include "convert/pathhelpers.h"

#include "convert/fileerror.h"
#include "platform/filesystem.h"


namespace quorvex {

namespace {

void requireNonEmpty(std::string_view path)
{
    if (path.empty())
        throw PathError("The path is empty");
}

bool isAsciiLetter(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDriveRoot(std::string_view path) noexcept
{
    return path.size() == 3 && isAsciiLetter(path[0]) && path[1] == ':' && path[2] == '\\';
}

} // namespace

std::string GetLastPathPart(std::string_view path, PathStyle style)
{
    requireNonEmpty(path);
    // No separator gives npos and the whole path is kept; a separator at the very end makes pos +
    // 1 equal the size, so "/a/b/" gives "".
    const auto pos = path.rfind(separatorOf(style));
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string GetFolderPart(std::string_view path, PathStyle style)
{
    requireNonEmpty(path);
    const auto pos = path.rfind(separatorOf(style));
    // The result keeps its final separator, so "/Mail/Inbox/m.eml" gives "/Mail/Inbox/", already
    // in the form folders are carried in.
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

std::string EnsureTrailingSeparator(std::string_view path, PathStyle style)
{
    std::string result(path);
    // An empty path gets a lone separator, so "" becomes "/" in the POSIX style.
    if (result.empty() || result.back() != separatorOf(style))
        result += separatorOf(style);
    return result;
}

std::size_t RootLength(std::string_view path, PathStyle style)
{
    if (style == PathStyle::Posix) {
        // "//a" gives 2; a path of only slashes gives npos, so all of it counts as root.
        const auto firstLevel = path.find_first_not_of('/');
        return firstLevel == std::string_view::npos ? path.size() : firstLevel;
    }
    if (path.size() >= 3 && isAsciiLetter(path[0]) && path[1] == ':' && path[2] == '\\')
        return 3;
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        // \\server\share\ : the root runs through the separator after the share name.
        const auto afterServer = path.find('\\', 2);
        if (afterServer == std::string_view::npos)
            return path.size();
        const auto afterShare = path.find('\\', afterServer + 1);
        return afterShare == std::string_view::npos ? path.size() : afterShare + 1;
    }
    if (!path.empty() && path[0] == '\\')
        return 1;
    return 0;
}

std::string OutputFolderFor(std::string_view sourcePath, std::string_view destination, PathStyle style)
{
    const std::string folder = GetFolderPart(sourcePath, style);
    // "C:\Mail\Inbox\a.eml" with destination "D:\Out\" gives folder "C:\Mail\Inbox\" and root
    // length 3, and so "D:\Out\Mail\Inbox\".
    const std::string_view folderBelowRoot = std::string_view(folder).substr(RootLength(folder, style));
    std::string result(destination);
    result += folderBelowRoot;
    return result;
}

std::string MboxPathFor(std::string_view outputFolder, PathStyle style)
{
    // Dropping the final separator makes the innermost level the last part, so "/Out/Mail/Inbox/"
    // yields "Inbox"; for "/" nothing is left and the name falls back to "Root".
    const std::string_view withoutFinal = outputFolder.empty() ? outputFolder
                                                               : outputFolder.substr(0, outputFolder.size() - 1);
    std::string name = withoutFinal.empty() ? std::string() : GetLastPathPart(withoutFinal, style);
    // For "C:\" the trimmed text "C:" has no separator, so GetLastPathPart returns "C:"; this
    // check replaces it with the letter "C".
    if (style == PathStyle::Windows && isDriveRoot(outputFolder))
        name = std::string(1, outputFolder[0]);
    else if (name.empty())
        name = "Root";
    std::string result(outputFolder);
    result += name;
    result += ".mbox";
    return result;
}

bool EnsureFolderExists(std::string_view folder) noexcept
{
    try {
        // An empty result from MakeFolderPath means success; catching everything keeps the
        // noexcept promise from ending the program.
        return !platform::MakeFolderPath(folder).has_value();
    } catch (...) {
        return false;
    }
}

} // namespace quorvex
