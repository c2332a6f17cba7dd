// The Win32 side of the command-line entry point and console. Built with -municode:
// the C runtime hands wmain the UTF-16 command line, never one in the ANSI code page
// (which would lose every character outside it).
#include "platform/commandline.h"

#include "platform/utf16.h"
#include "platform/win32support.h"

#include <algorithm>
#include <string>

#include <windows.h>

namespace quorvex::platform {

namespace {

HANDLE handleOf(StandardStream stream) noexcept
{
    return ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// A console answers GetConsoleMode; a file, a pipe or NUL does not.
bool isConsole(HANDLE handle) noexcept
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

void writeBytes(HANDLE handle, std::string_view bytes) noexcept
{
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0)
            return;
        bytes.remove_prefix(written);
    }
}

} // namespace

bool IsTerminal(StandardStream stream) noexcept
{
    return isConsole(handleOf(stream));
}

void WriteText(StandardStream stream, std::string_view text) noexcept
{
    const HANDLE handle = handleOf(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return;
    if (isConsole(handle)) {
        try {
            const std::wstring wide = win32::WideOf(text);
            const wchar_t *data = wide.data();
            std::size_t left = wide.size();
            while (left > 0) {
                DWORD written = 0;
                const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 8192));
                if (!::WriteConsoleW(handle, data, chunk, &written, nullptr) || written == 0)
                    return;
                data += written;
                left -= written;
            }
            return;
        } catch (...) {
            // Not UTF-8 (a path can hold anything on another system's disk): the
            // bytes as they are, as a file would get them.
        }
    }
    // Redirected: UTF-8, with the line ends Windows programs expect.
    std::string withCrLf;
    withCrLf.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            withCrLf += '\r';
        withCrLf += text[i];
    }
    writeBytes(handle, withCrLf);
}

} // namespace quorvex::platform

int wmain(int argc, wchar_t **argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(quorvex::platform::win32::Utf8Of(argv[i]));
    }
    return quorvex::platform::ProgramMain(std::move(arguments));
}
