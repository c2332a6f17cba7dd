#pragma once

#include "commands/windowcontroller.h"
#include "sourcelist/sourcelist.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

namespace quorvex::win32 {

// The one window, made of the system's own controls: it draws the controls of the
// table (commands/windowcontrols.h), paints the bands, the tick and the list's
// colours and lines, and routes the user's events to the window controller, which
// does everything else.
class frmStep1 final : public SourceListObserver, private WindowView {
public:
    static constexpr const wchar_t *kWindowClass = L"Quorvex.frmStep1";
    static constexpr const wchar_t *kContainerClass = L"Quorvex.PictureBox";

    // A control's identifier: none is IDOK or IDCANCEL, so Enter and Escape name no
    // control.
    static constexpr int identifierOf(ControlId control) noexcept { return 100 + static_cast<int>(control); }

    explicit frmStep1(WindowDialogs &dialogs);
    ~frmStep1() override;
    frmStep1(const frmStep1 &) = delete;
    frmStep1 &operator=(const frmStep1 &) = delete;

    // Creates the window and its controls and runs Form_Load; the window stays
    // hidden. False when the system refused to make it.
    bool create(HINSTANCE instance);

    // Shows the window centred on the work area, with the focus on the first control.
    void show(int showCommand = SW_SHOWNORMAL);

    HWND hwnd() const noexcept { return m_hwnd; }
    // The window has been destroyed (closed).
    bool closed() const noexcept { return m_closed; }

    // A control by its name in the table.
    HWND control(ControlId id) const noexcept { return m_controls[static_cast<std::size_t>(id)]; }

    WindowController &controller() noexcept { return *m_controller; }
    SourceList &sourceList() noexcept { return m_controller->list(); }
    bool busyPointer() const noexcept { return m_busyPointer; }

    // Handles one queued message as the window's loop does: dialog keys (Tab, the
    // access keys, Enter and Escape) first, then the usual translation and dispatch.
    void dispatch(MSG &message);

    // Runs the message loop until the window has closed; the process's exit code.
    int runMessageLoop();

    // SourceListObserver: the list view follows the list at the next flush.
    void rowChanged(int row) override;
    void listReset() override;

    // The window procedures of the window and of the container class.
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK containerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    HWND makeControl(const ControlSpec &spec);
    std::optional<ControlId> idOf(HWND control) const;
    HBRUSH brushFor(const Rgb &colour);
    void onCommand(int id, int notification, HWND control);
    LRESULT onNotify(const NMHDR &header);
    LRESULT onCustomDrawList(NMLVCUSTOMDRAW &draw);
    void onDrawItem(const DRAWITEMSTRUCT &item);
    LRESULT onColourStatic(HDC dc, HWND control);
    void onDropFiles(HDROP drop);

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
    std::array<HWND, kControlCount> m_controls{};

    HWND m_hwnd = nullptr;
    HFONT m_font = nullptr;
    HFONT m_titleFont = nullptr;
    std::array<std::pair<COLORREF, HBRUSH>, 4> m_brushes{};
    HWND m_focusBeforeDeactivation = nullptr;
    std::wstring m_displayText; // the text the list view asked for last
    int m_shownRows = 0;
    int m_firstChangedRow = -1;
    int m_lastChangedRow = -1;
    int m_shownCurrentRow = -1;
    bool m_resetPending = false;
    bool m_enterRepeat = false; // the Enter being handled is a held key's repeat
    bool m_busyPointer = false;
    bool m_closed = false;
};

// Registers the window classes and switches the common controls on, once per process.
bool RegisterWindowClasses(HINSTANCE instance);

} // namespace quorvex::win32
