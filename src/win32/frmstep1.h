#pragma once

#include "commands/commandstate.h"
#include "commands/listcommands.h"
#include "sourcelist/sourcelist.h"

#include <functional>
#include <memory>
#include <string>

#include <windows.h>

#include <commctrl.h>

namespace quorvex::win32 {

class Win32Dialogs;
class Win32WindowPort;

// The one window, made of the system's own controls: the header band, the buttons
// that fill the source list, the list, the progress area, the convert button and the
// footer with Help and Exit. Every command runs through the commands of the source
// list and the conversion run; this class lays out the controls, paints the bands,
// the tick and the list's colours, and wires the buttons up.
class frmStep1 final : public SourceListObserver {
public:
    // Positions and sizes are laid out in twips, 15 to a pixel at 96 dots per inch.
    static constexpr int kTwipsPerPixel = 15;
    static constexpr int kColumnWidthTwips = 10000;
    static constexpr const wchar_t *kWindowClass = L"Quorvex.frmStep1";
    static constexpr const wchar_t *kContainerClass = L"Quorvex.PictureBox";

    // Control identifiers (none is IDOK or IDCANCEL, so Enter and Escape name no
    // control).
    enum ControlId : int {
        kShape2 = 100,
        kLblCount1,
        kShape1,
        kLblTitle,
        kLblCopyright,
        kLabel4,
        kLblProgessCurrent,
        kImage1,
        kGrdFiles1,
        kCmdAdd,
        kCmdAddFolder,
        kCmdClear1,
        kCmdConvert2PDF,
        kPicture3,
        kCmdHelp,
        kCmdEnd,
        kProgressBar1,
    };

    explicit frmStep1(Win32Dialogs &dialogs);
    ~frmStep1() override;
    frmStep1(const frmStep1 &) = delete;
    frmStep1 &operator=(const frmStep1 &) = delete;

    // Creates the window and its controls and runs Form_Load; the window stays
    // hidden. False when the system refused to make it.
    bool create(HINSTANCE instance);

    // Shows the window centred on the work area, with the focus on cmdAdd.
    void show(int showCommand = SW_SHOWNORMAL);

    HWND hwnd() const noexcept { return m_hwnd; }
    // The window has been destroyed (closed).
    bool closed() const noexcept { return m_closed; }

    // The controls, by the names the rest of the program knows them by.
    HWND Shape2 = nullptr;
    HWND lblCount1 = nullptr;
    HWND Shape1 = nullptr;
    HWND lblTitle = nullptr;
    HWND lblCopyright = nullptr;
    HWND Label4 = nullptr;
    HWND LblProgessCurrent = nullptr;
    HWND Image1 = nullptr;
    HWND grdFiles1 = nullptr;
    HWND cmdAdd = nullptr;
    HWND CmdAddFolder = nullptr;
    HWND cmdClear1 = nullptr;
    HWND CmdConvert2PDF = nullptr;
    HWND Picture3 = nullptr;
    HWND CmdHelp = nullptr;
    HWND cmdEnd = nullptr;
    HWND ProgressBar1 = nullptr;

    SourceList &sourceList() noexcept { return m_list; }
    CommandState &commandState() noexcept { return *m_state; }
    Win32WindowPort &port() noexcept { return *m_port; }

    // Handles one queued message as the window's loop does: dialog keys (Tab, the
    // access keys, Enter and Escape) first, then the usual translation and dispatch.
    void dispatch(MSG &message);

    // Runs the message loop until the window has closed; the process's exit code.
    int runMessageLoop();

    // SourceListObserver: the list view follows the list at the next flush.
    void rowChanged(int row) override;
    void listReset() override;

    // Shows the list's rows, current row and count in the list view.
    void showList();

    // The window procedures of the window and of the container class.
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK containerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    HWND makeControl(HWND parent, int id, const wchar_t *windowClass, const std::wstring &text, DWORD style,
                     DWORD extendedStyle, int left, int top, int width, int height, HFONT font);
    void onCommand(int id, int notification, HWND control);
    LRESULT onNotify(const NMHDR &header);
    LRESULT onCustomDrawList(NMLVCUSTOMDRAW &draw);
    void onDrawItem(const DRAWITEMSTRUCT &item);
    void runCommand(const std::function<void()> &command);

    void Form_Load();
    void Form_Unload();
    void cmdEnd_Click();
    void CmdHelp_Click();

    Win32Dialogs &m_dialogs;
    SourceList m_list;
    std::unique_ptr<Win32WindowPort> m_port;
    std::unique_ptr<CommandState> m_state;
    std::unique_ptr<ListCommands> m_listCommands;

    HWND m_hwnd = nullptr;
    HFONT m_font = nullptr;
    HFONT m_titleFont = nullptr;
    HBRUSH m_navyBrush = nullptr;
    HBRUSH m_whiteBrush = nullptr;
    HWND m_focusBeforeDeactivation = nullptr;
    std::wstring m_displayText; // the text the list view asked for last
    int m_shownRows = 0;
    int m_firstChangedRow = -1;
    int m_lastChangedRow = -1;
    int m_shownCurrentRow = -1;
    bool m_resetPending = false;
    int m_commandDepth = 0;
    bool m_closePending = false;
    bool m_closed = false;
};

// Opens the help manual beside the program; nothing when it is missing.
void OpenHelpManual();

// Registers the window classes and switches the common controls on, once per process.
bool RegisterWindowClasses(HINSTANCE instance);

} // namespace quorvex::win32
