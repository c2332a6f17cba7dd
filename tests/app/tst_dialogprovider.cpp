// Qt's own dialogs as the program shows them. Runs with XDG_CONFIG_HOME pointed at an
// empty folder of its own, to see that no dialog leaves a settings file behind.

#include "app/dialogprovider.h"
#include "app/mainwindow.h"
#include "testsupport/tempdir.h"

#include <QApplication>
#include <QDirIterator>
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

// Set in main before the QApplication is built and read only by fileDialogs_leaveNoSettingsFile,
// which expects the folder it names to be empty once the three dialogs have closed.
std::string g_configHome;

// Runs act on the next modal dialog once it is shown.
void whenModal(std::function<void(QWidget *)> act)
{
    // The timer has no parent and deletes itself once it has acted. The dialog call that follows
    // blocks in its own event loop, and this timer fires inside that loop every 10 ms.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            // Stopped before act runs, so a tick that fires while act processes events (a key
            // click or a reject) cannot act a second time.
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
    // The dialog field is a QPointer, so it reads null once the dialog is deleted. The acted field
    // records that act has run at least once. The lambda is mutable so that ticks can update both.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act, dialog = QPointer<QWidget>(), acted = false]() mutable {
        QWidget *modal = QApplication::activeModalWidget();
        // Stops only after acting, once the dialog acted on is gone, is no longer the active modal
        // widget, or is hidden. Before the first act, having no modal widget just means waiting.
        // The visibility check runs only when modal equals the live dialog, so modal is never null
        // there.
        if (acted && (!dialog || modal != dialog || !modal->isVisible())) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        // Acts again on every tick while the same dialog stays visible, which repeats an accept
        // that a busy file dialog ignored.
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
    // Walks the whole tree, folders included, along with hidden and system entries. NoDotAndDotDot
    // keeps "." and ".." out, so an empty folder gives an empty list.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

class TestDialogProvider : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any test. folderPicker_isTitledWithItsTextAlone expects the display name to
    // read Quorvex afterwards.
    void initTestCase() { configureApplication(); }

    void fileDialogs_leaveNoSettingsFile();
    void folderPicker_isTitledWithItsTextAlone();
    void messageBoxes_areWideEnoughForTheirTitle();
    void skipQuestion_answers_data();
    void skipQuestion_answers();
    void endSession_dismissesAnOpenBox_andClosesTheWindow();

private:
    // One provider is shared by every test. The window in
    // endSession_dismissesAnOpenBox_andClosesTheWindow is built on it, so its boxes are the real
    // Qt ones.
    QtDialogProvider m_dialogs;
};

void TestDialogProvider::fileDialogs_leaveNoSettingsFile()
{
    test::TempDir dir;
    test::writeFile(dir / "Mail/a.eml", "From: a@example.com\r\n\r\nhi\r\n");
    const QString mail = QString::fromStdString(dir / "Mail");

    // untilModalCloses rather than whenModal, because the file dialog may ignore accept while its
    // model is still loading.
    untilModalCloses([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        // Typed as a full path: selecting in the view would wait for the model.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(mail + QStringLiteral("/a.eml"));
        // Invoked through the meta-object by slot name, as the dialog would on its own accept
        // button.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // chooseOpenFiles blocks in the dialog's event loop while the timer fills in the name and
    // accepts.
    QCOMPARE(m_dialogs.chooseOpenFiles(nullptr, QStringLiteral("Outlook Express Email Messages (*.eml)")),
             QStringList{mail + QStringLiteral("/a.eml")});

    untilModalCloses([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(mail);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QCOMPARE(m_dialogs.chooseFolder(nullptr, QStringLiteral("Choose Source Folder...")), mail);

    // A rejected folder dialog gives an empty string rather than a path.
    whenModal([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
    QCOMPARE(m_dialogs.chooseFolder(nullptr, QStringLiteral("Choose Folder to Save...")), QString());

    // Checked after the open, accept and reject paths have all run, so none of them wrote a
    // settings file under the config home.
    QCOMPARE(filesBelow(QString::fromStdString(g_configHome)), QStringList());
}

void TestDialogProvider::folderPicker_isTitledWithItsTextAlone()
{
    QString title;
    whenModal([&](QWidget *modal) {
        title = modal->windowTitle();
        static_cast<QDialog *>(modal)->reject();
    });
    // The return value is not checked; only the title captured before the reject matters.
    m_dialogs.chooseFolder(nullptr, QStringLiteral("Choose Source Folder..."));
    QCOMPARE(title, QStringLiteral("Choose Source Folder..."));

    // Qt adds an application display name, when one is set, to every title it hands
    // the window system ("Choose Source Folder... — Quorvex"). None is set: the display
    // name follows the application's name rather than being fixed.
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("Quorvex"));
    QApplication::setApplicationName(QStringLiteral("Renamed"));
    const QString followed = QApplication::applicationDisplayName();
    // Restored before comparing, because a failing QCOMPARE returns at once and would leave the
    // renamed application for later tests.
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    QCOMPARE(followed, QStringLiteral("Renamed"));
}

void TestDialogProvider::messageBoxes_areWideEnoughForTheirTitle()
{
    QList<int> widths;
    // A plain OK box and a yes/no question, each closed with Escape once its width is taken.
    for (int style : {MessageStyle::kOkOnly, MessageStyle::kYesNo | MessageStyle::kQuestion}) {
        whenModal([&](QWidget *modal) {
            widths << modal->width();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        m_dialogs.message(nullptr, QStringLiteral("1 Files Added to List."), style, QStringLiteral("Quorvex"));
    }
    whenModal([&](QWidget *modal) {
        widths << modal->width();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    m_dialogs.askToSkip(nullptr, QStringLiteral("x"), QStringLiteral("Quorvex"));
    // Three widths prove that all three boxes appeared, so the loop below cannot pass on fewer.
    QCOMPARE(widths.size(), 3);
    for (int width : widths)
        QVERIFY2(width >= QtDialogProvider::kMessageBoxMinimumWidth, qPrintable(QString::number(width)));
}

void TestDialogProvider::skipQuestion_answers_data()
{
    QTest::addColumn<QString>("button"); // "" presses Escape, "enter" presses Enter
    QTest::addColumn<int>("answer");
    // Button texts keep their ampersand access markers, because QAbstractButton::text returns them
    // that way.
    QTest::newRow("Skip") << "&Skip" << int(SkipAnswer::Skip);
    QTest::newRow("Skip All") << "Skip &All" << int(SkipAnswer::SkipAll);
    QTest::newRow("Stop") << "S&top" << int(SkipAnswer::Stop);
    QTest::newRow("Escape stops") << "" << int(SkipAnswer::Stop);
    // Expects Enter to answer Skip, so Skip has to be the box's default button, while Escape maps
    // to Stop.
    QTest::newRow("Enter skips") << "enter" << int(SkipAnswer::Skip);
}

void TestDialogProvider::skipQuestion_answers()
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
    QCOMPARE(int(m_dialogs.askToSkip(nullptr, QStringLiteral("Message 2 of 3\r\nreason"), QStringLiteral("Quorvex"))),
             answer);
    QCOMPARE(text, QStringLiteral("Message 2 of 3\nreason"));
}

void TestDialogProvider::endSession_dismissesAnOpenBox_andClosesTheWindow()
{
    // Built on the real provider, so the exit confirmation is a real QMessageBox.
    frmStep1 window(m_dialogs);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bool boxWasOpen = false;
    whenModal([&](QWidget *modal) {
        boxWasOpen = qobject_cast<QMessageBox *>(modal) != nullptr;
        // endSession is called from inside the box's own event loop, while the box is still open.
        window.endSession();
    });
    // mouseClick returns only after the confirmation box's loop has ended.
    QTest::mouseClick(window.control<QPushButton>("cmdEnd"), Qt::LeftButton); // "Are you sure you want to exit now?"
    QVERIFY(boxWasOpen);
    QVERIFY(!window.isVisible());
    QVERIFY(window.commandState().stopRequested());
    // No modal widget is left behind once endSession has closed the box.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

int main(int argc, char **argv)
{
    // The temporary folder lives until main returns, after qExec has run every test.
    test::TempDir configHome;
    g_configHome = configHome.path();
    // Set before the QApplication exists, so every Qt path lookup in this process sees only this
    // folder.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(g_configHome));
    QApplication application(argc, argv);
    TestDialogProvider test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogprovider.moc"
