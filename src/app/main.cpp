// Quorvex: starts the one window and hands it the real dialogs.

#include "app/mainwindow.h"
#include "app/qtdialogs.h"
#include "app/terminationsignals.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // The program takes no arguments: whatever it is given is left unread, also by Qt.
    (void)argc;
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationVersion(QStringLiteral(QUORVEX_VERSION_TEXT));
    quorvex::configureApplication();

    quorvex::QtDialogs dialogs;
    quorvex::frmStep1 window(dialogs);
    dialogs.setOwner(&window);
    // Logging out (SIGTERM), Ctrl+C or a closed terminal close the window cleanly.
    quorvex::TerminationSignals endRequests;
    QObject::connect(&endRequests, &quorvex::TerminationSignals::arrived, &window, &quorvex::frmStep1::endSession);
    window.centreOnScreen();
    window.show();
    window.focusFirstControl();
    return QApplication::exec();
}
