#pragma once

#include "commands/commandstate.h"
#include "commands/conversionrun.h"
#include "commands/listcommands.h"
#include "sourcelist/sourcelist.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace quorvex {

class DialogProvider;
class QtWindowPort;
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

// The one window: the header band, the buttons that fill the source list, the list,
// the progress area, the convert button and the footer with Help and Exit. Every
// command runs through the commands of the source list and the conversion run; this
// class only lays out the controls and wires them up.
class frmStep1 final : public QWidget {
    Q_OBJECT

public:
    // Positions and sizes are laid out in twips, 15 to a pixel at 96 dots per inch.
    static constexpr int kTwipsPerPixel = 15;
    static constexpr int kColumnWidthTwips = 10000;

    explicit frmStep1(DialogProvider &dialogs, QWidget *parent = nullptr);
    ~frmStep1() override;

    // A control by its name (cmdAdd, grdFiles1, ...), for tests and benchmarks that
    // drive the window as a user would; nullptr when there is none of that kind.
    template <typename T = QWidget>
    T *control(const char *name) const
    {
        return findChild<T *>(QLatin1String(name));
    }


    SourceList &sourceList() noexcept { return m_list; }
    CommandState &commandState() noexcept { return *m_state; }
    QtWindowPort &windowPort() noexcept { return *m_port; }

    // Centres the window on its screen.
    void centreOnScreen();

    // Gives the focus to the first control, cmdAdd, as when the window opens.
    void focusFirstControl();

    // The session or the terminal asks the program to end (TerminationSignals): the
    // open dialogs are dismissed as with Escape, and the window closes as by its
    // close box, so a command under way stops at its next yield.
    void endSession();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void setTabOrderAndFocus();
    void connectCommands();
    void runCommand(QPushButton *starter, const std::function<void()> &command);

    void Form_Load();
    void Form_Unload();
    void cmdEnd_Click();
    void CmdHelp_Click();

    // The controls, by the names the rest of the program knows them by.
    QWidget *Shape2 = nullptr;
    QLabel *lblCount1 = nullptr;
    QWidget *Shape1 = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblCopyright = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *LblProgessCurrent = nullptr;
    QLabel *Image1 = nullptr;
    QTableView *grdFiles1 = nullptr;
    QPushButton *cmdAdd = nullptr;
    QPushButton *cmdClear1 = nullptr;
    QPushButton *CmdAddFolder = nullptr;
    QPushButton *CmdConvert2PDF = nullptr;
    QWidget *Picture3 = nullptr;
    QPushButton *CmdHelp = nullptr;
    QPushButton *cmdEnd = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

    DialogProvider &m_dialogs;
    SourceList m_list;
    SourceListModel *m_model = nullptr;
    std::unique_ptr<QtWindowPort> m_port;
    std::unique_ptr<CommandState> m_state;
    std::unique_ptr<ListCommands> m_listCommands;
    std::unique_ptr<ConversionRun> m_run;
};

// Makes Tahoma available where the system has it outside the font configuration
// (Debian's fonts-wine), and sets the window font: Tahoma 8.25 pt, or the closest
// sans-serif face.
void installWindowFont();

// The application's names and font, for the real program and its tests alike. No
// display name is set: Qt would add it to every window's title ("Choose Source
// Folder... — Quorvex").
void configureApplication();

} // namespace quorvex
