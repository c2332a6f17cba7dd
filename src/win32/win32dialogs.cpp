/*
 * Wraps the system's file, folder, message and task dialogs behind WindowDialogs, converting UTF-8
 * to UTF-16 at each call. Every dialog call first constructs an OpenDialog, which pushes the
 * command that would dismiss that dialog onto m_dismissCommands and pops it when the call returns.
 * dismissOpenDialogs reads the innermost entry and posts it to the thread's visible dialogs.
 * OpenFileDialogPaths turns the open-file dialog's raw buffer into full paths.
 */
#include "win32/win32dialogs.h"

#include "commands/openfileresult.h"
#include "win32/shellopen.h"
#include "platform/utf16.h"

#include <cderr.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <stdexcept>
#include <vector>

namespace quorvex::win32 {

std::vector<std::string> OpenFileDialogPaths(const wchar_t *buffer, std::size_t size, std::size_t nameOffset)
{
    std::vector<std::string> paths;
    if (size == 0 || buffer[0] == L'\0')
        return paths;
    // One file: the buffer holds its full path, ended by NUL.
    if (nameOffset == 0 || nameOffset > size || buffer[nameOffset - 1] != L'\0') {
        std::size_t end = 0;
        while (end < size && buffer[end] != L'\0')
            ++end;
        paths.push_back(Utf8Of(std::wstring(buffer, end)));
        return paths;
    }
    // Several files: the folder, then each name, every piece ended by NUL, and an
    // empty piece at the end.
    std::wstring folder(buffer);
    // A drive root such as "C:\" already ends in a backslash and gets no second one.
    if (folder.empty() || folder.back() != L'\\')
        folder += L'\\';
    std::size_t at = nameOffset;
    while (at < size && buffer[at] != L'\0') {
        std::size_t end = at;
        while (end < size && buffer[end] != L'\0')
            ++end;
        paths.push_back(Utf8Of(folder + std::wstring(buffer + at, end - at)));
        // Steps past the NUL; the empty piece at the end stops the loop.
        at = end + 1;
    }
    return paths;
}

// Notes, while a dialog is open, the command that dismisses it.
class SystemDialogs::OpenDialog final {
public:
    // Push on construction and pop on destruction keep the stack matched even when the dialog call
    // throws, and nested dialogs leave the innermost last.
    OpenDialog(SystemDialogs &dialogs, int dismissCommand)
        : m_dialogs(dialogs)
    {
        m_dialogs.m_dismissCommands.push_back(dismissCommand);
    }
    ~OpenDialog() { m_dialogs.m_dismissCommands.pop_back(); }
    OpenDialog(const OpenDialog &) = delete;
    OpenDialog &operator=(const OpenDialog &) = delete;

private:
    SystemDialogs &m_dialogs;
};

OpenFileResult SystemDialogs::chooseOpenFiles(const OpenFileRequest &request)
{
    // "Description|pattern" becomes "Description\0pattern\0\0".
    std::wstring filter = WideOf(request.filter);
    for (wchar_t &c : filter) {
        if (c == L'|')
            c = L'\0';
    }
    // One NUL ends the last pattern and one ends the list.
    filter.push_back(L'\0');
    filter.push_back(L'\0');

    std::vector<wchar_t> buffer(kOpenFileBuffer, L'\0');
    const std::wstring preset = WideOf(request.fileName);
    // At most size − 1 characters are copied into the zeroed buffer, so the preset name stays
    // NUL-ended.
    preset.copy(buffer.data(), std::min<std::size_t>(preset.size(), buffer.size() - 1));

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = m_owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.Flags = request.flags;
    const OpenDialog open(*this, IDCANCEL);
    if (!::GetOpenFileNameW(&dialog)) {
        const DWORD error = ::CommDlgExtendedError();
        // A failure with no extended error is the user cancelling.
        if (error == 0)
            return {}; // cancelled
        if (error == FNERR_BUFFERTOOSMALL) {
            // Even the large buffer did not hold the selection: the dialog tells only
            // the length it needed, not the names, so the one count that is sure to
            // fit is told.
            OpenFileResult overflow;
            overflow.overflow = true;
            overflow.fittingFiles = 1;
            return overflow;
        }
        throw std::runtime_error("The open-file dialog failed (error " + std::to_string(error) + ").");
    }
    return BuildOpenFileResult(OpenFileDialogPaths(buffer.data(), buffer.size(), dialog.nFileOffset),
                               request.maxFileSize);
}

namespace {

// SHGetPathFromIDListEx gives paths of any length (Windows Vista and later); the
// older call stops at MAX_PATH.
using PathFromIdListEx = BOOL(WINAPI *)(PCIDLIST_ABSOLUTE, PWSTR, DWORD, int);

std::wstring pathOfItem(PCIDLIST_ABSOLUTE item)
{
    // Found at run time: shell32 must already be loaded and export the long form, else the
    // MAX_PATH call is used.
    if (const HMODULE shell = ::GetModuleHandleW(L"shell32.dll")) {
        const auto longForm = reinterpret_cast<PathFromIdListEx>(
            reinterpret_cast<void *>(::GetProcAddress(shell, "SHGetPathFromIDListEx")));
        if (longForm) {
            std::vector<wchar_t> buffer(32768, L'\0');
            if (longForm(item, buffer.data(), static_cast<DWORD>(buffer.size()), 0))
                return buffer.data();
        }
    }
    wchar_t buffer[MAX_PATH + 1] = {};
    if (::SHGetPathFromIDListW(item, buffer))
        return buffer;
    return {};
}

} // namespace

std::string SystemDialogs::chooseFolder(const std::string &title)
{
    // Any exception, such as a title that is not UTF-8, returns "" as a cancel does.
    try {
        const std::wstring wideTitle = WideOf(title);
        BROWSEINFOW request{};
        request.hwndOwner = m_owner;
        request.lpszTitle = wideTitle.c_str();
        request.ulFlags = BIF_RETURNONLYFSDIRS;
        const OpenDialog open(*this, IDCANCEL);
        PIDLIST_ABSOLUTE item = ::SHBrowseForFolderW(&request);
        if (!item)
            return {};
        // The path is copied out before the item list is freed with the COM allocator.
        const std::wstring path = pathOfItem(item);
        ::CoTaskMemFree(item);
        return Utf8Of(path);
    } catch (const std::exception &) {
        return {};
    }
}

MessageAnswer SystemDialogs::message(const std::string &text, int style, const std::string &title)
{
    // The styles are the system's own values: MB_YESNO 4, MB_ICONQUESTION 32,
    // MB_ICONEXCLAMATION 48; Yes is the default button.
    const bool yesNo = MessageStyle::buttonsOf(style) == MessageStyle::kYesNo;
    // A Yes/No box is dismissed as No, any other as OK.
    const OpenDialog open(*this, yesNo ? IDNO : IDOK);
    const int answer = ::MessageBoxW(m_owner, WideOf(text).c_str(), WideOf(title).c_str(), static_cast<UINT>(style));
    switch (answer) {
    case IDYES: return MessageAnswer::Yes;
    case IDNO: return MessageAnswer::No;
    // Any other result, such as a closed box, counts as No for Yes/No and as OK otherwise.
    default: return MessageStyle::buttonsOf(style) == MessageStyle::kYesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }
}

SkipAnswer SystemDialogs::askToSkip(const SkipQuestion &question)
{
    std::wstring content = WideOf(question.text);
    const std::wstring caption = WideOf(question.title);
    // Indexed by the numeric value of SkipAnswer, so its order must follow that enum's order.
    const int buttonOf[] = {kSkipButton, kSkipAllButton, kStopButton}; // by SkipAnswer
    // TaskDialogIndirect exists in version 6 of the common controls only, which the
    // manifest asks for; it is looked up so that the program starts without it too.
    using TaskDialogCall = HRESULT(WINAPI *)(const TASKDIALOGCONFIG *, int *, int *, BOOL *);
    const HMODULE controls = ::GetModuleHandleW(L"comctl32.dll");
    const auto taskDialog = controls
        ? reinterpret_cast<TaskDialogCall>(reinterpret_cast<void *>(::GetProcAddress(controls, "TaskDialogIndirect")))
        : nullptr;
    // When the lookup fails or the call does not succeed, control falls through to the message box
    // below.
    if (taskDialog) {
        const std::wstring skip = WideOf(SkipQuestion::kSkipCaption), skipAll = WideOf(SkipQuestion::kSkipAllCaption),
                           stop = WideOf(SkipQuestion::kStopCaption);
        const TASKDIALOG_BUTTON buttons[] = {
            {kSkipButton, skip.c_str()}, {kSkipAllButton, skipAll.c_str()}, {kStopButton, stop.c_str()}};
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof config;
        config.hwndParent = m_owner;
        config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_SIZE_TO_CONTENT;
        config.pszWindowTitle = caption.c_str();
        config.pszMainIcon = TD_WARNING_ICON;
        config.pszContent = content.c_str();
        config.cButtons = 3;
        config.pButtons = buttons;
        config.nDefaultButton = buttonOf[static_cast<int>(SkipQuestion::kDefaultAnswer)];
        int pressed = 0;
        // Scoped to this block, so the entry is popped before the fallback box pushes its own.
        const OpenDialog open(*this, kStopButton);
        if (SUCCEEDED(taskDialog(&config, &pressed, nullptr, nullptr))) {
            switch (pressed) {
            case kSkipButton: return SkipAnswer::Skip;
            case kSkipAllButton: return SkipAnswer::SkipAll;
            // Escape, allowed by TDF_ALLOW_DIALOG_CANCELLATION, ends here as Stop.
            default: return SkipAnswer::Stop;
            }
        }
    }
    // The fallback maps Yes to Skip, No to SkipAll and Cancel to Stop; the third button, Cancel,
    // is the default.
    content += L"\r\n\r\nYes: skip this message. No: skip every message that fails this way. Cancel: stop.";
    const OpenDialog open(*this, IDCANCEL);
    switch (
        ::MessageBoxW(m_owner, content.c_str(), caption.c_str(), MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON3)) {
    case IDYES: return SkipAnswer::Skip;
    case IDNO: return SkipAnswer::SkipAll;
    default: return SkipAnswer::Stop;
    }
}

void SystemDialogs::openHelpManual()
{
    ShellOpen(helpManualPath());
}

namespace {

// Only visible windows of the standard dialog class "#32770" are answered; a longer class name is
// cut to 15 characters and fails the comparison. The task dialog is clicked through
// TDM_CLICK_BUTTON, the others through a button's WM_COMMAND; TRUE keeps the enumeration going.
BOOL CALLBACK dismissDialog(HWND window, LPARAM command)
{
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    if (lstrcmpW(name, L"#32770") != 0 || !::IsWindowVisible(window))
        return TRUE;
    const int id = static_cast<int>(command);
    if (id == SystemDialogs::kStopButton)
        ::PostMessageW(window, TDM_CLICK_BUTTON, static_cast<WPARAM>(id), 0);
    else
        ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    return TRUE;
}

} // namespace

void SystemDialogs::dismissOpenDialogs()
{
    // Only the innermost command is used, and it is posted to every visible dialog of the thread,
    // so it takes effect once each dialog's loop runs.
    if (m_dismissCommands.empty())
        return;
    ::EnumThreadWindows(::GetCurrentThreadId(), &dismissDialog, static_cast<LPARAM>(m_dismissCommands.back()));
}

} // namespace quorvex::win32
