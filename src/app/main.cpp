// Quorvex: starts the one window and hands it the real dialogs.

#include "dialogprovider.h"
#include "mainwindow.h"

#include <QApplication>
#include <QPushButton>

int main(int argc, char **argv)
{
    // The program takes no arguments: whatever it is given is left unread, also by Qt.
    (void)argc;
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvex"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEX_VERSION_TEXT));
    QApplication::setOrganizationName(QStringLiteral("Quorvex"));
    QApplication::setDesktopFileName(QStringLiteral("org.quorvex.Quorvex"));
    quorvex::installWindowFont();

    quorvex::QtDialogProvider dialogs;
    quorvex::frmStep1 window(dialogs);
    window.centreOnScreen();
    window.show();
    window.cmdAdd->setFocus(Qt::ActiveWindowFocusReason);
    return QApplication::exec();
}
