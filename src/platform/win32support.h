#pragma once

// Helpers shared by the Win32 files of the platform layer. Windows only.

#include "platform/filesystem.h"

#include <string>
#include <string_view>

#include <windows.h>

namespace quorvex::platform::win32 {

// The one place where UTF-8 meets the system's wide strings (wchar_t is 16 bits on
// Windows): WideOf throws SystemError for bytes that are not UTF-8 (see Utf8ToUtf16);
// Utf8Of never fails (lone surrogates kept, see Utf16ToUtf8).
std::wstring WideOf(std::string_view utf8);
std::string Utf8Of(std::wstring_view wide);

// The same text as the other 16-bit string type, for the path rules of utf16.h.
inline std::wstring WideOf(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}
inline std::u16string Utf16Of(std::wstring_view text)
{
    return std::u16string(text.begin(), text.end());
}

// The UTF-16 path to hand to a wide Win32 call for a UTF-8 path: always in the
// \\?\ form that ExtendedPathForm makes (utf16.h), so that the system opens the file of
// exactly that name ("x.eml " is not "x.eml", "con.eml" is no device) at any length;
// a path that is not full is made full from the current folders the system keeps.
// Only for the calls: messages name the path as the caller gave it, and a path the
// system gives back goes through PlainPathForm. Throws SystemError for an empty
// path, one that is not UTF-8 or one holding a NUL.
std::wstring WidePath(const std::string &path);

// The error for a Win32 error code: its kind, and a short English text for the
// common codes (the same words as on POSIX where the fault is the same), else the
// system's own text with the code.
SystemError ErrorFromCode(DWORD code);

// ErrorFromCode(GetLastError()).
SystemError LastError();

// Closes a handle when it goes.
class Handle final {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) noexcept
        : m_handle(handle)
    {
    }
    ~Handle() { reset(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    HANDLE get() const noexcept { return m_handle; }
    bool valid() const noexcept { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE release() noexcept
    {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE) noexcept
    {
        if (valid())
            ::CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

} // namespace quorvex::platform::win32
