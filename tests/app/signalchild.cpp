// The window as the program starts it, with scripted dialogs, for the signal tests:
//   quorvex_signal_child SOURCE_FOLDER DESTINATION
// adds the folder, then converts it into DESTINATION. The dialogs answer at once
// (OK, No, Stop), so only a signal can end the process before the run is over.

#include "app/mainwindow.h"
#include "app/terminationsignals.h"
#include "testsupport/scripteddialogs.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: quorvex_signal_child SOURCE_FOLDER DESTINATION\n");
        return 2;
    }
    QApplication application(argc, argv);
    quorvex::configureApplication();
    quorvex::test::ScriptedDialogs dialogs;
    dialogs.folderAnswers = {argv[1], argv[2]};
    dialogs.onMessage = [](const quorvex::test::ScriptedDialogs::Shown &shown) {
        std::fprintf(stderr, "%s: %s\n", shown.skipQuestion ? "failure" : "message", shown.text.c_str());
    };
    quorvex::frmStep1 window(dialogs);
    quorvex::TerminationSignals endRequests;
    QObject::connect(&endRequests, &quorvex::TerminationSignals::arrived, &window, &quorvex::frmStep1::endSession);
    window.show();
    QTimer::singleShot(0, &window, [&window] {
        window.control<QPushButton>("CmdAddFolder")->click();
        window.control<QPushButton>("CmdConvert2PDF")->click();
        std::printf("run ended\n");
        std::fflush(stdout);
    });
    return QApplication::exec();
}
