#pragma once

#include <QObject>

class QSocketNotifier;

namespace quorvex {

// Turns the signals that ask a program to end (SIGTERM when the desktop session
// ends, SIGINT, SIGHUP) into a Qt signal on the user-interface thread, so that the
// window can close the way its close box does: a conversion under way stops between
// records. The handlers only write the signal's number into a pipe, which a socket
// notifier reads when window events run, including those of the yields of a long
// command. A signal that was ignored when the instance was made (nohup) stays
// ignored. Also makes a file-size limit an ordinary write failure (SIGXFSZ ignored).
//
// One instance at a time; the previous handlers come back when it is destroyed.
// Where the system has no such signals it does nothing.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

signals:
    void arrived(int signalNumber);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace quorvex
