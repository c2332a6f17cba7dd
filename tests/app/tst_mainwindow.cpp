// The Qt window: that it draws the table of controls, routes the user's events to the
// window controller, and converts through the real window. What the window does is
// tested once, without a display, in tests/commands.

#include "app/mainwindow.h"
#include "commands/openfileresult.h"
#include "testsupport/scripteddialogs.h"
#include "testsupport/tempdir.h"

#include <QAbstractItemModelTester>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace quorvex;
using Shown = test::ScriptedDialogs::Shown;

// Lets a const ControlSpec pointer be a QTest data column in drawsTheTable_data.
Q_DECLARE_METATYPE(const quorvex::ControlSpec *)

namespace {

QColor qColor(const Rgb &rgb)
{
    return QColor(rgb.red, rgb.green, rgb.blue);
}

QRect pixels(const TwipsRect &twips)
{
    // Goes through the same ToPixels conversion as the window, so the expected rectangles round
    // the same way.
    const PixelRect rect = ToPixels(twips);
    return QRect(rect.left, rect.top, rect.width, rect.height);
}

QString kindClass(ControlKind kind)
{
    // Label and Image both map to QLabel, and Shape maps to the program's own RectangleShape
    // class.
    switch (kind) {
    case ControlKind::Button: return QStringLiteral("QPushButton");
    case ControlKind::Label:
    case ControlKind::Image: return QStringLiteral("QLabel");
    case ControlKind::Grid: return QStringLiteral("QTableView");
    case ControlKind::ProgressBar: return QStringLiteral("QProgressBar");
    case ControlKind::Shape: return QStringLiteral("quorvex::RectangleShape");
    case ControlKind::Container: return QStringLiteral("QWidget");
    }
    // An empty name for a value outside the enum, which no control's class name can match.
    return {};
}

// The files the scripted open-file dialog returns, in its result form.
OpenFileResult chosen(const QStringList &files)
{
    std::vector<std::string> paths;
    for (const QString &file : files)
        paths.push_back(file.toStdString());
    return BuildOpenFileResult(paths, 1000);
}

// A drag event as Qt delivers it, to target (which passes it to the window when it
// takes no drops itself); whether it was accepted, with which action.
struct DragAnswer {
    // Whether any receiver accepted the event.
    bool accepted;
    // The action the event carried once it had been handled.
    Qt::DropAction action;
};

DragAnswer sendDrag(QWidget *target, QEvent::Type type, const QMimeData &data,
                    Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)
{
    // Sent at the centre of the target, so the position falls inside whichever widget is hit.
    const QPoint at = target->rect().center();
    std::unique_ptr<QDropEvent> event;
    // The event class matches the type, so Qt routes it to dragEnterEvent, dragMoveEvent or
    // dropEvent.
    if (type == QEvent::DragEnter)
        event = std::make_unique<QDragEnterEvent>(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    else if (type == QEvent::DragMove)
        event = std::make_unique<QDragMoveEvent>(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    else
        event = std::make_unique<QDropEvent>(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    // Cleared before sending, so a true result means some receiver accepted the event.
    event->setAccepted(false);
    QApplication::sendEvent(target, event.get());
    return {event->isAccepted(), event->dropAction()};
}

// text/uri-list of the lines, as a file manager offers it.
std::unique_ptr<QMimeData> uriList(const QByteArrayList &lines)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("text/uri-list"), lines.join("\r\n") + "\r\n");
    return data;
}

QByteArray fileUrl(const std::string &path, const QByteArray &host = {})
{
    return "file://" + host + QByteArray(path.data(), static_cast<qsizetype>(path.size())).toPercentEncoding("/");
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { configureApplication(); }
    void init()
    {
        // The dialogs are made first because the window is built on a reference to them.
        m_dialogs = std::make_unique<test::ScriptedDialogs>();
        m_window = std::make_unique<frmStep1>(*m_dialogs);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The window is made active and cmdAdd is focused, so every keyboard test starts from the
        // same focus.
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        button("cmdAdd")->setFocus();
    }
    void cleanup()
    {
        // Events sent by hand bypass the window system's drag bookkeeping: a drag a test
        // left entered would keep this window as Qt's current drop target after it is
        // gone, and the next test's drag would be sent to a deleted widget. A leave
        // ends it, as the window system does when a drag goes elsewhere.
        QDragLeaveEvent leave;
        // Sent before the window is reset, so the leave reaches a widget that still exists.
        QApplication::sendEvent(m_window.get(), &leave);
        m_window.reset();
    }

    void drawsTheTable_data();
    void drawsTheTable();
    void window_frameAndStartState();
    void tabOrder_followsTheTable();
    void tabOrder_leavesAGridOfThreeRows_bothWays();
    void focus_returnsToTheButtonThatStartedACommand();
    void currentCell_followsAddsClearsAndARun();
    void title_isDrawnBold();
    void convertButton_disabledAtStart_andDeafToAltM();
    void enterAndSpace_pressTheFocusedButtonOnly();
    void exitAndHelp_reachTheirCommandsByAccessKey();
    void closeBox_closesWithoutAsking();
    void addFolderThenConvert_endToEnd();
    void listModel_keepsItsContractThroughAddsAndClears();
    void closingDuringARun_stopsBetweenRecords();
    void drag_takesLocalFilesOnly_data();
    void drag_takesLocalFilesOnly();
    void drop_addsTheFilesThroughTheController_bytesKept();
    void drop_refusedWhileACommandRuns();

private:
    void addFiles(int count);
    // Looks a control up by its object name and casts it to the requested type.
    QPushButton *button(const char *name) const { return m_window->control<QPushButton>(name); }
    QTableView *grid() const { return m_window->control<QTableView>("grdFiles1"); }

    // Declared before m_window, so when the fixture is destroyed the window goes first and never
    // outlives the dialogs it refers to.
    std::unique_ptr<test::ScriptedDialogs> m_dialogs;
    std::unique_ptr<frmStep1> m_window;
};

void TestMainWindow::drawsTheTable_data()
{
    QTest::addColumn<const ControlSpec *>("spec");
    // One data row per control in the table, named after the control.
    for (const ControlSpec &spec : WindowControls())
        QTest::newRow(spec.name) << &spec;
}

// Each control of the table, as the window draws it: kind, parent, place and size,
// caption, enabled state, colours, font, and above every later control it overlaps.
void TestMainWindow::drawsTheTable()
{
    QFETCH(const ControlSpec *, spec);
    auto *control = m_window->findChild<QWidget *>(QLatin1String(spec->name));
    QVERIFY(control);
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kindClass(spec->kind));
    // A control with no parent in the table is expected directly on the window, whose object name
    // is frmStep1.
    const char *parentName = spec->parent ? Control(*spec->parent).name : "frmStep1";
    QCOMPARE(control->parentWidget()->objectName(), QLatin1String(parentName));
    QCOMPARE(control->geometry(), pixels(spec->rect));
    QCOMPARE(control->isEnabled(), spec->enabledAtStart);
    // The font size is kept in hundredths of a point. For example, 1425 becomes 14.25, as
    // title_isDrawnBold expects.
    QCOMPARE(control->font().pointSizeF(), spec->font.hundredthsOfPoint / 100.0);
    QCOMPARE(control->font().bold(), spec->font.bold);
    const QString caption = QString::fromUtf8(spec->caption);
    // Only Label controls are checked for text; Image controls are QLabels too but show a pixmap
    // instead.
    if (auto *label = qobject_cast<QLabel *>(control); label && spec->kind == ControlKind::Label)
        QCOMPARE(label->text(), caption);
    if (auto *button = qobject_cast<QPushButton *>(control)) {
        QCOMPARE(button->text(), caption);
        // No button is default or auto-default, so Enter never falls through to a button other
        // than the focused one.
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }
    if (spec->colours.text && spec->kind == ControlKind::Label)
        QCOMPARE(control->palette().color(QPalette::WindowText), qColor(*spec->colours.text));
    if (spec->colours.background && spec->kind != ControlKind::Grid) {
        // Drawn as the background: a pixel inside the control away from its border.
        const QImage image = control->grab().toImage();
        // The pixel one in from the bottom-right corner misses a one-pixel border. Grids are
        // excluded here; their background is checked through the Base palette role below.
        QCOMPARE(QColor(image.pixel(image.width() - 2, image.height() - 2)), qColor(*spec->colours.background));
    }
    if (spec->kind == ControlKind::Grid) {
        auto *grid = static_cast<QTableView *>(control);
        // An empty list still shows one blank row, which is why the model starts at one row.
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(grid->model()->columnCount(), 1);
        QCOMPARE(grid->model()->index(0, 0).data().toString(), QString());
        QCOMPARE(grid->columnWidth(0), TwipsToPixels(kColumnWidthTwips));
        QVERIFY(grid->horizontalHeader()->isHidden());
        QVERIFY(grid->verticalHeader()->isHidden());
        QCOMPARE(grid->showGrid(), spec->gridLines);
        QCOMPARE(grid->model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), qColor(*spec->colours.cell));
        QCOMPARE(grid->palette().color(QPalette::Base), qColor(*spec->colours.background));
        QCOMPARE(grid->palette().color(QPalette::Highlight), qColor(*spec->colours.selectedCell));
    }
    if (spec->kind == ControlKind::ProgressBar) {
        auto *bar = static_cast<QProgressBar *>(control);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->orientation(), Qt::Horizontal);
    }
    if (spec->kind == ControlKind::Image)
        QCOMPARE(static_cast<QLabel *>(control)->pixmap().size(), pixels(spec->rect).size());
    // Controls other than buttons and grids take no Tab focus, so the focus cycle passes over
    // them.
    if (spec->kind != ControlKind::Button && spec->kind != ControlKind::Grid)
        QCOMPARE(control->focusPolicy() & Qt::TabFocus, 0);

    // Stacking: above every later sibling it overlaps, below every earlier one.
    const QObjectList siblings = control->parentWidget()->children();
    // Becomes true at the control's own table entry. Siblings later in QObject::children are
    // painted on top, so a control must come after every later overlapping control and before
    // every earlier one: earlier table entries sit on top.
    bool later = false;
    for (const ControlSpec &other : WindowControls()) {
        if (other.id == spec->id) {
            later = true;
            continue;
        }
        auto *sibling = m_window->findChild<QWidget *>(QLatin1String(other.name));
        // Only siblings under the same parent whose rectangles overlap the control are compared.
        if (sibling->parentWidget() != control->parentWidget() || !sibling->geometry().intersects(control->geometry()))
            continue;
        const bool drawnAbove = siblings.indexOf(control) > siblings.indexOf(sibling);
        QVERIFY2(drawnAbove == later, qPrintable(QStringLiteral("%1 and %2").arg(spec->name, other.name)));
    }
}

void TestMainWindow::window_frameAndStartState()
{
    QCOMPARE(m_window->windowTitle(), QString::fromUtf8(kWindowCaption));
    QCOMPARE(m_window->size(), pixels(kClientArea).size());
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize()); // a frame of fixed size
    const Qt::WindowFlags flags = m_window->windowFlags();
    QCOMPARE(bool(flags & Qt::WindowMinimizeButtonHint), kWindowHasMinimiseButton);
    QCOMPARE(bool(flags & Qt::WindowMaximizeButtonHint), kWindowHasMaximiseButton);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // With CustomizeWindowHint set, the title bar shows only the buttons whose hints are set.
    QVERIFY(flags & Qt::CustomizeWindowHint); // no title-bar button beyond these
    QCOMPARE(QApplication::focusWidget(), button("cmdAdd"));
}

void TestMainWindow::tabOrder_followsTheTable()
{
    QCOMPARE(QApplication::focusWidget(), button("cmdAdd"));
    // Enabled so that it takes its place in the cycle.
    button("CmdConvert2PDF")->setEnabled(true);
    QList<QWidget *> expected;
    // FocusCycle gives the expected Tab order as control ids.
    for (ControlId id : FocusCycle())
        expected << m_window->control(Control(id).name);
    expected.move(0, expected.size() - 1); // from cmdAdd round to cmdAdd
    for (QWidget *next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // A disabled convert button is skipped.
    button("CmdConvert2PDF")->setEnabled(false);
    // Focus starts on the grid, so the next Tab would reach the convert button if it were not
    // disabled.
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button("cmdEnd"));
}

void TestMainWindow::addFiles(int count)
{
    QStringList files;
    for (int i = 1; i <= count; ++i)
        files << QStringLiteral("/Mail/%1.eml").arg(i);
    // One queued open-file result, which the Add click consumes.
    m_dialogs->openFileResults = {chosen(files)};
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    QCOMPARE(grid()->model()->rowCount(), count);
}

void TestMainWindow::tabOrder_leavesAGridOfThreeRows_bothWays()
{
    addFiles(3);
    // Focus is put back on cmdAdd so that both walks start where the lists expect. With three
    // rows, a single Tab still leaves the grid.
    button("cmdAdd")->setFocus();
    const QList<QWidget *> forward{button("cmdClear1"),      button("CmdAddFolder"), grid(),
                                   button("CmdConvert2PDF"), button("cmdEnd"),       button("CmdHelp"),
                                   button("cmdAdd")};
    for (QWidget *next : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    const QList<QWidget *> backward{button("CmdHelp"),      button("cmdEnd"),    button("CmdConvert2PDF"), grid(),
                                    button("CmdAddFolder"), button("cmdClear1"), button("cmdAdd")};
    for (QWidget *next : backward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void TestMainWindow::focus_returnsToTheButtonThatStartedACommand()
{
    test::TempDir dir;
    for (const char *name : {"Mail/a.eml", "Mail/b.eml"})
        test::writeFile(dir / name, "From: a@example.com\r\n\r\nhi\r\n");

    // From the keyboard: the pressed button is disabled while its command yields.
    m_dialogs->folderAnswers = {dir / "Mail", dir / "Out"};
    // Two folder answers are queued, the source folder first and then the output folder for the
    // later Alt+M.
    button("CmdAddFolder")->setFocus();
    QTest::keyClick(button("CmdAddFolder"), Qt::Key_Space);
    // The one message is the count box shown after the folder has been added.
    QCOMPARE(m_dialogs->shown.size(), std::size_t(1));
    QCOMPARE(QApplication::focusWidget(), button("CmdAddFolder"));

    QTest::keyClick(m_window.get(), Qt::Key_M, Qt::AltModifier);
    // Polled, because an access key clicks only after its animation.
    QTRY_COMPARE(m_dialogs->folderTitles.size(), std::size_t(2));
    QTRY_COMPARE(m_window->control<QLabel>("LblProgessCurrent")->text(), QStringLiteral("Message 2 (of 2)"));
    QCOMPARE(QApplication::focusWidget(), button("CmdConvert2PDF"));
}

void TestMainWindow::currentCell_followsAddsClearsAndARun()
{
    QTableView *grid = this->grid();
    // Collects the rows of every selected index, so the test can see that exactly one row is
    // selected.
    auto selectedRows = [grid] {
        QList<int> rows;
        for (const QModelIndex &index : grid->selectionModel()->selectedIndexes())
            rows << index.row();
        return rows;
    };
    // Before any add, the current cell is the blank row 0.
    QCOMPARE(grid->currentIndex().row(), 0);

    addFiles(3);
    // After an add, the current cell is the last added row: row 2 of 3.
    QCOMPARE(grid->currentIndex().row(), 2);
    QCOMPARE(selectedRows(), QList<int>{2});

    // A cell the user picks is where Clear starts from; Clear moves to row 0 even
    // when answered No.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
    QCOMPARE(m_window->sourceList().currentRow(), 1);
    // The Clear confirmation is answered No, yet the current cell still moves to row 0.
    m_dialogs->messageAnswers = {MessageAnswer::No};
    QTest::mouseClick(button("cmdClear1"), Qt::LeftButton);
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(selectedRows(), QList<int>{0});

    m_dialogs->messageAnswers = {MessageAnswer::Yes};
    QTest::mouseClick(button("cmdClear1"), Qt::LeftButton);
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(selectedRows(), QList<int>{0});

    // A run moves it row by row and leaves it on the last (each row fails here: the
    // files do not exist; Skip All answers once).
    addFiles(4);
    // Row 0 is picked first, so the run is seen starting at row 0 and not at the last added row.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    test::TempDir out;
    m_dialogs->folderAnswers = {out.path()};
    // A single Skip All answers the first failure, so the skip question is asked only once, at row
    // 0.
    m_dialogs->skipAnswers = {SkipAnswer::SkipAll};
    QList<int> rowsAsked;
    // Records the current row each time a skip question is shown.
    m_dialogs->onMessage = [&](const Shown &shown) {
        if (shown.skipQuestion)
            rowsAsked << grid->currentIndex().row();
    };
    QTest::mouseClick(button("CmdConvert2PDF"), Qt::LeftButton);
    QCOMPARE(rowsAsked, QList<int>{0});
    // After the run the current cell and the selection are left on the last of the four rows.
    QCOMPARE(grid->currentIndex().row(), 3);
    QCOMPARE(selectedRows(), QList<int>{3});
}

void TestMainWindow::title_isDrawnBold()
{
    // What is drawn, not which face was asked for: the title's white ink against the
    // same text drawn at regular weight in the same family and size.
    auto ink = [](const QFont &font, const QString &text) {
        // White text on black, so the summed grey level measures how much ink the strokes lay
        // down.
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
    // Bold must lay down over 30% more ink in integer arithmetic. For example, a regular sum of
    // 10000 needs a bold sum above 13000.
    QVERIFY2(bold > plain * 13 / 10, qPrintable(QStringLiteral("bold ink %1, regular %2").arg(bold).arg(plain)));
    // QFontInfo reports the face actually resolved, not the one requested.
    QVERIFY(QFontInfo(title->font()).bold());
}

void TestMainWindow::convertButton_disabledAtStart_andDeafToAltM()
{
    // The spy counts clicked signals whether they come from the mouse or from an access key.
    QSignalSpy clicked(button("CmdConvert2PDF"), &QPushButton::clicked);
    QVERIFY(!button("CmdConvert2PDF")->isEnabled());
    QTest::keyClick(m_window.get(), Qt::Key_M, Qt::AltModifier);
    QTest::mouseClick(button("CmdConvert2PDF"), Qt::LeftButton);
    QTest::qWait(300); // an access key clicks after a short animation
    QCOMPARE(clicked.count(), 0);
    // No output-folder dialog was opened, so the controller never started a convert.
    QVERIFY(m_dialogs->folderTitles.empty());

    // Enabled once the list holds a message, Alt+M reaches it.
    m_dialogs->openFileResults = {chosen({QStringLiteral("/Mail/a.eml")})};
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    QVERIFY(button("CmdConvert2PDF")->isEnabled());
    QTest::keyClick(m_window.get(), Qt::Key_M, Qt::AltModifier);
    QTRY_COMPARE(clicked.count(), 1);
    QCOMPARE(m_dialogs->folderTitles, std::vector<std::string>{"Choose Folder to Save..."});

    // Cancel in the file dialog empties the list, and the button follows it.
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    // The button's enabled state follows the list, which the cancelled add emptied.
    QVERIFY(!button("CmdConvert2PDF")->isEnabled());
}

void TestMainWindow::enterAndSpace_pressTheFocusedButtonOnly()
{
    QSignalSpy addClicked(button("cmdAdd"), &QPushButton::clicked);
    button("cmdAdd")->setFocus();
    QTest::keyClick(button("cmdAdd"), Qt::Key_Return);
    QCOMPARE(m_dialogs->openFileRequests.size(), std::size_t(1));
    QTest::keyClick(button("cmdAdd"), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(m_dialogs->openFileRequests.size(), std::size_t(2));
    QTest::keyClick(button("cmdAdd"), Qt::Key_Space);
    QCOMPARE(addClicked.count(), 1); // Space clicks; Enter goes to the controller
    QCOMPARE(m_dialogs->openFileRequests.size(), std::size_t(3));
    // A held Enter presses once.
    QTest::keyPress(button("cmdAdd"), Qt::Key_Return);
    // An auto-repeated key press, which the test expects to start no second request.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(button("cmdAdd"), &repeat);
    QCOMPARE(m_dialogs->openFileRequests.size(), std::size_t(4));
    button("CmdHelp")->setFocus();
    QTest::keyClick(button("CmdHelp"), Qt::Key_Return);
    // Enter on the focused Help button opens help and leaves the Add count unchanged.
    QCOMPARE(m_dialogs->helpOpened, 1);
    QCOMPARE(m_dialogs->openFileRequests.size(), std::size_t(4));

    // With the grid focused, neither Enter nor Escape runs any command.
    QList<QSignalSpy *> spies;
    // One spy per button on the window, so a click on any button would show up.
    for (QPushButton *button : m_window->findChildren<QPushButton *>())
        spies << new QSignalSpy(button, &QPushButton::clicked);
    grid()->setFocus();
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(grid(), Qt::Key(key));
    for (QSignalSpy *spy : spies) {
        QCOMPARE(spy->count(), 0);
        delete spy;
    }
    QVERIFY(m_dialogs->shown.empty());
    QCOMPARE(m_dialogs->openFileRequests.size(), std::size_t(4));
}

void TestMainWindow::exitAndHelp_reachTheirCommandsByAccessKey()
{
    m_dialogs->messageAnswers = {MessageAnswer::No};
    // Alt+X reaches the exit command, whose confirmation is answered No, so the window stays open.
    QTest::keyClick(m_window.get(), Qt::Key_X, Qt::AltModifier);
    QTRY_COMPARE(m_dialogs->shown.size(), std::size_t(1));
    QCOMPARE(m_dialogs->shown[0].text, std::string("Are you sure you want to exit now?"));
    QVERIFY(m_window->isVisible());

    QTest::keyClick(m_window.get(), Qt::Key_H, Qt::AltModifier);
    QTRY_COMPARE(m_dialogs->helpOpened, 1);

    m_dialogs->messageAnswers = {MessageAnswer::Yes};
    // This time the confirmation is answered Yes, so the window closes and the controller records
    // a stop.
    QTest::mouseClick(button("cmdEnd"), Qt::LeftButton);
    QCOMPARE(m_dialogs->shown.size(), std::size_t(2));
    QVERIFY(!m_window->isVisible());
    QVERIFY(m_window->controller().state().stopRequested());
}

void TestMainWindow::closeBox_closesWithoutAsking()
{
    // close(), as the frame's close box does, asks nothing and leaves the controller closing.
    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());
    QVERIFY(m_dialogs->shown.empty());
    QVERIFY(m_window->controller().closing());
}

void TestMainWindow::addFolderThenConvert_endToEnd()
{
    test::TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    const char *message = "From: Ann <ann@example.com>\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\n\r\nhello\r\n";
    // Only the .eml files count, the upper-case .EML in the subfolder included, so 3 of the 4
    // files are added.
    for (const char *name : {"Mail/a.eml", "Mail/b.eml", "Mail/Sub/c.EML", "Mail/notes.txt"})
        test::writeFile(dir / name, message);

    m_dialogs->folderAnswers = {dir / "Mail", dir / "Out"};
    QTest::mouseClick(button("CmdAddFolder"), Qt::LeftButton);
    QCOMPARE(m_dialogs->texts(), std::vector<std::string>{"3 Files Added to List."});
    QCOMPARE(m_window->control<QLabel>("lblCount1")->text(), QStringLiteral("3 files"));
    QCOMPARE(grid()->model()->rowCount(), 3);
    // The subfolder's file is listed last, after the files in Mail itself.
    QCOMPARE(grid()->model()->index(2, 0).data().toString(), root + QStringLiteral("/Mail/Sub/c.EML"));
    QVERIFY(button("CmdConvert2PDF")->isEnabled());

    QTest::mouseClick(button("CmdConvert2PDF"), Qt::LeftButton);
    // Still only the count box: a successful convert shows no message.
    QCOMPARE(m_dialogs->shown.size(), std::size_t(1)); // no message on success
    QCOMPARE(m_window->control<QProgressBar>("ProgressBar1")->value(), 100);
    QCOMPARE(m_window->control<QLabel>("LblProgessCurrent")->text(), QStringLiteral("Message 3 (of 3)"));
    QVERIFY(button("cmdAdd")->isEnabled());
    QVERIFY(button("CmdConvert2PDF")->isEnabled());

    // Each record is a From line built from the sender's address and Date header, then the
    // message, then CRLF.
    const std::string record = "From ann@example.com Mon Jan 05 09:03:07 2009\r\n" + std::string(message) + "\r\n";
    // The output mirrors the source folder's absolute path under Out. Each folder gets an mbox
    // named after it, so Mail.mbox holds a and b, and Sub/Sub.mbox holds c.
    const std::string mirror = dir / ("Out" + dir.path() + "/Mail/");
    QCOMPARE(test::readFile(mirror + "Mail.mbox"), record + record);
    QCOMPARE(test::readFile(mirror + "Sub/Sub.mbox"), record);
}

void TestMainWindow::listModel_keepsItsContractThroughAddsAndClears()
{
    QAbstractItemModel *model = grid()->model();
    // Reports any break in the model's signal and index contract as a test failure while the list
    // changes.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    m_dialogs->openFileResults = {
        chosen({QStringLiteral("/Mail/a.eml"), QStringLiteral("/Mail/b.eml"), QStringLiteral("/Mail/c.eml")})};
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("/Mail/b.eml"));
    QCOMPARE(model->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 191));
    // A row past the end gives an invalid value.
    QVERIFY(!model->index(3, 0).data().isValid());
    QCOMPARE(m_window->control<QLabel>("lblCount1")->text(), QStringLiteral("3 files"));

    m_dialogs->messageAnswers = {MessageAnswer::Yes};
    QTest::mouseClick(button("cmdClear1"), Qt::LeftButton);
    // A cleared list keeps its one blank row.
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->index(0, 0).data().toString(), QString());
    QCOMPARE(m_window->control<QLabel>("lblCount1")->text(), QStringLiteral("0 files"));
    QVERIFY(!button("CmdConvert2PDF")->isEnabled());

    m_dialogs->openFileResults = {chosen({QStringLiteral("/Mail/d.eml")})};
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    // The first add into an empty list replaces the blank row rather than adding after it.
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("/Mail/d.eml"));
}

void TestMainWindow::closingDuringARun_stopsBetweenRecords()
{
    test::TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    // A large first message keeps the run busy past the window's next event round.
    std::string big = "From: a@example.com\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\n\r\n";
    // About 60 MiB of 1024-byte lines (1022 'x' plus CRLF).
    while (big.size() < 60u * 1024 * 1024)
        big += std::string(1022, 'x') + "\r\n";
    test::writeFile(dir / "Mail/Big/1.eml", big);
    // The two files are in separate folders, so each would go to its own mbox.
    test::writeFile(dir / "Mail/Later/2.eml", "From: b@example.com\r\n\r\nsmall\r\n");
    m_dialogs->openFileResults = {
        chosen({root + QStringLiteral("/Mail/Big/1.eml"), root + QStringLiteral("/Mail/Later/2.eml")})};
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);

    m_dialogs->folderAnswers = {dir / "Out"};
    // Fires 20 ms after the convert starts, from within the event processing the run allows.
    QTimer::singleShot(20, m_window.get(), [this] { m_window->close(); });
    QTest::mouseClick(button("CmdConvert2PDF"), Qt::LeftButton);

    QVERIFY(!m_window->isVisible());
    QVERIFY(m_dialogs->shown.empty());
    const std::string mirror = dir / ("Out" + dir.path() + "/Mail/");
    QVERIFY2(!test::fileExists(mirror + "Later/Later.mbox"), "the run went on after the window closed");
    // The first mbox may be missing, but if it exists it must hold the whole record, never part of
    // one.
    if (test::fileExists(mirror + "Big/Big.mbox")) {
        const std::string record = "From a@example.com Mon Jan 05 09:03:07 2009\r\n" + big + "\r\n";
        QVERIFY(test::readFile(mirror + "Big/Big.mbox") == record);
    }
}

void TestMainWindow::drag_takesLocalFilesOnly_data()
{
    QTest::addColumn<QByteArrayList>("uris");
    QTest::addColumn<int>("offered");
    QTest::addColumn<bool>("taken");
    const int all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QTest::newRow("local files") << QByteArrayList{"file:///Mail/a.eml", "file:///Mail"} << all << true;
    QTest::newRow("localhost") << QByteArrayList{"file://localhost/Mail/a.eml"} << all << true;
    // This machine's own host name counts as local.
    QTest::newRow("this machine") << QByteArrayList{"file://" + QSysInfo::machineHostName().toUtf8() + "/Mail/a.eml"}
                                  << all << true;
    // One local file among web links is enough for the drag to be taken.
    QTest::newRow("web link among files")
        << QByteArrayList{"https://example.com/a.eml", "file:///Mail/a.eml"} << all << true;
    QTest::newRow("web links only") << QByteArrayList{"https://example.com/a.eml"} << all << false;
    QTest::newRow("another machine") << QByteArrayList{"file://elsewhere.example/Mail/a.eml"} << all << false;
    // A drag that offers only Move is refused, since only Copy is taken.
    QTest::newRow("move only") << QByteArrayList{"file:///Mail/a.eml"} << int(Qt::MoveAction) << false;
}

// Drags of local files are taken with the copy action (the files are only read) over
// the window and over its controls alike; anything else shows the no-drop pointer.
void TestMainWindow::drag_takesLocalFilesOnly()
{
    QFETCH(QByteArrayList, uris);
    QFETCH(int, offered);
    QFETCH(bool, taken);
    const std::unique_ptr<QMimeData> data = uriList(uris);
    // The window, the grid's viewport and a button, to check that child controls pass drags on to
    // the window.
    for (QWidget *target :
         {static_cast<QWidget *>(m_window.get()), grid()->viewport(), static_cast<QWidget *>(button("cmdAdd"))}) {
        for (QEvent::Type type : {QEvent::DragEnter, QEvent::DragMove}) {
            const DragAnswer answer = sendDrag(target, type, *data, Qt::DropActions(offered));
            QCOMPARE(answer.accepted, taken);
            if (taken)
                QCOMPARE(answer.action, Qt::CopyAction);
        }
    }
    QMimeData text;
    text.setText(QStringLiteral("/Mail/a.eml"));
    // Plain text holding a path is not a uri-list, so it is refused.
    QVERIFY(!sendDrag(m_window.get(), QEvent::DragEnter, text).accepted);
}

void TestMainWindow::drop_addsTheFilesThroughTheController_bytesKept()
{
    test::TempDir dir;
    const std::string notUtf8 = dir / "caf\xe9 \xff.eml"; // Latin-1 bytes, as an old archive may hold
    const std::string utf8 = dir / "Mail/\xce\xb1\xce\xb2.EML";
    for (const std::string &path : {notUtf8, utf8, dir / "Mail/notes.txt", dir / "other.txt"})
        test::writeFile(path, "From: a@example.com\r\n\r\nhi\r\n");
    // One row is already listed, and the dropped files are expected after it.
    addFiles(1);

    // Expected to add 2 files: the non-UTF-8 file and the .EML inside Mail, reached by a localhost
    // URL. The web link and the .txt files are not added.
    const std::unique_ptr<QMimeData> data = uriList({fileUrl(notUtf8), "https://example.com/x.eml",
                                                     fileUrl(dir / "other.txt"), fileUrl(dir / "Mail", "localhost")});
    QVERIFY(sendDrag(grid()->viewport(), QEvent::DragEnter, *data).accepted);
    const DragAnswer dropped = sendDrag(grid()->viewport(), QEvent::Drop, *data);
    QVERIFY(dropped.accepted);
    QCOMPARE(dropped.action, Qt::CopyAction);

    // Polled, because the test lets the add finish after the drop event has returned.
    QTRY_COMPARE(m_dialogs->texts(), std::vector<std::string>{"2 Files Added to List."});
    const SourceList &list = m_window->sourceList();
    QCOMPARE(list.rowCount(), 3);
    QCOMPARE(list.text(0), std::string("/Mail/1.eml"));
    // The path must match byte for byte, including the bytes that are not UTF-8.
    QVERIFY2(list.text(1) == notUtf8, list.text(1).c_str());
    QCOMPARE(list.text(2), utf8);
    QCOMPARE(grid()->model()->rowCount(), 3);
    QCOMPARE(m_window->control<QLabel>("lblCount1")->text(), QStringLiteral("3 files"));
}

// While a command runs the window shows the no-drop pointer, and a drop that comes
// anyway is refused: nothing is added then or once the command has ended.
void TestMainWindow::drop_refusedWhileACommandRuns()
{
    test::TempDir dir;
    for (const char *name : {"Mail/a.eml", "Mail/b.eml", "loose/c.eml"})
        test::writeFile(dir / name, "From: a@example.com\r\n\r\nhi\r\n");
    const std::unique_ptr<QMimeData> data = uriList({fileUrl(dir / "loose/c.eml")});
    QList<bool> takenAtBox;
    // Runs while the Add Folder command shows its count box, in the middle of the command.
    m_dialogs->onMessage = [&](const Shown &) {
        takenAtBox << sendDrag(m_window.get(), QEvent::DragEnter, *data).accepted
                   << sendDrag(m_window.get(), QEvent::DragMove, *data).accepted
                   << sendDrag(m_window.get(), QEvent::Drop, *data).accepted;
    };
    m_dialogs->folderAnswers = {dir / "Mail"};
    QTest::mouseClick(button("CmdAddFolder"), Qt::LeftButton);
    QCOMPARE(takenAtBox, (QList<bool>{false, false, false}));
    // Gives any queued handling of the refused drop time to run before the rows are counted.
    QTest::qWait(50);
    QCOMPARE(m_window->sourceList().rowCount(), 2);
    QCOMPARE(m_dialogs->texts(), std::vector<std::string>{"2 Files Added to List."});

    // Taken again once the command has ended.
    m_dialogs->onMessage = nullptr;
    // With the hook cleared and the command ended, the same drag is accepted again.
    QVERIFY(sendDrag(m_window.get(), QEvent::DragEnter, *data).accepted);
}

// Builds a QApplication and runs every test slot through QTest::qExec.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
