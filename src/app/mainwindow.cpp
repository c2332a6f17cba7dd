#include "app/mainwindow.h"

#include "app/sourcelistmodel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <QTableView>
#include <QTimer>
#include <QUrl>

// The window's pictures live in a resource file of a static library, which the
// linker keeps only when something refers to it.
static void initialiseResources()
{
    Q_INIT_RESOURCE(quorvex);
}

namespace quorvex {

namespace {

QRect pixels(const TwipsRect &twips)
{
    const PixelRect rect = ToPixels(twips);
    return QRect(rect.left, rect.top, rect.width, rect.height);
}

QColor qColor(const Rgb &rgb)
{
    return QColor(rgb.red, rgb.green, rgb.blue);
}

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The table's colours for a control's palette: text, and a background of its own.
void paint(QWidget *widget, const ControlColours &colours)
{
    QPalette palette = widget->palette();
    if (colours.text)
        palette.setColor(QPalette::WindowText, qColor(*colours.text));
    if (colours.background)
        palette.setColor(QPalette::Window, qColor(*colours.background));
    widget->setPalette(palette);
    widget->setAutoFillBackground(colours.background.has_value());
}

QLabel *makeLabel(const ControlSpec &spec, QWidget *parent)
{
    auto *label = new QLabel(QString::fromUtf8(spec.caption), parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    paint(label, spec.colours);
    return label;
}

QPushButton *makeButton(const ControlSpec &spec, QWidget *parent)
{
    auto *button = new QPushButton(QString::fromUtf8(spec.caption), parent);
    // No button answers Enter or Escape on the window's behalf.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QTableView *makeGrid(const ControlSpec &spec, QWidget *parent)
{
    auto *grid = new QTableView(parent);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    // Fixed row heights keep the view fast with 100,000 rows.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the next control, whatever the number of rows.
    grid->setTabKeyNavigation(false);
    grid->setWordWrap(false);
    grid->setTextElideMode(Qt::ElideNone);
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid->setShowGrid(spec.gridLines);
    // The cells' own colour comes from the model; the selected cell is light grey
    // with the text colour, in place of the style's highlight.
    QPalette palette = grid->palette();
    if (spec.colours.background)
        palette.setColor(QPalette::Base, qColor(*spec.colours.background));
    if (spec.colours.selectedCell)
        palette.setColor(QPalette::Highlight, qColor(*spec.colours.selectedCell));
    if (spec.colours.text) {
        palette.setColor(QPalette::HighlightedText, qColor(*spec.colours.text));
        palette.setColor(QPalette::Text, qColor(*spec.colours.text));
    }
    grid->setPalette(palette);
    return grid;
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

std::vector<std::string> DroppedLocalPaths(const QMimeData *data)
{
    std::vector<std::string> paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString host = url.host();
        if (!host.isEmpty() && host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0
            && host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0)
            continue;
        // The path's own bytes: decoding it to a QString (toLocalFile) would turn
        // every byte that is not UTF-8 into U+FFFD.
        const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!path.isEmpty())
            paths.emplace_back(path.constData(), static_cast<std::size_t>(path.size()));
    }
    return paths;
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
    QFont font(QString::fromUtf8(kFontFace));
    font.setPointSizeF(ControlFont{}.hundredthsOfPoint / 100.0);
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

namespace {

// The title-bar buttons of the table: minimise and close, and a frame of fixed size.
Qt::WindowFlags titleBarFlags()
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint;
    if (kWindowHasMinimiseButton)
        flags |= Qt::WindowMinimizeButtonHint;
    if (kWindowHasMaximiseButton)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

} // namespace

frmStep1::frmStep1(WindowDialogs &dialogs, QWidget *parent)
    : QWidget(parent, titleBarFlags())
    , m_controller(std::make_unique<WindowController>(static_cast<WindowView &>(*this), dialogs))
{
    initialiseResources();
    setObjectName(QStringLiteral("frmStep1"));
    setWindowTitle(QString::fromUtf8(kWindowCaption));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quorvex-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    setFixedSize(pixels(kClientArea).size());

    createControls();
    m_model = new SourceListModel(m_controller->list(), this);
    m_grid->setModel(m_model);
    // Form_Load: the one column, wider than the grid.
    m_grid->setColumnWidth(0, TwipsToPixels(kColumnWidthTwips));
    setTabOrderAndFocus();
    connectEvents();
    // Files dropped anywhere on the window; the controls do not take drops, so Qt
    // hands theirs to the window.
    setAcceptDrops(true);
    m_controller->flush();
}

frmStep1::~frmStep1()
{
    // The model watches the controller's list: it goes first, before the children
    // that Qt deletes after this destructor.
    m_grid->setModel(nullptr);
    delete m_model;
}

QWidget *frmStep1::makeControl(const ControlSpec &spec, QWidget *parent)
{
    switch (spec.kind) {
    case ControlKind::Button: return makeButton(spec, parent);
    case ControlKind::Label: return makeLabel(spec, parent);
    case ControlKind::Grid: return m_grid = makeGrid(spec, parent);
    case ControlKind::ProgressBar: {
        auto *bar = new QProgressBar(parent);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setOrientation(Qt::Horizontal);
        bar->setFocusPolicy(Qt::NoFocus);
        return bar;
    }
    case ControlKind::Image: {
        auto *image = new QLabel(parent);
        image->setPixmap(QPixmap(QStringLiteral(":/images/tick.png")));
        image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return image;
    }
    case ControlKind::Shape:
        return new RectangleShape(qColor(spec.colours.background.value_or(kWhite)),
                                  qColor(spec.colours.border.value_or(kBlack)), parent);
    case ControlKind::Container: {
        auto *container = new QWidget(parent);
        container->setFocusPolicy(Qt::NoFocus);
        paint(container, spec.colours);
        return container;
    }
    }
    return nullptr;
}

void frmStep1::createControls()
{
    // The table lists a container before the controls it holds.
    for (const ControlSpec &spec : WindowControls()) {
        QWidget *control = makeControl(spec, spec.parent ? widget(*spec.parent) : this);
        control->setObjectName(QLatin1String(spec.name));
        control->setGeometry(pixels(spec.rect));
        control->setEnabled(spec.enabledAtStart);
        if (spec.font.hundredthsOfPoint != ControlFont{}.hundredthsOfPoint || spec.font.bold) {
            QFont font = control->font();
            font.setPointSizeF(spec.font.hundredthsOfPoint / 100.0);
            font.setBold(spec.font.bold);
            control->setFont(font);
        }
        if (spec.kind == ControlKind::Button)
            control->installEventFilter(this);
        m_controls[static_cast<std::size_t>(spec.id)] = control;
    }
    // Stacking as the table gives it: raised from back to front, the first control
    // ends on top.
    const auto controls = WindowControls();
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
        widget(it->id)->raise();
}

void frmStep1::setTabOrderAndFocus()
{
    const std::vector<ControlId> cycle = FocusCycle();
    for (std::size_t i = 1; i < cycle.size(); ++i)
        setTabOrder(widget(cycle[i - 1]), widget(cycle[i]));
    widget(cycle.front())->setFocus(Qt::OtherFocusReason);
}

void frmStep1::connectEvents()
{
    for (const ControlSpec &spec : WindowControls()) {
        if (auto *button = qobject_cast<QPushButton *>(widget(spec.id))) {
            const ControlId id = spec.id;
            connect(button, &QPushButton::clicked, this, [this, id] { m_controller->press(id); });
        }
    }
    // A cell the user makes current is the list's current row too.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    m_controller->rowPicked(current.row());
            });
}

bool frmStep1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (enter && modifiers == Qt::NoModifier) {
            for (const ControlSpec &spec : WindowControls()) {
                if (widget(spec.id) == watched)
                    return m_controller->enterPressed(spec.id, key->isAutoRepeat());
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool frmStep1::takeDrop(QDropEvent *event)
{
    if (m_controller->canAcceptDrop() && (event->possibleActions() & Qt::CopyAction)
        && !DroppedLocalPaths(event->mimeData()).empty()) {
        // The files are read, never moved: copy is the one action taken.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return true;
    }
    event->ignore();
    return false;
}

void frmStep1::dragEnterEvent(QDragEnterEvent *event)
{
    takeDrop(event);
}

void frmStep1::dragMoveEvent(QDragMoveEvent *event)
{
    takeDrop(event);
}

void frmStep1::dropEvent(QDropEvent *event)
{
    if (!takeDrop(event))
        return;
    // The program the files came from is told at once that the drop is done (it
    // waits for that); the files are added at the next turn of the event loop, as a
    // command, which refuses them should another command have begun in between.
    QTimer::singleShot(0, this,
                       [this, paths = DroppedLocalPaths(event->mimeData())] { m_controller->filesDropped(paths); });
}

void frmStep1::closeEvent(QCloseEvent *event)
{
    m_controller->Form_Unload();
    event->accept();
}

void frmStep1::endSession()
{
    m_controller->endSession();
}

void frmStep1::centreOnScreen()
{
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void frmStep1::focusFirstControl()
{
    widget(FocusCycle().front())->setFocus(Qt::ActiveWindowFocusReason);
}

// --- WindowView -----------------------------------------------------------------

void frmStep1::showText(ControlId control, const std::string &text)
{
    if (auto *label = qobject_cast<QLabel *>(widget(control)))
        label->setText(fromUtf8(text));
}

void frmStep1::showProgress(int minimum, int maximum, int value)
{
    auto *bar = static_cast<QProgressBar *>(widget(ControlId::ProgressBar1));
    bar->setRange(minimum, maximum);
    bar->setValue(value);
}

void frmStep1::enable(ControlId control, bool enabled)
{
    widget(control)->setEnabled(enabled);
}

void frmStep1::showList()
{
    m_model->publish();
    showCurrentRow();
}

void frmStep1::showCurrentRow()
{
    const int row = m_controller->list().currentRow();
    if (m_grid->currentIndex().row() == row || row >= m_model->rowCount())
        return;
    const QModelIndex cell = m_model->index(row, 0);
    m_grid->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    m_grid->scrollTo(cell);
}

void frmStep1::focusControl(ControlId control)
{
    if (widget(control)->isVisible())
        widget(control)->setFocus(Qt::OtherFocusReason);
}

void frmStep1::showBusyPointer(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Qt asks the controller on every move of a drag over the window (takeDrop), so the
// pointer already follows whether drops are taken.
void frmStep1::acceptDrops(bool)
{
}

void frmStep1::processEvents()
{
    QCoreApplication::processEvents();
}

// A hidden widget that is never closed keeps the application running: the window is
// closed at once (a closed widget is off the screen), which the controller's second
// call finds done.
void frmStep1::hideWindow()
{
    close();
}

void frmStep1::closeWindow()
{
    close();
}

} // namespace quorvex
