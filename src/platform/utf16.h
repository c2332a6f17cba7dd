#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// UTF-8 <-> UTF-16 for the Windows side of the platform layer, and the Windows path
// forms it hands to the system. Plain C++: the Win32 calls stay in *_win32.cpp, so
// that these rules are tested on every platform.
//
// Windows names are sequences of 16-bit units that need not be valid UTF-16 (a lone
// surrogate is a legal name character). So that every name the system gives can be
// handed back to it, a lone surrogate is written as its own three-byte sequence
// (the "WTF-8" form of UTF-8); valid UTF-16 gives plain UTF-8. Nothing is replaced
// or dropped in either direction: input that cannot be converted is refused.

namespace quorvex::platform {

// The UTF-16 form of text. Throws SystemError (Kind::Other, "The path is not valid
// UTF-8") for bytes that are not UTF-8 (lone surrogates in their three-byte form are
// accepted, see above).
std::u16string Utf8ToUtf16(std::string_view text);

// The UTF-8 form of UTF-16 text; lone surrogates as described above. Never fails.
std::string Utf16ToUtf8(std::u16string_view text);

// Length of the root that starts a full Windows path: "C:\", "\\server\share\",
// "\\?\C:\", "\\?\UNC\server\share\" (also the "\\.\" and "\??\" device forms, as
// "\\?\"). 0 when the path starts with none of them.
std::size_t WindowsRootLength(std::u16string_view fullPath);

// Where a path that is not full is taken from, asked only when one is met: the
// process's current folder (for "x" and "\x"), and a drive's own current folder (for
// "C:x"). Each gives a full path, plain or in the \\?\ form, as the system keeps it.
struct CurrentFolders {
    std::function<std::u16string()> process;
    std::function<std::u16string(char16_t drive)> ofDrive;
};

// The form of a path to hand to the system's file calls: the \\?\ form ("\\?\C:\x",
// "\\?\UNC\server\share\x"), which the system takes as it is, at any length. Without
// it, Win32 path parsing drops trailing spaces and dots from every level ("x.eml "
// opens "x.eml") and takes names such as "con.eml" or "lpt1.eml" for devices. So what
// that parsing must still do is done here, on the text, with every name kept as it
// is: '/' counts as '\', repeated separators count as one, "." and ".." levels are
// taken off (".." never above the root), and a path that is not full ("x", "\x",
// "C:x") is made full from current. A final separator is kept, as the system keeps
// it. A path given in a device form ("\\?\", "\\.\", "\??\", or with '/') is the
// caller's own system path, handed over unchanged. Throws SystemError when a current
// folder is not a full path.
std::u16string ExtendedPathForm(std::u16string_view path, const CurrentFolders &current);

// The plain form of a full path in the \\?\ form (as ExtendedPathForm and
// GetFinalPathNameByHandleW give it): "\\?\C:\x" becomes "C:\x" and
// "\\?\UNC\server\share\x" becomes "\\server\share\x", the forms a user knows and the
// path helpers take apart. Other forms (a volume GUID path, a device) stay as they
// are, since they have no plain form.
std::u16string PlainPathForm(std::u16string fullPath);

} // namespace quorvex::platform
