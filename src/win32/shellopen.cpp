/*
 * Opens targets through the shell, or through a test executor when one is set, and finds the
 * running program's folder and the help manual beside it. Wide conversion failures and missing
 * files end in silence or an empty string, never an error.
 */
#include "win32/shellopen.h"

#include "win32/win32dialogs.h"

#include <shellapi.h>
#include <windows.h>

#include <exception>
#include <vector>

namespace quorvex::win32 {

namespace {

// A function-local static, built on first use; while it holds no function, ShellOpen calls the
// shell itself.
ShellExecutor &executor()
{
    static ShellExecutor current;
    return current;
}

} // namespace

void setShellExecutor(ShellExecutor replacement)
{
    executor() = std::move(replacement);
}

void ShellOpen(const std::string &target)
{
    if (target.empty())
        return;
    std::wstring file;
    // WideOf refuses text that is not UTF-8; such a target is dropped without any call.
    try {
        file = WideOf(target);
    } catch (const std::exception &) {
        return;
    }
    if (executor()) {
        executor()(L"open", file, SW_SHOWNORMAL);
        return;
    }
    // The result is not looked at: a missing browser or association stays silent.
    ::ShellExecuteW(nullptr, L"open", file.c_str(), L"", L"", SW_SHOWNORMAL);
}

std::string programFolder()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    // A truncated path comes back with a length equal to the buffer size, so the buffer doubles
    // (260, 520, 1040, …) until the length is smaller.
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            const auto slash = path.find_last_of(L"\\/");
            return Utf8Of(slash == std::wstring::npos ? std::wstring() : path.substr(0, slash));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string helpManualPath()
{
    const std::string folder = programFolder();
    if (folder.empty())
        return {};
    const std::string manual = folder + "\\help\\index.html";
    const DWORD attributes = ::GetFileAttributesW(WideOf(manual).c_str());
    // A directory of that name counts as no manual.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    return manual;
}

} // namespace quorvex::win32
