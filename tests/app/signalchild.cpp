// The window as the program starts it, with scripted dialogs, for the signal tests:
//   quorvex_signal_child SOURCE_FOLDER DESTINATION
// adds the folder, then converts it into DESTINATION. The dialogs answer at once
// (OK, No, Stop), so only a signal can end the process before the run is over.

#include "app/dialogprovider.h"
#include "app/mainwindow.h"
#include "app/terminationsignals.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

class AnsweringDialogs final : public quorvex::DialogProvider {
public:
    QStringList folders;

    QStringList chooseOpenFiles(QWidget *, const QString &) override { return {}; }
    QString chooseFolder(QWidget *, const QString &) override { return folders.isEmpty() ? QString() : folders.takeFirst(); }
    quorvex::MessageAnswer message(QWidget *, const QString &text, int, const QString &) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return quorvex::MessageAnswer::No;
    }
    quorvex::SkipAnswer askToSkip(QWidget *, const QString &text, const QString &) override
    {
        std::fprintf(stderr, "failure: %s\n", qPrintable(text));
        return quorvex::SkipAnswer::Stop;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: quorvex_signal_child SOURCE_FOLDER DESTINATION\n");
        return 2;
    }
    QApplication application(argc, argv);
    quorvex::configureApplication();
    AnsweringDialogs dialogs;
    dialogs.folders = {QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])};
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
