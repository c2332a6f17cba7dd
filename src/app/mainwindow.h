#pragma once

#include "commands/windowcontroller.h"

#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QDropEvent;
class QMimeData;
class QTableView;

namespace quorvex {

class SourceListModel;

// A filled rectangle with a one-pixel border, drawn behind the other controls.
class RectangleShape final : public QWidget {
    Q_OBJECT

public:
    RectangleShape(const QColor &fill, const QColor &border, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_border;
};

// The one window in Qt widgets: it draws the controls of the table
// (commands/windowcontrols.h) and routes the user's events to the window controller,
// which does everything else.
class frmStep1 final : public QWidget, private WindowView {
    Q_OBJECT

public:
    explicit frmStep1(WindowDialogs &dialogs, QWidget *parent = nullptr);
    ~frmStep1() override;

    // A control by its name (cmdAdd, grdFiles1, ...), for tests and benchmarks that
    // drive the window as a user would; nullptr when there is none of that kind.
    template <typename T = QWidget>
    T *control(const char *name) const
    {
        return findChild<T *>(QLatin1String(name));
    }

    WindowController &controller() noexcept { return *m_controller; }
    SourceList &sourceList() noexcept { return m_controller->list(); }

    // Centres the window on its screen.
    void centreOnScreen();

    // Gives the focus to the first control, cmdAdd, as when the window opens.
    void focusFirstControl();

    // The session or the terminal asks the program to end (TerminationSignals).
    void endSession();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QWidget *widget(ControlId control) const { return m_controls[static_cast<std::size_t>(control)]; }
    QWidget *makeControl(const ControlSpec &spec, QWidget *parent);
    void createControls();
    void setTabOrderAndFocus();
    void connectEvents();
    void showCurrentRow();
    // Whether the drag or drop carries local files the window can take now: takes
    // the event's copy action then, else ignores it (the no-drop pointer).
    bool takeDrop(QDropEvent *event);

    // WindowView
    void showText(ControlId control, const std::string &text) override;
    void showProgress(int minimum, int maximum, int value) override;
    void enable(ControlId control, bool enabled) override;
    void showList() override;
    void focusControl(ControlId control) override;
    void showBusyPointer(bool busy) override;
    void acceptDrops(bool accept) override;
    void processEvents() override;
    void hideWindow() override;
    void closeWindow() override;

    std::unique_ptr<WindowController> m_controller;
    std::array<QWidget *, kControlCount> m_controls{};
    QTableView *m_grid = nullptr;
    SourceListModel *m_model = nullptr;
};

// The local files a drag carries (text/uri-list), in its order: file: URLs on this
// machine (no host, "localhost" or this machine's name, as the file URI convention
// has it), as the bytes of their paths, so that names that are not UTF-8 survive.
// Other URLs are left out.
std::vector<std::string> DroppedLocalPaths(const QMimeData *data);

// Makes Tahoma available where the system has it outside the font configuration
// (Debian's fonts-wine), and sets the window font: Tahoma 8.25 pt, or the closest
// sans-serif face.
void installWindowFont();

// The application's names and font, for the real program and its tests alike. No
// display name is set: Qt would add it to every window's title ("Choose Source
// Folder... — Quorvex").
void configureApplication();

} // namespace quorvex
