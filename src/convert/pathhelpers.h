#pragma once

#include <string>
#include <string_view>

// Where each converted message goes: the source's folder mirrored under the
// destination, and one mbox per folder named after the folder's innermost level.
// Paths are byte strings; nothing is normalised (no case folding, no resolving of
// "." or "..", doubled separators kept). Folders are carried with a final separator.

namespace quorvex {

enum class PathStyle {
    Posix,   // '/' separates; the root is "/"
    Windows, // '\' separates ('/' is an ordinary character); roots are "C:\" and "\\server\share\"
};

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

constexpr char separatorOf(PathStyle style) noexcept
{
    return style == PathStyle::Windows ? '\\' : '/';
}

// The text after the last separator: the whole path if it holds none, empty if the
// path ends with one. Throws PathError for an empty path.
std::string GetLastPathPart(std::string_view path, PathStyle style = kNativePathStyle);

// The text up to and including the last separator; empty if the path holds none.
// Throws PathError for an empty path.
std::string GetFolderPart(std::string_view path, PathStyle style = kNativePathStyle);

// The path with one separator added unless it already ends with one.
std::string EnsureTrailingSeparator(std::string_view path, PathStyle style = kNativePathStyle);

// Length of the root that starts the path: "/" (any run of leading '/') in the POSIX
// style; "C:\", "\\server\share\" or a leading "\" in the Windows style; 0 for a
// relative path.
//
// The Windows style leaves out exactly the root, where the original program cut off
// the first three characters of every folder path. For a drive path ("C:\") the two
// agree. For the others the three characters would cut into a name: a network path
// kept "erver\share\" (the server's name less its first letter), a path rooted
// without a drive ("\Mail\") lost "Ma", and a relative one ("Mail\") "Mai". Both
// quorvex-cli and the window hand over full paths (drive or network share), so the
// last two are only a safeguard.
std::size_t RootLength(std::string_view path, PathStyle style = kNativePathStyle);

// The output folder of a source file: the destination (ending with a separator)
// followed by the source's folder without its root. Throws PathError for an empty
// source path.
std::string OutputFolderFor(std::string_view sourcePath, std::string_view destination,
                            PathStyle style = kNativePathStyle);

// The mbox file of an output folder (ending with a separator), named after the
// folder's innermost level: /Out/Mail/Inbox/ gives /Out/Mail/Inbox/Inbox.mbox.
// A folder that is a file-system root has no such level; its mbox is named after
// the drive letter in the Windows style (E:\ gives E:\E.mbox) and "Root" in the
// POSIX style (/ gives /Root.mbox).
std::string MboxPathFor(std::string_view outputFolder, PathStyle style = kNativePathStyle);

// Makes the folder and every missing level above it. True when the folder exists
// afterwards. Never throws.
bool EnsureFolderExists(std::string_view folder) noexcept;

} // namespace quorvex
