#include "app/mainwindow.h"

#include "app/dialogprovider.h"
#include "app/qtwindowport.h"
#include "app/shellopen.h"
#include "app/sourcelistmodel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>

#include <cmath>
#include <exception>

// The window's pictures live in a resource file of a static library, which the
// linker keeps only when something refers to it.
static void initialiseResources()
{
    Q_INIT_RESOURCE(quorvex);
}

namespace quorvex {

namespace {

constexpr int px(int twips)
{
    return twips >= 0 ? (twips + frmStep1::kTwipsPerPixel / 2) / frmStep1::kTwipsPerPixel
                      : -((-twips + frmStep1::kTwipsPerPixel / 2) / frmStep1::kTwipsPerPixel);
}

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

const QColor kNavy(0, 0, 128);
const QColor kWhite(255, 255, 255);
const QColor kSilver(192, 192, 192);
const QColor kSelectedCell(224, 224, 224);

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    return label;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, const QRect &geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    // No button answers Enter or Escape on the window's behalf.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

void paintOnNavy(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, kNavy);
    palette.setColor(QPalette::WindowText, kWhite);
    label->setPalette(palette);
    label->setAutoFillBackground(true);
}

} // namespace

RectangleShape::RectangleShape(const QColor &fill, const QColor &border, QWidget *parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_border(border)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void RectangleShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_fill);
    painter.setPen(m_border);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void installWindowFont()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Only the regular face: the bold face fonts-wine ships draws strokes no heavier
    // than the regular ones, while the bold that Qt makes from the regular face is
    // plainly bold (the title is Tahoma bold).
    const QString tahoma = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    if (QFile::exists(tahoma))
        QFontDatabase::addApplicationFont(tahoma);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
}

void configureApplication()
{
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    QApplication::setOrganizationName(QStringLiteral("Quorvex"));
    QApplication::setDesktopFileName(QStringLiteral("org.quorvex.Quorvex"));
    installWindowFont();
}

frmStep1::frmStep1(DialogProvider &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_dialogs(dialogs)
{
    initialiseResources();
    setObjectName(QStringLiteral("frmStep1"));
    setWindowTitle(QLatin1String(kApplicationTitle));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quorvex-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    setFixedSize(px(8145), px(6015));

    createControls();

    m_model = new SourceListModel(m_list, this);
    grdFiles1->setModel(m_model);
    const QtPortControls driven{this,    lblCount1, LblProgessCurrent, ProgressBar1,  grdFiles1,
                                cmdAdd,  cmdClear1, CmdAddFolder,      CmdConvert2PDF};
    m_port = std::make_unique<QtWindowPort>(driven, m_list, m_dialogs, *m_model);
    m_state = std::make_unique<CommandState>(*m_port, m_list);
    m_listCommands = std::make_unique<ListCommands>(*m_state);
    m_run = std::make_unique<ConversionRun>(*m_state);

    setTabOrderAndFocus();
    connectCommands();
    Form_Load();
    m_port->flush();
}

frmStep1::~frmStep1() = default;

void frmStep1::createControls()
{
    // Back to front: the bands and labels first, so that both header labels are drawn
    // over the navy band, then the windowed controls above them.
    Shape2 = new RectangleShape(kNavy, kWhite, this);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    Shape2->setGeometry(twipsRect(-120, 0, 8415, 855));

    lblCount1 = makeLabel(this, "lblCount1", QStringLiteral("0 files"), twipsRect(270, 1560, 7695, 255));

    Shape1 = new RectangleShape(kWhite, kSilver, this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(twipsRect(0, 5400, 8415, 855));

    lblTitle = makeLabel(this, "lblTitle", QLatin1String(kApplicationTitle), twipsRect(240, 120, 7695, 375));
    QFont titleFont = lblTitle->font();
    titleFont.setPointSizeF(14.25);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    paintOnNavy(lblTitle);

    lblCopyright = makeLabel(this, "lblCopyright", QStringLiteral("Copyright \u00a9 2026 The Quorvex developers"),
                             twipsRect(240, 480, 6135, 255));
    paintOnNavy(lblCopyright);

    Label4 = makeLabel(this, "Label4", QStringLiteral("Converting Messages..."), twipsRect(240, 3480, 2535, 255));
    LblProgessCurrent =
        makeLabel(this, "LblProgessCurrent", QStringLiteral("Message 0 (of 0)"), twipsRect(720, 3840, 6255, 255));
    QPalette black = LblProgessCurrent->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    LblProgessCurrent->setPalette(black);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/images/tick.png")));
    Image1->setGeometry(twipsRect(240, 3800, 330, 330));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    grdFiles1 = new QTableView(this);
    grdFiles1->setObjectName(QStringLiteral("grdFiles1"));
    grdFiles1->setGeometry(twipsRect(240, 1800, 7695, 1575));
    grdFiles1->horizontalHeader()->hide();
    grdFiles1->verticalHeader()->hide();
    // Fixed row heights keep the view fast with 100,000 rows.
    grdFiles1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdFiles1->verticalHeader()->setDefaultSectionSize(grdFiles1->fontMetrics().height() + 4);
    grdFiles1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdFiles1->setSelectionMode(QAbstractItemView::SingleSelection);
    grdFiles1->setSelectionBehavior(QAbstractItemView::SelectItems);
    grdFiles1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the next control, whatever the number of rows.
    grdFiles1->setTabKeyNavigation(false);
    grdFiles1->setWordWrap(false);
    grdFiles1->setTextElideMode(Qt::ElideNone);
    grdFiles1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QPalette gridPalette = grdFiles1->palette();
    gridPalette.setColor(QPalette::Base, kWhite);
    gridPalette.setColor(QPalette::Highlight, kSelectedCell);
    gridPalette.setColor(QPalette::HighlightedText, Qt::black);
    grdFiles1->setPalette(gridPalette);

    cmdAdd = makeButton(this, "cmdAdd", QStringLiteral("Add EML File(s)..."), twipsRect(240, 960, 1815, 375));
    CmdAddFolder = makeButton(this, "CmdAddFolder", QStringLiteral("Add Folder having EML File(s)..."),
                              twipsRect(2400, 960, 2775, 375));
    cmdClear1 = makeButton(this, "cmdClear1", QStringLiteral("Clear File(s)..."), twipsRect(6240, 960, 1695, 375));
    CmdConvert2PDF = makeButton(this, "CmdConvert2PDF", QStringLiteral("Convert &Messages to Mac Mail"),
                                twipsRect(2760, 4680, 2655, 435));
    CmdConvert2PDF->setEnabled(false);
    for (QPushButton *button : {cmdAdd, CmdAddFolder, cmdClear1, CmdConvert2PDF})
        button->installEventFilter(this);

    Picture3 = new QWidget(this);
    Picture3->setObjectName(QStringLiteral("Picture3"));
    Picture3->setGeometry(twipsRect(240, 5520, 7695, 495));
    Picture3->setFocusPolicy(Qt::NoFocus);
    QPalette white = Picture3->palette();
    white.setColor(QPalette::Window, kWhite);
    Picture3->setPalette(white);
    Picture3->setAutoFillBackground(true);
    CmdHelp = makeButton(Picture3, "CmdHelp", QStringLiteral("&Help Manual"), twipsRect(0, 0, 1695, 375));
    cmdEnd = makeButton(Picture3, "cmdEnd", QStringLiteral("E&xit"), twipsRect(6360, 0, 1335, 375));
    CmdHelp->installEventFilter(this);
    cmdEnd->installEventFilter(this);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(twipsRect(240, 4200, 7695, 255));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setOrientation(Qt::Horizontal);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);
}

void frmStep1::setTabOrderAndFocus()
{
    // The focus order is not the screen order: Clear comes before Add Folder, and
    // Help comes last.
    const QList<QWidget *> order{cmdAdd, cmdClear1, CmdAddFolder, grdFiles1, CmdConvert2PDF, cmdEnd, CmdHelp};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    cmdAdd->setFocus(Qt::OtherFocusReason);
}

void frmStep1::connectCommands()
{
    const auto on = [this](QPushButton *button, std::function<void()> command) {
        connect(button, &QPushButton::clicked, this,
                [this, button, command = std::move(command)] { runCommand(button, command); });
    };
    on(cmdAdd, [this] { m_listCommands->cmdAdd_Click(); });
    on(CmdAddFolder, [this] { m_listCommands->CmdAddFolder_Click(); });
    on(cmdClear1, [this] { m_listCommands->cmdClear1_Click(); });
    on(CmdConvert2PDF, [this] { m_run->CmdConvert2PDF_Click(); });
    on(cmdEnd, [this] { cmdEnd_Click(); });
    on(CmdHelp, [this] { CmdHelp_Click(); });
}

void frmStep1::runCommand(QPushButton *starter, const std::function<void()> &command)
{
    // No exception may cross into the event loop: what a command did not handle
    // itself is shown, and the window goes on.
    const QPointer<QPushButton> button(starter);
    try {
        command();
    } catch (const std::exception &error) {
        if (!m_state->stopRequested())
            m_port->showMessage(error.what(), MessageStyle::kExclamation, kApplicationTitle);
    }
    if (m_state->stopRequested())
        return;
    m_port->flush();
    // A button disabled while its command yields loses the focus to the next control;
    // it gets it back when the command ends.
    if (button && button->isEnabled() && button->isVisible())
        button->setFocus(Qt::OtherFocusReason);
}

bool frmStep1::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on a focused button presses it, as Space does (no button is the window's
    // default, so Enter elsewhere still runs nothing). Held keys press it once.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        auto *button = qobject_cast<QPushButton *>(watched);
        if (enter && modifiers == Qt::NoModifier && button) {
            if (!key->isAutoRepeat() && button->isEnabled())
                button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmStep1::Form_Load()
{
    grdFiles1->setColumnWidth(0, px(kColumnWidthTwips));
}

void frmStep1::Form_Unload()
{
    hide();
    // A folder scan or a conversion under way ends at its next yield.
    m_state->requestStop();
}

void frmStep1::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}

void frmStep1::endSession()
{
    close();
    // Each dismissed dialog answers as with Escape (No, OK, Stop, cancel); the command
    // that opened it then finds the stop.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && !dialog->close())
            dialog->reject();
    }
}

void frmStep1::cmdEnd_Click()
{
    const MessageAnswer answer = m_port->showMessage("Are you sure you want to exit now?",
                                                     MessageStyle::kYesNo | MessageStyle::kQuestion, kApplicationTitle);
    if (answer == MessageAnswer::Yes)
        close();
}

void frmStep1::CmdHelp_Click()
{
    ShellOpen(helpManualAddress());
}

void frmStep1::centreOnScreen()
{
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void frmStep1::focusFirstControl()
{
    cmdAdd->setFocus(Qt::ActiveWindowFocusReason);
}

} // namespace quorvex
