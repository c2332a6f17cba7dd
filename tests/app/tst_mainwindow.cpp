#include "app/dialogprovider.h"
#include "app/mainwindow.h"
#include "app/qtwindowport.h"
#include "app/shellopen.h"
#include "testsupport/tempdir.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>

using namespace quorvex;

// Answers the window's dialogs from queues, and records the message boxes.
class ScriptedDialogs final : public DialogProvider {
public:
    struct Shown {
        QString text;
        int style;
        QString title;
        bool skipQuestion = false;
    };
    std::deque<QStringList> files;
    std::deque<QString> folders;
    std::deque<MessageAnswer> answers;
    std::deque<SkipAnswer> skipAnswers; // an empty queue answers Stop
    std::function<void(const Shown &)> onMessage;
    QList<Shown> shown;
    QStringList folderTitles;

    QStringList chooseOpenFiles(QWidget *, const QString &) override
    {
        if (files.empty())
            return {};
        QStringList next = files.front();
        files.pop_front();
        return next;
    }
    QString chooseFolder(QWidget *, const QString &title) override
    {
        folderTitles << title;
        if (folders.empty())
            return {};
        QString next = folders.front();
        folders.pop_front();
        return next;
    }
    MessageAnswer message(QWidget *, const QString &text, int style, const QString &title) override
    {
        shown.append({text, style, title, false});
        if (onMessage)
            onMessage(shown.last());
        if (answers.empty())
            return MessageStyle::buttonsOf(style) == MessageStyle::kYesNo ? MessageAnswer::No : MessageAnswer::Ok;
        const MessageAnswer next = answers.front();
        answers.pop_front();
        return next;
    }
    SkipAnswer askToSkip(QWidget *, const QString &text, const QString &title) override
    {
        shown.append({text, MessageStyle::kExclamation, title, true});
        if (onMessage)
            onMessage(shown.last());
        if (skipAnswers.empty())
            return SkipAnswer::Stop;
        const SkipAnswer next = skipAnswers.front();
        skipAnswers.pop_front();
        return next;
    }
};

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { configureApplication(); }
    void init()
    {
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_window = std::make_unique<frmStep1>(*m_dialogs);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        button("cmdAdd")->setFocus();
    }
    void cleanup()
    {
        m_window.reset();
        setUrlOpener({});
    }

    void controls_data();
    void controls();
    void tabOrder_followsTheDesign();
    void tabOrder_leavesAGridOfThreeRows_bothWays();
    void focus_returnsToTheButtonThatStartedACommand();
    void currentCell_followsAddsClearsAndARun();
    void title_isDrawnBold();
    void convertButton_disabledAtStart_andDeafToAltM();
    void enterAndSpace_pressTheFocusedButtonOnly();
    void exit_noKeepsEverything_yesCloses();
    void closeBox_closesWithoutAsking();
    void help_opensTheManual_andEmptyTargetDoesNothing();
    void helpManual_isFoundFromTheProgramsFolder_data();
    void helpManual_isFoundFromTheProgramsFolder();
    void addFolderThenConvert_endToEnd();
    void listModel_keepsItsContractThroughAddsAndClears();
    void closingDuringARun_stopsBetweenRecords();
    void closingAtASkipQuestion_showsNothingMore();
    void closingAtEveryYieldOfARunWithASkippedRow_showsNothingMore();
    void emptyList_isSaidBeforeTheDestinationIsAsked();

private:
    void addFiles(int count);
    QPushButton *button(const char *name) const { return m_window->control<QPushButton>(name); }
    QTableView *grid() const { return m_window->control<QTableView>("grdFiles1"); }

    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<frmStep1> m_window;
};

void TestMainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry"); // pixels, from twips at 15 a pixel
    QTest::addColumn<bool>("enabled");

    QTest::newRow("lblTitle") << "lblTitle" << "QLabel" << "Quorvex" << QRect(16, 8, 513, 25) << true;
    QTest::newRow("lblCopyright") << "lblCopyright" << "QLabel" << "Copyright \u00a9 2026 The Quorvex developers"
                                  << QRect(16, 32, 409, 17) << true;
    QTest::newRow("cmdAdd") << "cmdAdd" << "QPushButton" << "Add EML File(s)..." << QRect(16, 64, 121, 25) << true;
    QTest::newRow("CmdAddFolder") << "CmdAddFolder" << "QPushButton" << "Add Folder having EML File(s)..."
                                  << QRect(160, 64, 185, 25) << true;
    QTest::newRow("cmdClear1") << "cmdClear1" << "QPushButton" << "Clear File(s)..." << QRect(416, 64, 113, 25)
                               << true;
    QTest::newRow("lblCount1") << "lblCount1" << "QLabel" << "0 files" << QRect(18, 104, 513, 17) << true;
    QTest::newRow("grdFiles1") << "grdFiles1" << "QTableView" << "" << QRect(16, 120, 513, 105) << true;
    QTest::newRow("Label4") << "Label4" << "QLabel" << "Converting Messages..." << QRect(16, 232, 169, 17) << true;
    QTest::newRow("Image1") << "Image1" << "QLabel" << "" << QRect(16, 253, 22, 22) << true;
    QTest::newRow("LblProgessCurrent") << "LblProgessCurrent" << "QLabel" << "Message 0 (of 0)"
                                       << QRect(48, 256, 417, 17) << true;
    QTest::newRow("ProgressBar1") << "ProgressBar1" << "QProgressBar" << "" << QRect(16, 280, 513, 17) << true;
    QTest::newRow("CmdConvert2PDF") << "CmdConvert2PDF" << "QPushButton" << "Convert &Messages to Mac Mail"
                                    << QRect(184, 312, 177, 29) << false;
    QTest::newRow("Picture3") << "Picture3" << "QWidget" << "" << QRect(16, 368, 513, 33) << true;
    QTest::newRow("CmdHelp") << "CmdHelp" << "QPushButton" << "&Help Manual" << QRect(0, 0, 113, 25) << true;
    QTest::newRow("cmdEnd") << "cmdEnd" << "QPushButton" << "E&xit" << QRect(424, 0, 89, 25) << true;
    QTest::newRow("Shape1") << "Shape1" << "quorvex::RectangleShape" << "" << QRect(0, 360, 561, 57) << true;
    QTest::newRow("Shape2") << "Shape2" << "quorvex::RectangleShape" << "" << QRect(-8, 0, 561, 57) << true;
}

void TestMainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    QFETCH(bool, enabled);

    QCOMPARE(m_window->windowTitle(), QStringLiteral("Quorvex"));
    QCOMPARE(m_window->size(), QSize(543, 401));
    auto *control = m_window->findChild<QWidget *>(name);
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->isEnabled(), enabled);
    if (auto *label = qobject_cast<QLabel *>(control); label && !text.isEmpty())
        QCOMPARE(label->text(), text);
    if (auto *button = qobject_cast<QPushButton *>(control)) {
        QCOMPARE(button->text(), text);
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }
    if (name == QLatin1String("grdFiles1")) {
        auto *grid = static_cast<QTableView *>(control);
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(grid->model()->columnCount(), 1);
        QCOMPARE(grid->model()->index(0, 0).data().toString(), QString());
        QCOMPARE(grid->columnWidth(0), 667);
        QVERIFY(grid->horizontalHeader()->isHidden());
        QVERIFY(grid->verticalHeader()->isHidden());
    }
    if (name == QLatin1String("ProgressBar1")) {
        auto *bar = static_cast<QProgressBar *>(control);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->value(), 0);
    }
    if (name == QLatin1String("Image1"))
        QCOMPARE(static_cast<QLabel *>(control)->pixmap().size(), QSize(22, 22));
}

void TestMainWindow::tabOrder_followsTheDesign()
{
    QCOMPARE(QApplication::focusWidget(), button("cmdAdd"));
    button("CmdConvert2PDF")->setEnabled(true);
    const QList<QWidget *> expected{button("cmdClear1"), button("CmdAddFolder"), grid(),
                                   button("CmdConvert2PDF"), button("cmdEnd"), button("CmdHelp"),
                                   button("cmdAdd")};
    for (QWidget *next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // A disabled convert button is skipped.
    button("CmdConvert2PDF")->setEnabled(false);
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button("cmdEnd"));
}

void TestMainWindow::addFiles(int count)
{
    QStringList files;
    for (int i = 1; i <= count; ++i)
        files << QStringLiteral("/Mail/%1.eml").arg(i);
    m_dialogs->files = {files};
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    QCOMPARE(grid()->model()->rowCount(), count);
}

void TestMainWindow::tabOrder_leavesAGridOfThreeRows_bothWays()
{
    addFiles(3);
    button("cmdAdd")->setFocus();
    const QList<QWidget *> forward{button("cmdClear1"), button("CmdAddFolder"), grid(),
                                   button("CmdConvert2PDF"), button("cmdEnd"), button("CmdHelp"),
                                   button("cmdAdd")};
    for (QWidget *next : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    const QList<QWidget *> backward{button("CmdHelp"), button("cmdEnd"), button("CmdConvert2PDF"),
                                    grid(), button("CmdAddFolder"), button("cmdClear1"),
                                    button("cmdAdd")};
    for (QWidget *next : backward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void TestMainWindow::focus_returnsToTheButtonThatStartedACommand()
{
    test::TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    for (const char *name : {"Mail/a.eml", "Mail/b.eml"})
        test::writeFile(dir / name, "From: a@example.com\r\n\r\nhi\r\n");

    // From the keyboard: the pressed button is disabled while its command yields.
    m_dialogs->folders = {root + QStringLiteral("/Mail"), root + QStringLiteral("/Out")};
    button("CmdAddFolder")->setFocus();
    QTest::keyClick(button("CmdAddFolder"), Qt::Key_Space);
    QCOMPARE(m_dialogs->shown.size(), 1);
    QCOMPARE(QApplication::focusWidget(), button("CmdAddFolder"));

    QTest::keyClick(m_window.get(), Qt::Key_M, Qt::AltModifier);
    QTRY_COMPARE(m_dialogs->folderTitles.size(), 2);
    QTRY_COMPARE(m_window->control<QLabel>("LblProgessCurrent")->text(), QStringLiteral("Message 2 (of 2)"));
    QCOMPARE(QApplication::focusWidget(), button("CmdConvert2PDF"));
}

void TestMainWindow::currentCell_followsAddsClearsAndARun()
{
    QTableView *grid = this->grid();
    auto selectedRows = [grid] {
        QList<int> rows;
        for (const QModelIndex &index : grid->selectionModel()->selectedIndexes())
            rows << index.row();
        return rows;
    };
    QCOMPARE(grid->currentIndex().row(), 0);

    addFiles(3);
    QCOMPARE(grid->currentIndex().row(), 2);
    QCOMPARE(selectedRows(), QList<int>{2});

    // A cell the user picks is where Clear starts from; Clear moves to row 0 even
    // when answered No.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
    QCOMPARE(m_window->sourceList().currentRow(), 1);
    m_dialogs->answers = {MessageAnswer::No};
    QTest::mouseClick(button("cmdClear1"), Qt::LeftButton);
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(selectedRows(), QList<int>{0});

    m_dialogs->answers = {MessageAnswer::Yes};
    QTest::mouseClick(button("cmdClear1"), Qt::LeftButton);
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(selectedRows(), QList<int>{0});

    // A run moves it row by row and leaves it on the last (each row fails here: the
    // files do not exist; Skip All answers once).
    addFiles(4);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    test::TempDir out;
    m_dialogs->folders = {QString::fromStdString(out.path())};
    m_dialogs->skipAnswers = {SkipAnswer::SkipAll};
    QList<int> rowsAsked;
    m_dialogs->onMessage = [&](const ScriptedDialogs::Shown &shown) {
        if (shown.skipQuestion)
            rowsAsked << grid->currentIndex().row();
    };
    QTest::mouseClick(button("CmdConvert2PDF"), Qt::LeftButton);
    QCOMPARE(rowsAsked, QList<int>{0});
    QCOMPARE(grid->currentIndex().row(), 3);
    QCOMPARE(selectedRows(), QList<int>{3});
}

void TestMainWindow::title_isDrawnBold()
{
    // What is drawn, not which face was asked for: the title's white ink against the
    // same text drawn at regular weight in the same family and size.
    auto ink = [](const QFont &font, const QString &text) {
        QImage image(400, 60, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
        painter.end();
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qGray(image.pixel(x, y));
        return sum;
    };
    QLabel *title = m_window->control<QLabel>("lblTitle");
    QFont regular = title->font();
    regular.setBold(false);
    QVERIFY(title->font().bold());
    QCOMPARE(title->font().pointSizeF(), 14.25);
    const qint64 bold = ink(title->font(), title->text());
    const qint64 plain = ink(regular, title->text());
    QVERIFY2(bold > plain * 13 / 10, qPrintable(QStringLiteral("bold ink %1, regular %2").arg(bold).arg(plain)));
    QVERIFY(QFontInfo(title->font()).bold());
}

void TestMainWindow::convertButton_disabledAtStart_andDeafToAltM()
{
    QSignalSpy clicked(button("CmdConvert2PDF"), &QPushButton::clicked);
    QVERIFY(!button("CmdConvert2PDF")->isEnabled());
    QTest::keyClick(m_window.get(), Qt::Key_M, Qt::AltModifier);
    QTest::mouseClick(button("CmdConvert2PDF"), Qt::LeftButton);
    QTest::qWait(300); // an access key clicks after a short animation
    QCOMPARE(clicked.count(), 0);
    QVERIFY(m_dialogs->folderTitles.isEmpty());

    // Enabled, Alt+M reaches it.
    m_dialogs->files = {{QStringLiteral("/Mail/a.eml")}};
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    QVERIFY(button("CmdConvert2PDF")->isEnabled());
    QTest::keyClick(m_window.get(), Qt::Key_M, Qt::AltModifier);
    QTRY_COMPARE(clicked.count(), 1);
    QCOMPARE(m_dialogs->folderTitles, QStringList{QStringLiteral("Choose Folder to Save...")});
}

void TestMainWindow::enterAndSpace_pressTheFocusedButtonOnly()
{
    QSignalSpy addClicked(button("cmdAdd"), &QPushButton::clicked);
    QSignalSpy helpClicked(button("CmdHelp"), &QPushButton::clicked);
    setUrlOpener([](const QUrl &) { return true; });
    button("cmdAdd")->setFocus();
    QTest::keyClick(button("cmdAdd"), Qt::Key_Return);
    QCOMPARE(addClicked.count(), 1);
    QTest::keyClick(button("cmdAdd"), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(addClicked.count(), 2);
    QTest::keyClick(button("cmdAdd"), Qt::Key_Space);
    QCOMPARE(addClicked.count(), 3);
    button("CmdHelp")->setFocus();
    QTest::keyClick(button("CmdHelp"), Qt::Key_Return);
    QCOMPARE(helpClicked.count(), 1);
    QCOMPARE(addClicked.count(), 3);

    // With the grid focused, neither Enter nor Escape runs any command.
    QList<QSignalSpy *> spies;
    for (QPushButton *button : m_window->findChildren<QPushButton *>())
        spies << new QSignalSpy(button, &QPushButton::clicked);
    grid()->setFocus();
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(grid(), Qt::Key(key));
    for (QSignalSpy *spy : spies) {
        QCOMPARE(spy->count(), 0);
        delete spy;
    }
    QVERIFY(m_dialogs->shown.isEmpty());
}

void TestMainWindow::exit_noKeepsEverything_yesCloses()
{
    m_dialogs->answers = {MessageAnswer::No};
    QTest::keyClick(m_window.get(), Qt::Key_X, Qt::AltModifier);
    QTRY_COMPARE(m_dialogs->shown.size(), 1);
    QCOMPARE(m_dialogs->shown[0].text, QStringLiteral("Are you sure you want to exit now?"));
    QCOMPARE(m_dialogs->shown[0].style, 36);
    QCOMPARE(m_dialogs->shown[0].title, QStringLiteral("Quorvex"));
    QVERIFY(m_window->isVisible());

    m_dialogs->answers = {MessageAnswer::Yes};
    QTest::mouseClick(button("cmdEnd"), Qt::LeftButton);
    QCOMPARE(m_dialogs->shown.size(), 2);
    QVERIFY(!m_window->isVisible());
    QVERIFY(m_window->commandState().stopRequested());
}

void TestMainWindow::closeBox_closesWithoutAsking()
{
    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());
    QVERIFY(m_dialogs->shown.isEmpty());
}

void TestMainWindow::help_opensTheManual_andEmptyTargetDoesNothing()
{
    QList<QUrl> opened;
    setUrlOpener([&opened](const QUrl &url) {
        opened << url;
        return false; // no browser: nothing is shown for it
    });
    ShellOpen("");
    QVERIFY(opened.isEmpty());

    QTest::keyClick(m_window.get(), Qt::Key_H, Qt::AltModifier);
    QTRY_COMPARE(opened.size(), 1);
    QVERIFY(opened[0].isLocalFile());
    QVERIFY(opened[0].toLocalFile().endsWith(QLatin1String("/help/index.html")));
    QVERIFY(QFile::exists(opened[0].toLocalFile()));
    // The build puts the manual beside the program; no path of the source tree is used.
    QCOMPARE(opened[0].toLocalFile(),
             QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/help/index.html")).canonicalFilePath());
    QVERIFY(m_dialogs->shown.isEmpty());
    QVERIFY(m_window->isVisible());
}

void TestMainWindow::helpManual_isFoundFromTheProgramsFolder_data()
{
    QTest::addColumn<QStringList>("manuals"); // relative to a root holding bin/
    QTest::addColumn<QString>("expected");    // "" for none
    QTest::newRow("installed") << QStringList{"share/quorvex/help/index.html"} << "share/quorvex/help/index.html";
    QTest::newRow("beside the program") << QStringList{"bin/help/index.html"} << "bin/help/index.html";
    QTest::newRow("installed first") << QStringList{"bin/help/index.html", "share/quorvex/help/index.html"}
                                     << "share/quorvex/help/index.html";
    QTest::newRow("none") << QStringList{} << "";
    QTest::newRow("a folder is no manual") << QStringList{"bin/help/index.html/x"} << "";
}

void TestMainWindow::helpManual_isFoundFromTheProgramsFolder()
{
    QFETCH(QStringList, manuals);
    QFETCH(QString, expected);
    test::TempDir dir;
    const QString root = QString::fromStdString(dir.path());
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

void TestMainWindow::addFolderThenConvert_endToEnd()
{
    test::TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    const char *message = "From: Ann <ann@example.com>\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\n\r\nhello\r\n";
    for (const char *name : {"Mail/a.eml", "Mail/b.eml", "Mail/Sub/c.EML", "Mail/notes.txt"})
        test::writeFile(dir / name, message);

    m_dialogs->folders = {root + QStringLiteral("/Mail"), root + QStringLiteral("/Out")};
    QTest::mouseClick(button("CmdAddFolder"), Qt::LeftButton);
    QCOMPARE(m_dialogs->shown.size(), 1);
    QCOMPARE(m_dialogs->shown[0].text, QStringLiteral("3 Files Added to List."));
    QCOMPARE(m_dialogs->shown[0].style, 0);
    QCOMPARE(m_window->control<QLabel>("lblCount1")->text(), QStringLiteral("3 files"));
    QCOMPARE(grid()->model()->rowCount(), 3);
    QCOMPARE(grid()->model()->index(2, 0).data().toString(), root + QStringLiteral("/Mail/Sub/c.EML"));
    QVERIFY(button("CmdConvert2PDF")->isEnabled());

    QTest::mouseClick(button("CmdConvert2PDF"), Qt::LeftButton);
    QCOMPARE(m_dialogs->shown.size(), 1); // no message on success
    QCOMPARE(m_window->control<QProgressBar>("ProgressBar1")->value(), 100);
    QCOMPARE(m_window->control<QLabel>("LblProgessCurrent")->text(), QStringLiteral("Message 3 (of 3)"));
    QVERIFY(button("cmdAdd")->isEnabled());
    QVERIFY(button("CmdConvert2PDF")->isEnabled());

    const std::string record = "From ann@example.com Mon Jan 05 09:03:07 2009\r\n" + std::string(message) + "\r\n";
    const std::string mirror = dir / ("Out" + dir.path() + "/Mail/");
    QCOMPARE(test::readFile(mirror + "Mail.mbox"), record + record);
    QCOMPARE(test::readFile(mirror + "Sub/Sub.mbox"), record);
}

void TestMainWindow::listModel_keepsItsContractThroughAddsAndClears()
{
    QAbstractItemModel *model = grid()->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    m_dialogs->files = {{QStringLiteral("/Mail/a.eml"), QStringLiteral("/Mail/b.eml"), QStringLiteral("/Mail/c.eml")}};
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("/Mail/b.eml"));
    QCOMPARE(model->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 191));
    QVERIFY(!model->index(3, 0).data().isValid());
    QCOMPARE(m_window->control<QLabel>("lblCount1")->text(), QStringLiteral("3 files"));

    m_dialogs->answers = {MessageAnswer::Yes};
    QTest::mouseClick(button("cmdClear1"), Qt::LeftButton);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->index(0, 0).data().toString(), QString());
    QCOMPARE(m_window->control<QLabel>("lblCount1")->text(), QStringLiteral("0 files"));

    m_dialogs->files = {{QStringLiteral("/Mail/d.eml")}};
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("/Mail/d.eml"));
}

void TestMainWindow::closingDuringARun_stopsBetweenRecords()
{
    test::TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    // A large first message keeps the run busy past the window's next event round.
    std::string big = "From: a@example.com\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\n\r\n";
    while (big.size() < 60u * 1024 * 1024)
        big += std::string(1022, 'x') + "\r\n";
    test::writeFile(dir / "Mail/Big/1.eml", big);
    test::writeFile(dir / "Mail/Later/2.eml", "From: b@example.com\r\n\r\nsmall\r\n");
    m_dialogs->files = {{root + QStringLiteral("/Mail/Big/1.eml"), root + QStringLiteral("/Mail/Later/2.eml")}};
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);

    m_dialogs->folders = {root + QStringLiteral("/Out")};
    QTimer::singleShot(20, m_window.get(), [this] { m_window->close(); });
    QTest::mouseClick(button("CmdConvert2PDF"), Qt::LeftButton);

    QVERIFY(!m_window->isVisible());
    QVERIFY(m_dialogs->shown.isEmpty());
    const std::string mirror = dir / ("Out" + dir.path() + "/Mail/");
    QVERIFY2(!test::fileExists(mirror + "Later/Later.mbox"), "the run went on after the window closed");
    if (test::fileExists(mirror + "Big/Big.mbox")) {
        const std::string record = "From a@example.com Mon Jan 05 09:03:07 2009\r\n" + big + "\r\n";
        QVERIFY(test::readFile(mirror + "Big/Big.mbox") == record);
    }
}

void TestMainWindow::closingAtASkipQuestion_showsNothingMore()
{
    test::TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    test::writeFile(dir / "Mail/a.eml", "From: a@example.com\r\n\r\nhi\r\n");
    m_dialogs->files = {{root + QStringLiteral("/Mail/a.eml"), root + QStringLiteral("/Mail/missing.eml"),
                         root + QStringLiteral("/Mail/a.eml")}};
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    m_dialogs->folders = {root + QStringLiteral("/Out")};
    m_dialogs->skipAnswers = {SkipAnswer::Skip};
    m_dialogs->onMessage = [this](const ScriptedDialogs::Shown &) { m_window->close(); };
    QTest::mouseClick(button("CmdConvert2PDF"), Qt::LeftButton);
    QCOMPARE(m_dialogs->shown.size(), 1); // the question; no list of skipped files after it
    QVERIFY(!m_window->isVisible());
    const std::string mbox = dir / ("Out" + dir.path() + "/Mail/Mail.mbox");
    QCOMPARE(test::readFile(mbox).find("From a@example.com", 1), std::string::npos); // the third row was not written
}

void TestMainWindow::closingAtEveryYieldOfARunWithASkippedRow_showsNothingMore()
{
    test::TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    const std::string message = "From: a@example.com\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\n\r\nhi\r\n";
    const std::string record = "From a@example.com Mon Jan 05 09:03:07 2009\r\n" + message + "\r\n";
    test::writeFile(dir / "Mail/a.eml", message);
    test::writeFile(dir / "Mail/c.eml", message);
    const QStringList files{root + QStringLiteral("/Mail/a.eml"), root + QStringLiteral("/Mail/missing.eml"),
                            root + QStringLiteral("/Mail/c.eml")};
    m_window.reset();

    // Every yield of the run lets events run; the window closes at the n-th event
    // round, for n = 1, 2, ... until a run ends before it.
    for (int closeAt = 1;; ++closeAt) {
        QVERIFY2(closeAt < 500, "the run never ended");
        ScriptedDialogs dialogs;
        frmStep1 window(dialogs);
        window.windowPort().setYieldInterval(std::chrono::milliseconds(0));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        dialogs.files = {files};
        QTest::mouseClick(window.control<QPushButton>("cmdAdd"), Qt::LeftButton);

        const std::string out = dir / ("Out" + std::to_string(closeAt));
        dialogs.folders = {QString::fromStdString(out)};
        dialogs.skipAnswers = {SkipAnswer::Skip};
        int rounds = 0;
        qsizetype shownAtClose = -1;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, &window, [&] {
            if (++rounds == closeAt) {
                window.close();
                shownAtClose = dialogs.shown.size();
            }
        });
        ticker.start();
        QTest::mouseClick(window.control<QPushButton>("CmdConvert2PDF"), Qt::LeftButton);
        ticker.stop();

        const std::string mbox = out + dir.path() + "/Mail/Mail.mbox";
        const std::string written = test::fileExists(mbox) ? test::readFile(mbox) : std::string();
        if (shownAtClose < 0) {
            // The whole run: the question, then the list of the skipped file.
            QCOMPARE(dialogs.shown.size(), 2);
            QVERIFY(dialogs.shown[1].text.startsWith(QLatin1String("1 message was skipped")));
            QVERIFY(written == record + record);
            QVERIFY(closeAt > 3);
            break;
        }
        QVERIFY(!window.isVisible());
        QVERIFY2(dialogs.shown.size() == shownAtClose,
                 qPrintable(QStringLiteral("closed at round %1, then a box was shown").arg(closeAt)));
        QVERIFY2(written.empty() || written == record || written == record + record,
                 qPrintable(QStringLiteral("closed at round %1").arg(closeAt)));
    }
}

void TestMainWindow::emptyList_isSaidBeforeTheDestinationIsAsked()
{
    addFiles(1);
    m_dialogs->answers = {MessageAnswer::Yes};
    QTest::mouseClick(button("cmdClear1"), Qt::LeftButton);
    QVERIFY(button("CmdConvert2PDF")->isEnabled()); // clearing keeps the button's state
    m_dialogs->folders = {QStringLiteral("/nonexistent")};
    QTest::mouseClick(button("CmdConvert2PDF"), Qt::LeftButton);
    QVERIFY(m_dialogs->folderTitles.isEmpty());
    QCOMPARE(m_dialogs->shown.size(), 2);
    QCOMPARE(m_dialogs->shown[1].text, QStringLiteral("The list is empty: there are no messages to convert."));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
