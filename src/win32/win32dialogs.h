#pragma once

#include "platform/win32support.h"

#include "commands/windowdialogs.h"

#include <string>
#include <vector>

#include <windows.h>

namespace quorvex::win32 {

// The system's own dialogs, owned by the main window: GetOpenFileNameW,
// SHBrowseForFolderW, MessageBoxW and a task dialog; the help manual through the
// shell. Text is UTF-8 here and UTF-16 at the calls.
class SystemDialogs final : public WindowDialogs {
public:
    // Characters the open-file dialog may write: room for a selection of thousands
    // of files, so that the result size limit of the request is applied to what the
    // user chose (and the number of files that fit can be told), not by the dialog.
    static constexpr DWORD kOpenFileBuffer = 32768;

    // The task dialog's button identifiers.
    static constexpr int kSkipButton = 1001;
    static constexpr int kSkipAllButton = 1002;
    static constexpr int kStopButton = 1003;

    // The window the dialogs are owned by.
    void setOwner(HWND owner) noexcept { m_owner = owner; }

    OpenFileResult chooseOpenFiles(const OpenFileRequest &request) override;
    std::string chooseFolder(const std::string &title) override;
    MessageAnswer message(const std::string &text, int style, const std::string &title) override;
    // A task dialog with the buttons of SkipQuestion (common controls version 6);
    // where there is none, a Yes/No/Cancel box that says which is which.
    SkipAnswer askToSkip(const SkipQuestion &question) override;
    void openHelpManual() override;
    // Each open dialog of this thread gets the command that answers it as Escape
    // would: No or OK for a message box, Stop for the failure question, Cancel for
    // the file and folder dialogs.
    void dismissOpenDialogs() override;

private:
    // The answers that dismiss the dialogs open now, innermost last.
    class OpenDialog;
    std::vector<int> m_dismissCommands;
    HWND m_owner = nullptr;
};

// The full paths an open-file dialog's wide result names, in its order: buffer holds
// one full path, or a folder followed by names, each ended by NUL, with a final NUL;
// nameOffset is where the (first) name starts, as OPENFILENAMEW's nFileOffset.
std::vector<std::string> OpenFileDialogPaths(const wchar_t *buffer, std::size_t size, std::size_t nameOffset);

// UTF-16 for a Windows call, and back: the platform layer's one pair. Text that is
// not UTF-8 is refused (platform::SystemError); the wide text of the system always
// converts.
using platform::win32::Utf8Of;
using platform::win32::WideOf;

} // namespace quorvex::win32
