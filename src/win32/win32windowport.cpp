#include "win32/win32windowport.h"

#include "win32/frmstep1.h"
#include "win32/win32dialogs.h"

#include <commctrl.h>
#include <windows.h>

#include <cmath>
#include <exception>

namespace quorvex::win32 {

namespace {

void setText(HWND control, const std::string &text)
{
    try {
        ::SetWindowTextW(control, Wide(text).c_str());
    } catch (const std::exception &) {
        // Text that is not UTF-8 cannot come from the commands; leave the label be.
    }
}

} // namespace

Win32WindowPort::Win32WindowPort(frmStep1 &window, Win32Dialogs &dialogs)
    : m_window(window)
    , m_dialogs(dialogs)
{
}

void Win32WindowPort::setCountLabel(const std::string &text)
{
    m_countLabel = text;
}

OpenFileResult Win32WindowPort::showOpenFileDialog(const OpenFileRequest &request)
{
    flush();
    return m_dialogs.chooseOpenFiles(m_window.hwnd(), request);
}

std::string Win32WindowPort::BrowseForFolder(const std::string &title)
{
    flush();
    return m_dialogs.chooseFolder(m_window.hwnd(), title);
}

MessageAnswer Win32WindowPort::showMessage(const std::string &text, int style, const std::string &title)
{
    flush();
    return m_dialogs.message(m_window.hwnd(), text, style, title);
}

SkipAnswer Win32WindowPort::askToSkip(const std::string &text, const std::string &title)
{
    flush();
    return m_dialogs.askToSkip(m_window.hwnd(), text, title);
}

void Win32WindowPort::setBusyPointer(bool busy)
{
    m_busyPointer = busy;
    // The window keeps this pointer over itself while busy (WM_SETCURSOR); set it now
    // too, since the folder walk handles no messages.
    ::SetCursor(::LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void Win32WindowPort::setConvertEnabled(bool enabled)
{
    ::EnableWindow(m_window.CmdConvert2PDF, enabled);
}

void Win32WindowPort::setListCommandsEnabled(bool enabled)
{
    const HWND buttons[] = {m_window.cmdAdd, m_window.CmdAddFolder, m_window.cmdClear1};
    if (!enabled) {
        // A disabled button keeps no keyboard focus: the keys would go nowhere. The
        // focus waits on the window and comes back to the button afterwards.
        const HWND focus = ::GetFocus();
        for (const HWND button : buttons) {
            if (focus == button) {
                m_focusWhileDisabled = button;
                ::SetFocus(m_window.hwnd());
            }
        }
    }
    for (const HWND button : buttons)
        ::EnableWindow(button, enabled);
    if (enabled && m_focusWhileDisabled) {
        const HWND focus = ::GetFocus();
        if (focus == m_window.hwnd() || focus == nullptr)
            ::SetFocus(static_cast<HWND>(m_focusWhileDisabled));
        m_focusWhileDisabled = nullptr;
    }
}

void Win32WindowPort::setProgressRange(float minimum, float maximum)
{
    ::SendMessageW(m_window.ProgressBar1, PBM_SETRANGE32, static_cast<WPARAM>(std::lround(minimum)),
                   static_cast<LPARAM>(std::lround(maximum)));
}

void Win32WindowPort::setProgressValue(float value)
{
    m_progressValue = value;
}

void Win32WindowPort::setProgressCaption(const std::string &text)
{
    m_progressCaption = text;
}

void Win32WindowPort::yield()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastEvents < kYieldInterval)
        return;
    flush();
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Someone asked the program to end: leave the request for the main loop
            // and stop the command under way.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            m_window.commandState().requestStop();
            break;
        }
        m_window.dispatch(message);
    }
    m_lastEvents = std::chrono::steady_clock::now();
}

void Win32WindowPort::flush()
{
    if (m_window.closed())
        return;
    m_window.showList();
    if (m_countLabel) {
        setText(m_window.lblCount1, *m_countLabel);
        m_countLabel.reset();
    }
    if (m_progressValue) {
        ::SendMessageW(m_window.ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(std::lround(*m_progressValue)), 0);
        m_progressValue.reset();
    }
    if (m_progressCaption) {
        setText(m_window.LblProgessCurrent, *m_progressCaption);
        m_progressCaption.reset();
    }
}

} // namespace quorvex::win32
