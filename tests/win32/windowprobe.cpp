// quorvex-windowprobe [--end-session] PROGRAM: starts PROGRAM, waits (up to 20 s)
// for its window titled "Quorvex", closes it as the close box does (or, with
// --end-session, tells it that the session is ending, as logging off does) and
// waits for the process to end. Exit status: the program's own, or 100 when no
// window came, 101 when the program did not end after its window closed, 102 when
// it could not be started, 103 when it refused to let the session end. Prints the
// window's client size.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
    DWORD process;
    HWND found;
};

BOOL CALLBACK findWindow(HWND window, LPARAM parameter)
{
    auto &search = *reinterpret_cast<Search *>(parameter);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    wchar_t title[16] = {};
    ::GetWindowTextW(window, title, 16);
    if (process == search.process && lstrcmpW(title, L"Quorvex") == 0 && ::IsWindowVisible(window)) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const bool endSession = argc == 3 && std::wstring(argv[1]) == L"--end-session";
    if (argc != 2 && !endSession) {
        std::fputs("usage: quorvex-windowprobe [--end-session] PROGRAM\n", stderr);
        return 2;
    }
    const wchar_t *program = argv[argc - 1];
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        std::fprintf(stderr, "cannot start the program (error %lu)\n", ::GetLastError());
        return 102;
    }
    Search search{process.dwProcessId, nullptr};
    for (int i = 0; i < 200 && !search.found; ++i) {
        ::EnumWindows(&findWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.found)
            ::Sleep(100);
    }
    if (!search.found) {
        std::fputs("no window titled Quorvex\n", stderr);
        ::TerminateProcess(process.hProcess, 1);
        return 100;
    }
    RECT client{};
    ::GetClientRect(search.found, &client);
    std::printf("window %ldx%ld\n", client.right, client.bottom);
    if (endSession) {
        DWORD_PTR allowed = 0;
        if (!::SendMessageTimeoutW(search.found, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &allowed)
            || !allowed) {
            ::TerminateProcess(process.hProcess, 1);
            return 103;
        }
        ::SendMessageTimeoutW(search.found, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, nullptr);
    } else {
        ::PostMessageW(search.found, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    if (::WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
        std::fputs("the program did not end after its window closed\n", stderr);
        ::TerminateProcess(process.hProcess, 1);
        return 101;
    }
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    std::printf("exit %lu\n", code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
