#pragma once

#include "commands/commandstate.h"
#include "commands/conversionrun.h"
#include "commands/listcommands.h"
#include "commands/windowcontrols.h"
#include "commands/windowdialogs.h"
#include "commands/windowview.h"
#include "sourcelist/sourcelist.h"

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvex {

// The window's behaviour, written once for every skin: it owns the source list and
// the commands, and reaches the window only through the skin's view and dialogs.
// The skin draws the controls of the table (windowcontrols.h) and routes the user's
// events here: a button pressed, Enter, a row picked, the window closing, the session
// ending.
//
// Label and progress changes are held and shown at flush(), which runs before every
// dialog, at the end of every command and whenever window events are processed. The
// yield processes them only when some tens of milliseconds have passed since it last
// did: processing events after every row is what makes a long run crawl, while this
// keeps the window smooth and Exit and Help answering.
//
// Every command runs through one edge: an error it did not handle itself is shown and
// the window goes on; the focus goes back to the button that started it; a close
// asked for while a command is under way hides the window at once, stops the command
// at its next yield and closes the window once the command has unwound.
class WindowController final : private WindowPort {
public:
    static constexpr std::chrono::milliseconds kYieldInterval{50};
    static constexpr const char *kExitQuestion = "Are you sure you want to exit now?";
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    WindowController(WindowView &view, WindowDialogs &dialogs);
    ~WindowController() override;
    WindowController(const WindowController &) = delete;
    WindowController &operator=(const WindowController &) = delete;

    SourceList &list() noexcept { return m_list; }
    CommandState &state() noexcept { return m_state; }
    ListCommands &listCommands() noexcept { return m_listCommands; }

    // Whether the window shows the control enabled, as the controller last set it.
    bool enabled(ControlId control) const noexcept { return m_enabled[index(control)]; }

    // A button was pressed (a click, Space, its access key): runs its command unless
    // it is disabled or the window is closing.
    void press(ControlId button);

    // Enter with the focus on focused (none: on no control). Enter presses the focused
    // button, as Space does; a held key presses it once; elsewhere Enter does nothing
    // (no button is the window's default). True when the key was a button's.
    bool enterPressed(std::optional<ControlId> focused, bool autoRepeat);

    // The user made a row of the grid current.
    void rowPicked(int row);

    // Whether a drop of files on the window would be taken now: not while a command
    // is under way (a dialog of one open included) nor once the window is closing.
    // Skins ask while a drag moves over the window and show the no-drop pointer when
    // it says no; the view is also told each time the answer changes
    // (WindowView::acceptDrops).
    bool canAcceptDrop() const noexcept;

    // Files and folders (full paths, bytes as the system gives them) were dropped on
    // the window: they are added as ListCommands::FilesDropped tells, through the
    // same edge as a button's command. A drop that cannot be taken now is refused and
    // forgotten, never kept for later; false then.
    bool filesDropped(const std::vector<std::string> &paths);

    // The window is closing (its close box, the system menu, Exit answered Yes): it
    // hides at once; a command under way stops at its next yield; the window closes
    // once no command is under way. Nothing is asked. Later calls do nothing.
    void Form_Unload();

    // The session is ending (the desktop session, a signal to end): the open dialogs
    // are dismissed as with Escape and the window closes as by its close box.
    void endSession();

    // The program is asked to end from outside the window (a quit request): a command
    // under way stops at its next yield and touches the window no more.
    void stop() noexcept { m_state.requestStop(); }

    bool closing() const noexcept { return m_unloading; }

    // Shows every change held since the last flush, the list included.
    void flush();

    // How long a yield waits before it processes events again; tests set 0 to have
    // every yield process them, and may give the clock.
    void setYieldInterval(std::chrono::milliseconds interval) noexcept { m_yieldInterval = interval; }
    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    static constexpr std::size_t index(ControlId control) noexcept { return static_cast<std::size_t>(control); }

    void runCommand(ControlId button);
    // Runs command as every command runs (see the class comment); false when the
    // user left meanwhile.
    bool runAsCommand(const std::function<void()> &command);
    void showDropState();
    void cmdEnd_Click();
    void CmdHelp_Click();
    void enable(ControlId control, bool enabled);
    void closeNow();

    // WindowPort, for the commands.
    void setCountLabel(const std::string &text) override;
    OpenFileResult showOpenFileDialog(const OpenFileRequest &request) override;
    std::string BrowseForFolder(const std::string &title) override;
    MessageAnswer showMessage(const std::string &text, int style, const std::string &title) override;
    SkipAnswer askToSkip(const std::string &text, const std::string &title) override;
    void setBusyPointer(bool busy) override;
    void setConvertEnabled(bool enabled) override;
    void setListCommandsEnabled(bool enabled) override;
    void setProgressRange(float minimum, float maximum) override;
    void setProgressValue(float value) override;
    void setProgressCaption(const std::string &text) override;
    void yield() override;

    WindowView &m_view;
    WindowDialogs &m_dialogs;
    SourceList m_list;
    CommandState m_state;
    ListCommands m_listCommands;
    ConversionRun m_run;

    std::array<bool, kControlCount> m_enabled{};
    std::array<std::optional<std::string>, kControlCount> m_heldText;
    int m_progressMinimum = 0;
    int m_progressMaximum = 100;
    std::optional<int> m_heldProgress; // the value, shown with the range
    bool m_progressRangeChanged = false;
    bool m_busyPointer = false;
    bool m_dropsShown = true; // as the window takes drops at start

    int m_commandDepth = 0;
    bool m_unloading = false;
    bool m_closePending = false;
    bool m_closed = false;

    std::chrono::milliseconds m_yieldInterval = kYieldInterval;
    Clock m_clock;
    std::chrono::steady_clock::time_point m_lastEvents{};
};

} // namespace quorvex
