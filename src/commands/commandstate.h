#pragma once

#include "sourcelist/sourcelist.h"
#include "commands/windowport.h"

namespace quorvex {

// What the window's commands share: the window (through its port), the source list,
// the convert button's state and the guard against commands running inside each
// other's yields.
//
// The convert button is available exactly when the list holds at least one message.
// The folder command and the conversion run yield while they work. While one of them
// is under way the add, add-folder, clear and convert commands are unavailable (the
// window shows them disabled and the commands refuse to start).
class CommandState final {
public:
    CommandState(WindowPort &port, SourceList &list) noexcept
        : m_port(port)
        , m_list(list)
    {
    }
    CommandState(const CommandState &) = delete;
    CommandState &operator=(const CommandState &) = delete;

    WindowPort &port() noexcept { return m_port; }
    SourceList &list() noexcept { return m_list; }

    // The list's rows changed: the convert button follows.
    void listChanged();

    bool busy() const noexcept { return m_busy; }

    // The user is leaving (Exit confirmed, or the window closed). A command under way
    // stops at its next yield and does not touch the window again.
    void requestStop() noexcept { m_stopRequested = true; }
    bool stopRequested() const noexcept { return m_stopRequested; }

    // Lets window events run; false when the command must stop.
    bool yield();

    // Marks a command as under way for its lifetime.
    class BusyScope final {
    public:
        explicit BusyScope(CommandState &state);
        ~BusyScope();
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;

    private:
        CommandState &m_state;
    };

private:
    void showEnabledStates();
    void showConvertState();

    WindowPort &m_port;
    SourceList &m_list;
    bool m_convertShown = false; // as the window shows it at start
    bool m_busy = false;
    bool m_stopRequested = false;
};

} // namespace quorvex
