#include "app/terminationsignals.h"

namespace quorvex {

// A system without POSIX signals: the window system's own session end closes the
// window.
TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::readPending()
{
}

} // namespace quorvex
