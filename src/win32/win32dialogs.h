#pragma once

#include "commands/windowport.h"

#include <string>
#include <vector>

#include <windows.h>

namespace quorvex::win32 {

// The modal dialogs the Windows window shows. The real ones are the system's own
// (SystemDialogs); tests script theirs. Text is UTF-8 here and UTF-16 at the calls.
class Win32Dialogs {
public:
    virtual ~Win32Dialogs() = default;

    // The open-file dialog, owned by owner, with the request's filter, flags and
    // result size limit; the result in the form the file command reads.
    virtual OpenFileResult chooseOpenFiles(HWND owner, const OpenFileRequest &request) = 0;

    // The folder picker, owned by owner, titled title: file-system folders only. The
    // chosen folder's path, or "" for cancel or any failure.
    virtual std::string chooseFolder(HWND owner, const std::string &title) = 0;

    // A message box owned by owner; style as MessageStyle combines it.
    virtual MessageAnswer message(HWND owner, const std::string &text, int style, const std::string &title) = 0;

    // The report of a message that could not be converted, owned by owner, answered
    // with skip, skip all or stop (Escape and the close box stop).
    virtual SkipAnswer askToSkip(HWND owner, const std::string &text, const std::string &title) = 0;
};

// GetOpenFileNameW, SHBrowseForFolderW and MessageBoxW.
class SystemDialogs final : public Win32Dialogs {
public:
    // Characters the open-file dialog may write: room for a selection of thousands
    // of files, so that the result size limit of the request is applied to what the
    // user chose (and the number of files that fit can be told), not by the dialog.
    static constexpr DWORD kOpenFileBuffer = 32768;

    OpenFileResult chooseOpenFiles(HWND owner, const OpenFileRequest &request) override;
    std::string chooseFolder(HWND owner, const std::string &title) override;
    MessageAnswer message(HWND owner, const std::string &text, int style, const std::string &title) override;
    // A task dialog with the buttons "Skip", "Skip All" and "Stop" (common controls
    // version 6); where there is none, a Yes/No/Cancel box that says which is which.
    SkipAnswer askToSkip(HWND owner, const std::string &text, const std::string &title) override;

    // The task dialog's button identifiers.
    static constexpr int kSkipButton = 1001;
    static constexpr int kSkipAllButton = 1002;
    static constexpr int kStopButton = 1003;
};

// The full paths an open-file dialog's wide result names, in its order: buffer holds
// one full path, or a folder followed by names, each ended by NUL, with a final NUL;
// nameOffset is where the (first) name starts, as OPENFILENAMEW's nFileOffset.
std::vector<std::string> OpenFileDialogPaths(const wchar_t *buffer, std::size_t size, std::size_t nameOffset);

// UTF-16 for a Windows call, and back. Text that is not UTF-8 is refused
// (platform::SystemError); the wide text of the system always converts.
std::wstring Wide(const std::string &text);
std::string Narrow(const std::wstring &text);

} // namespace quorvex::win32
