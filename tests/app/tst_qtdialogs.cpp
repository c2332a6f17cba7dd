// Qt's own dialogs and the help manual as the program shows them. Runs with
// XDG_CONFIG_HOME pointed at an empty folder of its own, to see that no dialog leaves
// a settings file behind.

#include "app/mainwindow.h"
#include "app/qtdialogs.h"
#include "app/shellopen.h"
#include "commands/openfileresult.h"
#include "testsupport/tempdir.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace quorvex;

namespace {

// Path of the private config folder made in main; the file dialog test checks that it still holds
// no entries after its dialogs have run.
std::string g_configHome;

// Runs act on the next modal dialog once it is shown.
void whenModal(std::function<void(QWidget *)> act)
{
    // The timer lives on the heap because the caller then blocks inside a modal call, whose event
    // loop fires it every 10 ms; it acts once on the first visible modal widget and then deletes
    // itself. It must be armed before the blocking call, which only returns after the dialog
    // closes.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start(10);
}

// Like whenModal, but acts again every round while the dialog stays open: a file
// dialog may still be busy with its model when first asked to accept.
void untilModalCloses(std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer;
    // The dialog is held in a QPointer, so it turns null if the dialog is deleted; acted stays
    // false until the first action, so the timer waits for a dialog to appear rather than stopping
    // at once.
    QObject::connect(timer, &QTimer::timeout, [timer, act, dialog = QPointer<QWidget>(), acted = false]() mutable {
        QWidget *modal = QApplication::activeModalWidget();
        // The timer stops once the dialog it acted on has been deleted, is no longer the active
        // modal widget, or has been hidden. Until then it acts again on every 20 ms round.
        if (acted && (!dialog || modal != dialog || !modal->isVisible())) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        if (modal && modal->isVisible()) {
            dialog = modal;
            acted = true;
            act(modal);
        }
    });
    timer->start(20);
}

QStringList filesBelow(const QString &folder)
{
    QStringList found;
    // Hidden and system entries are included, recursively, so a settings file kept in a hidden
    // subfolder still counts.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

class TestQtDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { configureApplication(); }
    // Restores the default URL opener after each test, so the recording opener from the help test
    // does not carry over to later tests.
    void cleanup() { setUrlOpener({}); }

    void fileDialogs_leaveNoSettingsFile();
    void folderPicker_isTitledWithItsTextAlone();
    void messageBoxes_areWideEnoughForTheirTitle();
    void skipQuestion_answers_data();
    void skipQuestion_answers();
    void endSession_dismissesAnOpenBox_andClosesTheWindow();
    void help_opensTheManual_andEmptyTargetDoesNothing();
    void helpManual_isFoundFromTheProgramsFolder_data();
    void helpManual_isFoundFromTheProgramsFolder();

private:
    // One QtDialogs instance is shared by all the tests; the end-session test sets its owner and
    // clears it again.
    QtDialogs m_dialogs;
};

void TestQtDialogs::fileDialogs_leaveNoSettingsFile()
{
    test::TempDir dir;
    test::writeFile(dir / "Mail/a.eml", "From: a@example.com\r\n\r\nhi\r\n");
    const QString mail = QString::fromStdString(dir / "Mail");

    // Armed before chooseOpenFiles, which blocks until the dialog closes.
    untilModalCloses([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        // Typed as a full path: selecting in the view would wait for the model.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(mail + QStringLiteral("/a.eml"));
        // Calls the dialog's accept slot by name, as if the user had confirmed the typed path; the
        // timer keeps calling it until the dialog actually closes.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // The filter is given as "description|pattern"; only one .eml file exists in the folder, so
    // the single chosen name is compared whole.
    const OpenFileRequest request{"", "Outlook Express Email Messages (*.eml)|*.eml", 0x80200, 1000};
    const OpenFileResult result = m_dialogs.chooseOpenFiles(request);
    QVERIFY(!result.overflow);
    QCOMPARE(result.fileName, (mail + QStringLiteral("/a.eml")).toStdString());

    untilModalCloses([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        // The folder picker takes the folder's path typed into the same name field.
        name->setText(mail);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QCOMPARE(m_dialogs.chooseFolder("Choose Source Folder..."), mail.toStdString());

    // A cancelled folder picker yields an empty string.
    whenModal([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
    QCOMPARE(m_dialogs.chooseFolder("Choose Folder to Save..."), std::string());

    // Checked last, after three file dialogs have been opened and closed.
    QCOMPARE(filesBelow(QString::fromStdString(g_configHome)), QStringList());
}

void TestQtDialogs::folderPicker_isTitledWithItsTextAlone()
{
    QString title;
    whenModal([&](QWidget *modal) {
        title = modal->windowTitle();
        static_cast<QDialog *>(modal)->reject();
    });
    m_dialogs.chooseFolder("Choose Source Folder...");
    QCOMPARE(title, QStringLiteral("Choose Source Folder..."));

    // Qt adds an application display name, when one is set, to every title it hands
    // the window system ("Choose Source Folder... — Quorvex"). None is set: the display
    // name follows the application's name rather than being fixed.
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("Quorvex"));
    // The name is restored before comparing, because a failing QCOMPARE returns at once and would
    // leave "Renamed" in place for the later tests.
    QApplication::setApplicationName(QStringLiteral("Renamed"));
    const QString followed = QApplication::applicationDisplayName();
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    QCOMPARE(followed, QStringLiteral("Renamed"));
}

void TestQtDialogs::messageBoxes_areWideEnoughForTheirTitle()
{
    QList<int> widths;
    // Each loop round arms its own whenModal, because each one acts only once.
    for (int style : {MessageStyle::kOkOnly, MessageStyle::kYesNo | MessageStyle::kQuestion}) {
        whenModal([&](QWidget *modal) {
            widths << modal->width();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        m_dialogs.message("1 Files Added to List.", style, "Quorvex");
    }
    whenModal([&](QWidget *modal) {
        widths << modal->width();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    m_dialogs.askToSkip(SkipQuestion{"x", "Quorvex"});
    // Three widths, one from each box; the count shows that every box really appeared.
    QCOMPARE(widths.size(), 3);
    for (int width : widths)
        QVERIFY2(width >= QtDialogs::kMessageBoxMinimumWidth, qPrintable(QString::number(width)));
}

void TestQtDialogs::skipQuestion_answers_data()
{
    QTest::addColumn<QString>("button"); // "" presses Escape, "enter" presses Enter
    QTest::addColumn<int>("answer");
    // Button texts carry the '&' mnemonic marker exactly as the box holds it, because the loop
    // below compares the full text.
    QTest::newRow("Skip") << "&Skip" << int(SkipAnswer::Skip);
    QTest::newRow("Skip All") << "Skip &All" << int(SkipAnswer::SkipAll);
    QTest::newRow("Stop") << "S&top" << int(SkipAnswer::Stop);
    QTest::newRow("Escape stops") << "" << int(SkipAnswer::Stop);
    QTest::newRow("Enter stops") << "enter" << int(SkipAnswer::Stop);
}

void TestQtDialogs::skipQuestion_answers()
{
    QFETCH(QString, button);
    QFETCH(int, answer);
    QString text;
    whenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        text = box->text();
        if (button.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        if (button == QLatin1String("enter")) {
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
        for (QAbstractButton *candidate : box->buttons()) {
            if (candidate->text() == button)
                candidate->click();
        }
    });
    // The question's "\r\n" reaches the box as "\n": "Message 2 of 3\r\nreason" is shown as
    // "Message 2 of 3\nreason".
    QCOMPARE(int(m_dialogs.askToSkip(SkipQuestion{"Message 2 of 3\r\nreason", "Quorvex"})), answer);
    QCOMPARE(text, QStringLiteral("Message 2 of 3\nreason"));
}

void TestQtDialogs::endSession_dismissesAnOpenBox_andClosesTheWindow()
{
    frmStep1 window(m_dialogs);
    // Makes the window the owner of the boxes. It is cleared at the end because the window is
    // local to this test, while m_dialogs outlives it.
    m_dialogs.setOwner(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bool boxWasOpen = false;
    whenModal([&](QWidget *modal) {
        boxWasOpen = qobject_cast<QMessageBox *>(modal) != nullptr;
        // endSession runs while the exit confirmation box is still open. The checks below expect
        // the box to be gone, the window hidden and a stop requested.
        window.endSession();
    });
    QTest::mouseClick(window.control<QPushButton>("cmdEnd"), Qt::LeftButton); // "Are you sure you want to exit now?"
    QVERIFY(boxWasOpen);
    QVERIFY(!window.isVisible());
    QVERIFY(window.controller().state().stopRequested());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    m_dialogs.setOwner(nullptr);
}

void TestQtDialogs::help_opensTheManual_andEmptyTargetDoesNothing()
{
    QList<QUrl> opened;
    // Records every URL instead of opening it; returning false stands for "no browser".
    setUrlOpener([&opened](const QUrl &url) {
        opened << url;
        return false; // no browser: nothing is shown for it
    });
    // An empty target must not reach the opener at all.
    ShellOpen("");
    QVERIFY(opened.isEmpty());

    m_dialogs.openHelpManual();
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened[0].isLocalFile());
    QVERIFY(opened[0].toLocalFile().endsWith(QLatin1String("/help/index.html")));
    // The build puts the manual beside the program; no path of the source tree is used.
    QCOMPARE(
        opened[0].toLocalFile(),
        QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/help/index.html")).canonicalFilePath());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestQtDialogs::helpManual_isFoundFromTheProgramsFolder_data()
{
    QTest::addColumn<QStringList>("manuals"); // relative to a root holding bin/
    QTest::addColumn<QString>("expected");    // "" for none
    QTest::newRow("installed") << QStringList{"share/quorvex/help/index.html"} << "share/quorvex/help/index.html";
    QTest::newRow("beside the program") << QStringList{"bin/help/index.html"} << "bin/help/index.html";
    // Both copies exist here, and the installed one under share/ wins.
    QTest::newRow("installed first") << QStringList{"bin/help/index.html", "share/quorvex/help/index.html"}
                                     << "share/quorvex/help/index.html";
    QTest::newRow("none") << QStringList{} << "";
    // Here index.html is a folder holding a file, so it must not count as a manual.
    QTest::newRow("a folder is no manual") << QStringList{"bin/help/index.html/x"} << "";
}

void TestQtDialogs::helpManual_isFoundFromTheProgramsFolder()
{
    QFETCH(QStringList, manuals);
    QFETCH(QString, expected);
    test::TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    // bin/ is made even for the "none" row, so the program folder always exists.
    QDir().mkpath(root + QStringLiteral("/bin"));
    for (const QString &manual : manuals)
        test::writeFile(dir / manual.toStdString(), "<html></html>");
    const std::string address = helpManualAddress(root + QStringLiteral("/bin"));
    if (expected.isEmpty())
        QCOMPARE(address, std::string());
    else
        QCOMPARE(QUrl(QString::fromStdString(address)).toLocalFile(),
                 QFileInfo(root + QLatin1Char('/') + expected).canonicalFilePath());
}

int main(int argc, char **argv)
{
    // The temporary folder lives for all of main, and XDG_CONFIG_HOME is set before QApplication
    // is built, so every settings path Qt derives points into this empty folder.
    test::TempDir configHome;
    g_configHome = configHome.path();
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(g_configHome));
    QApplication application(argc, argv);
    TestQtDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qtdialogs.moc"
