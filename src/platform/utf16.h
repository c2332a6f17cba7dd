#pragma once

#include <cstddef>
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

// Length of the root that starts a Windows path that GetFullPathNameW has made
// full: "C:\", "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\" (also
// "\\.\" device forms, as "\\?\"). 0 when the path starts with none of them.
std::size_t WindowsRootLength(std::u16string_view fullPath);

// Paths from this length on need the \\?\ form: MAX_PATH (260) counts the final
// NUL, and CreateDirectoryW keeps 12 characters free for an 8.3 name.
inline constexpr std::size_t kLongPathThreshold = 248;

// The form of a full path (as GetFullPathNameW gives it: backslashes, no "." or ".."
// levels) that the system accepts at any length: unchanged when shorter than
// kLongPathThreshold or already in the \\?\ or \\.\ form; else "C:\x" becomes
// "\\?\C:\x" and "\\server\share\x" becomes "\\?\UNC\server\share\x". A path that is
// neither (which a full path never is) is left unchanged.
std::u16string LongPathForm(std::u16string fullPath);

// The plain form of a full path that the system gave in the \\?\ form (as
// GetFinalPathNameByHandleW does): "\\?\C:\x" becomes "C:\x" and
// "\\?\UNC\server\share\x" becomes "\\server\share\x", the forms a user knows and the
// path helpers take apart. Other forms (a volume GUID path, a device) stay as they
// are, since they have no plain form.
std::u16string PlainPathForm(std::u16string fullPath);

} // namespace quorvex::platform
