#include "commands/commandstate.h"

namespace quorvex {

void CommandState::setConvertEnabled(bool enabled)
{
    m_convertEnabled = enabled;
    if (!m_busy)
        m_port.setConvertEnabled(enabled);
}

bool CommandState::yield()
{
    if (m_stopRequested)
        return false;
    m_port.yield();
    return !m_stopRequested;
}

void CommandState::showEnabledStates()
{
    m_port.setListCommandsEnabled(!m_busy);
    m_port.setConvertEnabled(!m_busy && m_convertEnabled);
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
    if (!m_state.m_stopRequested)
        m_state.showEnabledStates();
}

} // namespace quorvex
