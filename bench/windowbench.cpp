// Drives the real window (on Qt's offscreen platform) with dialogs that answer at
// once, and compares its commands with the work they drive:
//   quorvex-windowbench walk ROOT [RUNS]         walk alone vs "Add Folder having EML File(s)..."
//   quorvex-windowbench convert ROOT OUT [RUNS]  the engine's loop (as quorvex-cli runs it)
//                                                vs "Convert Messages to Mac Mail"
// Prints the best of RUNS (default 5) for each and the ratio.

#include "benchutil.h"
#include "convert/conversion.h"
#include "sourcelist/emlfilter.h"
#include "app/mainwindow.h"
#include "convert/pathhelpers.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

using namespace quorvex;
using bench::best;
using bench::report;
using bench::timeOnce;

class ImmediateDialogs final : public WindowDialogs {
public:
    std::string folder;
    OpenFileResult chooseOpenFiles(const OpenFileRequest &) override { return {}; }
    std::string chooseFolder(const std::string &) override { return folder; }
    MessageAnswer message(const std::string &text, int, const std::string &) override
    {
        if (text.find("Files Added") == std::string::npos)
            std::fprintf(stderr, "message: %s\n", text.c_str());
        return MessageAnswer::No;
    }
    SkipAnswer askToSkip(const SkipQuestion &question) override
    {
        std::fprintf(stderr, "message: %s\n", question.text.c_str());
        return SkipAnswer::Stop;
    }
    void openHelpManual() override {}
    void dismissOpenDialogs() override {}
};

// Lets the window finish what the listing left for later (its delayed layout of the
// grid, repaints), so that none of it falls into the timed command.
void settleWindow()
{
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
}

int benchWalk(const std::string &root, int runs)
{
    std::vector<double> walk, window;
    for (int i = 0; i < runs; ++i) {
        walk.push_back(timeOnce([&] { FindEmlFiles(root); }));
        ImmediateDialogs dialogs;
        dialogs.folder = root;
        frmStep1 form(dialogs);
        form.show();
        QCoreApplication::processEvents();
        window.push_back(timeOnce([&] {
            form.control<QPushButton>("CmdAddFolder")->click();
            QCoreApplication::processEvents();
        }));
        std::fprintf(stderr, "listed %d rows, %s\n", form.control<QTableView>("grdFiles1")->model()->rowCount(),
                     qPrintable(form.control<QLabel>("lblCount1")->text()));
    }
    report("walk alone", best(walk), "window: add folder", best(window));
    return 0;
}

int benchConvert(const std::string &root, const std::string &out, int runs)
{
    std::vector<double> engine, window;
    // The two alternate, each into a fresh output folder, and take turns to go first so
    // that neither always follows the other's deletion of a whole output tree.
    for (int i = 0; i < runs; ++i) {
        const auto runEngine = [&] {
            std::filesystem::remove_all(out);
            bench::settle();
            engine.push_back(timeOnce([&] {
                const std::string destination = EnsureTrailingSeparator(out);
                for (const std::string &message : FindEmlFiles(root))
                    ConvertMessage(message, destination);
            }));
        };
        const auto runWindow = [&] {
            std::filesystem::remove_all(out);
            ImmediateDialogs dialogs;
            dialogs.folder = root;
            frmStep1 form(dialogs);
            form.show();
            form.control<QPushButton>("CmdAddFolder")->click();
            dialogs.folder = out;
            settleWindow();
            bench::settle();
            window.push_back(timeOnce([&] {
                form.control<QPushButton>("CmdConvert2PDF")->click();
                QCoreApplication::processEvents();
            }));
            std::fprintf(stderr, "%s\n", qPrintable(form.control<QLabel>("LblProgessCurrent")->text()));
        };
        if (i % 2 == 0) {
            runEngine();
            runWindow();
        } else {
            runWindow();
            runEngine();
        }
    }
    std::filesystem::remove_all(out);
    report("engine (as quorvex-cli)", best(engine), "window: convert", best(window));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    installWindowFont();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "walk" && argc >= 3)
        return benchWalk(argv[2], argc > 3 ? std::atoi(argv[3]) : 5);
    if (mode == "convert" && argc >= 4)
        return benchConvert(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 5);
    std::fprintf(stderr, "usage: quorvex-windowbench walk ROOT [RUNS] | convert ROOT OUT [RUNS]\n");
    return 2;
}
