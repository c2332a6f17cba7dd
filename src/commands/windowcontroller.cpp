/*
 * Connects the window view and its dialogs to the commands: it is the WindowPort that
 * CommandState, ListCommands and ConversionRun talk to, and it routes button presses, Enter and
 * drops into them. Label text and progress set by commands are held and reach the view only at
 * flush, which runs before every dialog, after each command and at throttled yields. runAsCommand
 * counts nested commands, turns escaped exceptions into a message box, and defers the window's
 * close until the outermost command has unwound. Drops are accepted only when no command runs and
 * no stop is pending.
 */
#include "commands/windowcontroller.h"

#include <cmath>
#include <exception>

namespace quorvex {

WindowController::WindowController(WindowView &view, WindowDialogs &dialogs)
    : m_view(view)
    , m_dialogs(dialogs)
    , m_state(*this, m_list)
    , m_listCommands(m_state)
    , m_run(m_state)
    , m_clock([] { return std::chrono::steady_clock::now(); })
{
    // The enabled flags start as the control table gives them, so enabled() answers before the
    // view is ever told.
    for (const ControlSpec &control : WindowControls())
        m_enabled[index(control.id)] = control.enabledAtStart;
}

WindowController::~WindowController() = default;

void WindowController::press(ControlId button)
{
    // A press is ignored once unloading has begun, or when the control is disabled or is not a
    // button.
    if (m_unloading || !enabled(button) || Control(button).kind != ControlKind::Button)
        return;
    // A button disabled while its command yields loses the focus to the next control;
    // it gets it back when the command ends.
    if (runAsCommand([&] { runCommand(button); }) && enabled(button))
        m_view.focusControl(button);
}

bool WindowController::canAcceptDrop() const noexcept
{
    // Depth is checked as well as busy, because commands such as Clear and Exit ask their
    // questions without setting busy.
    return !m_unloading && !m_state.stopRequested() && m_commandDepth == 0 && !m_state.busy();
}

bool WindowController::filesDropped(const std::vector<std::string> &paths)
{
    if (!canAcceptDrop())
        return false;
    runAsCommand([&] { m_listCommands.FilesDropped(paths); });
    return true;
}

bool WindowController::runAsCommand(const std::function<void()> &command)
{
    ++m_commandDepth;
    showDropState();
    // No exception may cross into the skin's event loop: what a command did not
    // handle itself is shown, and the window goes on.
    try {
        command();
    } catch (const std::exception &error) {
        if (!m_state.stopRequested())
            showMessage(error.what(), MessageStyle::kExclamation, kApplicationTitle);
    }
    --m_commandDepth;
    // After a stop the result is false, so press gives no focus back to a window that is being
    // closed.
    if (m_state.stopRequested()) {
        // A close asked for inside the command's yields ends the window now that the
        // command has unwound.
        if (m_closePending && m_commandDepth == 0) {
            m_closePending = false;
            closeNow();
        }
        return false;
    }
    showDropState();
    flush();
    return true;
}

void WindowController::showDropState()
{
    const bool accept = canAcceptDrop();
    // Only a change reaches the view, and nothing is sent once the window is closed.
    if (accept == m_dropsShown || m_closed)
        return;
    m_dropsShown = accept;
    m_view.acceptDrops(accept);
}

void WindowController::runCommand(ControlId button)
{
    switch (button) {
    case ControlId::cmdAdd: m_listCommands.cmdAdd_Click(); break;
    case ControlId::CmdAddFolder: m_listCommands.CmdAddFolder_Click(); break;
    case ControlId::cmdClear1: m_listCommands.cmdClear1_Click(); break;
    case ControlId::CmdConvert2PDF: m_run.CmdConvert2PDF_Click(); break;
    case ControlId::cmdEnd: cmdEnd_Click(); break;
    case ControlId::CmdHelp: CmdHelp_Click(); break;
    default: break;
    }
}

bool WindowController::enterPressed(std::optional<ControlId> focused, bool autoRepeat)
{
    if (!focused || Control(*focused).kind != ControlKind::Button)
        return false;
    // A held Enter key still counts as handled, but only its first press runs the command.
    if (!autoRepeat)
        press(*focused);
    return true;
}

void WindowController::rowPicked(int row)
{
    if (row >= 0 && row < m_list.rowCount())
        m_list.setCurrentRow(row);
}

void WindowController::cmdEnd_Click()
{
    const MessageAnswer answer = showMessage(kExitQuestion, MessageStyle::kYesNo | MessageStyle::kQuestion,
                                             kApplicationTitle);
    // A close that came while the question was open has already unloaded the window, so Yes does
    // nothing more.
    if (answer == MessageAnswer::Yes && !m_state.stopRequested())
        Form_Unload();
}

void WindowController::CmdHelp_Click()
{
    m_dialogs.openHelpManual();
}

void WindowController::Form_Unload()
{
    if (m_unloading)
        return;
    m_unloading = true;
    m_state.requestStop();
    showDropState();
    m_view.hideWindow();
    // Inside a command the close waits for runAsCommand to unwind to depth zero.
    if (m_commandDepth > 0)
        m_closePending = true;
    else
        closeNow();
}

void WindowController::endSession()
{
    Form_Unload();
    // Each dismissed dialog answers as with Escape (No, OK, Stop, cancel); the command
    // that opened it then finds the stop.
    m_dialogs.dismissOpenDialogs();
}

void WindowController::closeNow()
{
    if (m_closed)
        return;
    m_closed = true;
    m_view.closeWindow();
}

void WindowController::enable(ControlId control, bool enabled)
{
    m_enabled[index(control)] = enabled;
    // The flag is kept even after the close, so enabled() still reports it.
    if (!m_closed)
        m_view.enable(control, enabled);
}

void WindowController::flush()
{
    if (m_closed)
        return;
    m_view.showList();
    for (const ControlSpec &control : WindowControls()) {
        std::optional<std::string> &text = m_heldText[index(control.id)];
        if (text) {
            m_view.showText(control.id, *text);
            text.reset();
        }
    }
    if (m_heldProgress || m_progressRangeChanged) {
        // When only the range changed, the bar is drawn at its minimum.
        m_view.showProgress(m_progressMinimum, m_progressMaximum, m_heldProgress.value_or(m_progressMinimum));
        m_heldProgress.reset();
        m_progressRangeChanged = false;
    }
}

// --- WindowPort -----------------------------------------------------------------

void WindowController::setCountLabel(const std::string &text)
{
    m_heldText[index(ControlId::lblCount1)] = text;
}

OpenFileResult WindowController::showOpenFileDialog(const OpenFileRequest &request)
{
    // Held text and progress are shown first, so the window behind the dialog is current.
    flush();
    return m_dialogs.chooseOpenFiles(request);
}

std::string WindowController::BrowseForFolder(const std::string &title)
{
    flush();
    return m_dialogs.chooseFolder(title);
}

MessageAnswer WindowController::showMessage(const std::string &text, int style, const std::string &title)
{
    flush();
    return m_dialogs.message(text, style, title);
}

SkipAnswer WindowController::askToSkip(const std::string &text, const std::string &title)
{
    flush();
    return m_dialogs.askToSkip(SkipQuestion{text, title});
}

void WindowController::setBusyPointer(bool busy)
{
    if (busy == m_busyPointer)
        return;
    m_busyPointer = busy;
    m_view.showBusyPointer(busy);
}

void WindowController::setConvertEnabled(bool enabled)
{
    enable(ControlId::CmdConvert2PDF, enabled);
}

void WindowController::setListCommandsEnabled(bool enabled)
{
    for (const ControlId button : {ControlId::cmdAdd, ControlId::CmdAddFolder, ControlId::cmdClear1})
        enable(button, enabled);
    // The list commands follow the command state's guard, and so do drops.
    showDropState();
}

void WindowController::setProgressRange(float minimum, float maximum)
{
    // Values are rounded to whole numbers: 33.33 from row 1 of 3 shows as 33.
    m_progressMinimum = static_cast<int>(std::lround(minimum));
    m_progressMaximum = static_cast<int>(std::lround(maximum));
    m_progressRangeChanged = true;
}

void WindowController::setProgressValue(float value)
{
    m_heldProgress = static_cast<int>(std::lround(value));
}

void WindowController::setProgressCaption(const std::string &text)
{
    m_heldText[index(ControlId::LblProgessCurrent)] = text;
}

void WindowController::yield()
{
    // Events run at most once per m_yieldInterval; between them yield returns without flushing,
    // and the interval counts from the end of the last processEvents.
    if (m_clock() - m_lastEvents < m_yieldInterval)
        return;
    flush();
    m_view.processEvents();
    m_lastEvents = m_clock();
}

} // namespace quorvex
