// Quorvex for Windows: starts the one window and hands it the system's dialogs.

#include "win32/frmstep1.h"
#include "win32/win32dialogs.h"

#include <commctrl.h>
#include <objbase.h>
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    // The program takes no arguments: the command line is left unread.
    ::InitCommonControls();
    // The folder picker is a shell dialog and needs COM on this thread.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    int exitCode = 1;
    {
        quorvex::win32::SystemDialogs dialogs;
        quorvex::win32::frmStep1 window(dialogs);
        if (window.create(instance)) {
            dialogs.setOwner(window.hwnd());
            window.show(showCommand);
            exitCode = window.runMessageLoop();
        }
    }
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return exitCode;
}
