#include "platform/win32support.h"

#include "platform/utf16.h"

#include <string_view>

namespace quorvex::platform::win32 {

std::wstring WideOf(std::string_view utf8)
{
    return WideOf(Utf8ToUtf16(utf8));
}

std::string Utf8Of(std::wstring_view wide)
{
    return Utf16ToUtf8(Utf16Of(wide));
}

namespace {

// Not in every SDK's headers.
constexpr DWORD kErrorDiskQuotaExceeded = 1295;

struct KnownError {
    DWORD code;
    SystemError::Kind kind;
    const char *text;
};

// English like every other text of the program, and the words of the POSIX side
// where the fault is the same, so that a failure reads alike on both systems.
constexpr KnownError kKnownErrors[] = {
    {ERROR_FILE_NOT_FOUND, SystemError::Kind::NotFound, "No such file or directory"},
    {ERROR_PATH_NOT_FOUND, SystemError::Kind::NotFound, "No such file or directory"},
    {ERROR_BAD_NETPATH, SystemError::Kind::NotFound, "The network path was not found"},
    {ERROR_BAD_NET_NAME, SystemError::Kind::NotFound, "The network name was not found"},
    {ERROR_INVALID_DRIVE, SystemError::Kind::NotFound, "No such drive"},
    {ERROR_ACCESS_DENIED, SystemError::Kind::AccessDenied, "Permission denied"},
    {ERROR_WRITE_PROTECT, SystemError::Kind::AccessDenied, "The disk is write-protected"},
    {ERROR_SHARING_VIOLATION, SystemError::Kind::Other, "The file is in use by another program"},
    {ERROR_LOCK_VIOLATION, SystemError::Kind::Other, "Part of the file is locked by another program"},
    {ERROR_DISK_FULL, SystemError::Kind::NoSpace, "No space left on device"},
    {ERROR_HANDLE_DISK_FULL, SystemError::Kind::NoSpace, "No space left on device"},
    {kErrorDiskQuotaExceeded, SystemError::Kind::NoSpace, "Disk quota exceeded"},
    {ERROR_FILE_TOO_LARGE, SystemError::Kind::TooLarge, "File too large"},
    {ERROR_NOT_ENOUGH_MEMORY, SystemError::Kind::TooLarge, "Not enough memory"},
    {ERROR_OUTOFMEMORY, SystemError::Kind::TooLarge, "Not enough memory"},
    {ERROR_INVALID_NAME, SystemError::Kind::Other, "The name is not valid on Windows"},
    {ERROR_FILENAME_EXCED_RANGE, SystemError::Kind::Other, "File name too long"},
    {ERROR_DIRECTORY, SystemError::Kind::Other, "Not a directory"},
    {ERROR_ALREADY_EXISTS, SystemError::Kind::Other, "File exists"},
    {ERROR_FILE_EXISTS, SystemError::Kind::Other, "File exists"},
    {ERROR_NOT_READY, SystemError::Kind::Other, "The drive is not ready"},
    {ERROR_CRC, SystemError::Kind::Other, "Input/output error"},
    {ERROR_IO_DEVICE, SystemError::Kind::Other, "Input/output error"},
    {ERROR_NETNAME_DELETED, SystemError::Kind::Other, "The network connection was lost"},
    {ERROR_NOT_SUPPORTED, SystemError::Kind::Other, "Operation not supported"},
    {ERROR_CANT_ACCESS_FILE, SystemError::Kind::AccessDenied, "The file cannot be accessed"},
};

std::string systemText(DWORD code)
{
    wchar_t buffer[512];
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                    buffer, sizeof buffer / sizeof buffer[0], nullptr);
    while (length > 0
           && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' '
               || buffer[length - 1] == L'.'))
        --length;
    std::string text = length > 0 ? Utf8Of(std::wstring_view(buffer, length)) : "System error";
    return text + " (error " + std::to_string(code) + ")";
}

// The text a Win32 call writes into a buffer it is given: `call(buffer, size)`
// answers the length written, or the size needed when the buffer is too small, or 0
// for a failure.
template <typename Call>
std::u16string textOfCall(Call call)
{
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = call(text.data(), static_cast<DWORD>(text.size()));
        if (length == 0)
            throw LastError();
        if (length < text.size()) {
            text.resize(length);
            return Utf16Of(text);
        }
        text.resize(length);
    }
}

// The current folder the system keeps for the process.
std::u16string processFolder()
{
    return textOfCall([](wchar_t *buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); });
}

// The current folder the system keeps for a drive. Only "C:" goes through the
// system's path parsing, never a name of the user's.
std::u16string driveFolder(char16_t drive)
{
    const wchar_t given[] = {static_cast<wchar_t>(drive), L':', L'\0'};
    return textOfCall(
        [&given](wchar_t *buffer, DWORD size) { return ::GetFullPathNameW(given, size, buffer, nullptr); });
}

} // namespace

std::wstring WidePath(const std::string &path)
{
    if (path.empty())
        throw SystemError(SystemError::Kind::NotFound, "The path is empty");
    const std::u16string utf16 = Utf8ToUtf16(path);
    if (utf16.find(u'\0') != std::u16string::npos)
        throw SystemError(SystemError::Kind::Other, "The name is not valid on Windows");
    static const CurrentFolders kCurrentFolders{processFolder, driveFolder};
    return WideOf(ExtendedPathForm(utf16, kCurrentFolders));
}

SystemError ErrorFromCode(DWORD code)
{
    for (const KnownError &known : kKnownErrors) {
        if (known.code == code)
            return SystemError(known.kind, known.text);
    }
    return SystemError(SystemError::Kind::Other, systemText(code));
}

SystemError LastError()
{
    return ErrorFromCode(::GetLastError());
}

} // namespace quorvex::platform::win32
