/*
 * Holds the busy and stop flags that the window's commands share, and pushes the list and convert
 * button states to the port, the convert state only when it changes.
 */
#include "commands/commandstate.h"

namespace quorvex {

void CommandState::listChanged()
{
    if (!m_busy)
        showConvertState();
}

bool CommandState::yield()
{
    if (m_stopRequested)
        return false;
    m_port.yield();
    return !m_stopRequested;
}

void CommandState::showConvertState()
{
    const bool enabled = !m_busy && !m_list.isEmpty();
    if (enabled == m_convertShown)
        return;
    m_convertShown = enabled;
    m_port.setConvertEnabled(enabled);
}

void CommandState::showEnabledStates()
{
    m_port.setListCommandsEnabled(!m_busy);
    showConvertState();
}

CommandState::BusyScope::BusyScope(CommandState &state)
    : m_state(state)
{
    m_state.m_busy = true;
    m_state.showEnabledStates();
}

CommandState::BusyScope::~BusyScope()
{
    m_state.m_busy = false;
    // Once a stop is asked for, the window is not touched again.
    if (!m_state.m_stopRequested)
        m_state.showEnabledStates();
}

} // namespace quorvex
