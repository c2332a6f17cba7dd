// The Windows window, driven in this process through the Win32 API: that it draws
// the table of controls, routes the user's events to the window controller, talks to
// the system's dialogs (answered from a timer), converts through the real window and
// ends with the session. What the window does is tested once, in tests/commands,
// which run under Wine too. Needs a display (Xvfb under Wine).

#include "win32/frmstep1.h"
#include "commands/openfileresult.h"
#include "testsupport/scripteddialogs.h"
#include "testsupport/tempdir.h"
#include "win32/shellopen.h"
#include "win32/win32dialogs.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace quorvex;
using namespace quorvex::win32;
using enum quorvex::ControlId;

namespace {

std::wstring textOf(HWND window)
{
    // Allocates one wchar_t more than the reported length, for the terminating NUL that
    // GetWindowTextW writes. Then it shrinks the string to the count actually copied, so the
    // result holds no trailing NUL. An empty caption gives an empty string.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring classOf(HWND window)
{
    // Class names longer than 63 characters would be cut short. That is enough for every class the
    // tests compare against, up to "msctls_progress32" and the container class.
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

// The control's place relative to its parent's client area, which is the frame the table's
// rectangles are given in.
RECT rectInParent(HWND control)
{
    // GetWindowRect gives screen coordinates. MapWindowPoints then converts both corners, taken as
    // two POINTs, into the parent's client coordinates.
    RECT rect{};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(control), reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

std::wstring rowText(HWND list, int row)
{
    // LVM_GETITEMTEXTW copies at most cchTextMax characters into the buffer and returns the number
    // copied. The string is resized to that count, so an empty cell gives L"".
    std::wstring text(4096, L'\0');
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    const auto length = ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                       reinterpret_cast<LPARAM>(&item));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

int rowCount(HWND list)
{
    // The number of rows the list view holds, including an empty placeholder row if the window
    // keeps one.
    return static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

COLORREF colourRef(const Rgb &rgb)
{
    return RGB(rgb.red, rgb.green, rgb.blue);
}

// Each test gets a freshly created and shown frmStep1 that uses the scripted dialogs. Messages are
// run by hand through pump() rather than a real message loop, so each step's effects are complete
// when the call returns.
class WindowTest : public ::testing::Test {
protected:
    // COM is started in a single-threaded apartment, which the shell's folder picker and open-file
    // dialog need. The common controls are registered so the list view and progress bar classes
    // exist before any window is made.
    static void SetUpTestSuite()
    {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ::InitCommonControls();
    }

    void SetUp() override
    {
        // The window is handed m_dialogs, so every message box and picker it shows is recorded and
        // answered from the script instead of appearing on screen.
        m_window = std::make_unique<frmStep1>(m_dialogs);
        // create returns false when no window could be made. Under Wine that usually means there
        // is no X display.
        ASSERT_TRUE(m_window->create(::GetModuleHandleW(nullptr))) << "no window: is DISPLAY set?";
        // Showing the window, making it foreground and focusing cmdAdd gives every test the same
        // starting focus. windowFrameAndInitialState and the Tab test rely on that focus.
        m_window->show();
        ::SetForegroundWindow(m_window->hwnd());
        ::SetFocus(c(cmdAdd));
        // Runs the messages queued by creating, showing and focusing the window before the test
        // begins.
        pump();
    }

    void TearDown() override
    {
        // Destroying the window first, then pumping, lets the destruction messages, including a
        // possible WM_QUIT, run before the next test's window exists.
        m_window.reset();
        pump();
        // Clears any shell executor a test installed, so no recorder captured by reference
        // outlives the test that set it.
        setShellExecutor({});
    }

    // The HWND of a control from the table, looked up through the window.
    HWND c(ControlId id) const { return m_window->control(id); }

    // Handles the queued messages as the window's loop does; notes a quit request.
    void pump()
    {
        // PeekMessageW with PM_REMOVE empties the queue without blocking. The loop ends as soon as
        // nothing is waiting.
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT is noted rather than dispatched, and draining continues. A test can then
            // check that the window asked the loop to end, and still see the messages queued after
            // it.
            if (message.message == WM_QUIT) {
                m_quitPosted = true;
                continue;
            }
            m_window->dispatch(message);
        }
    }

    // A key as the loop sees it, to the control that has the focus.
    void key(UINT message, WPARAM code, LPARAM flags = 0)
    {
        MSG msg{};
        // Keys go to whichever control has the focus, or to the main window when nothing does, for
        // instance after the focused button was disabled.
        msg.hwnd = ::GetFocus() ? ::GetFocus() : m_window->hwnd();
        msg.message = message;
        msg.wParam = code;
        msg.lParam = flags;
        // The key is dispatched directly rather than posted. The pump that follows then runs
        // whatever the key caused to be posted.
        m_window->dispatch(msg);
        pump();
    }
    // A down then an up, joined by the comma operator. 0xC0000001 is the standard Win32 keystroke
    // lParam for a release: repeat count 1, with the previous-state and transition bits set.
    void press(WPARAM virtualKey) { key(WM_KEYDOWN, virtualKey), key(WM_KEYUP, virtualKey, 0xC0000001); }
    // Bit 29 of a keystroke lParam is the context code, set when Alt is held. So this is Alt plus
    // the letter, as the loop would deliver an access key.
    void altKey(wchar_t letter) { key(WM_SYSCHAR, letter, 1 << 29); }

    // BM_CLICK makes the button send its BN_CLICKED notification, as a mouse click would. The pump
    // then runs the command's queued follow-ups.
    void click(HWND button)
    {
        ::SendMessageW(button, BM_CLICK, 0, 0);
        pump();
    }

    // Lists a file, so that the convert button is available.
    void listOne() { m_window->controller().listCommands().AddFileToList("C:\\Mail\\a.eml"); }

    // Holds the scripted answers and records what the window asked. Tests queue answers in it
    // before acting and read its records afterwards.
    test::ScriptedDialogs m_dialogs;
    std::unique_ptr<frmStep1> m_window;
    // Set by pump() when it meets WM_QUIT. Tests that end the window expect it, and exitYes resets
    // it by hand before building a second window.
    bool m_quitPosted = false;
};

// --- The controls as the window draws them ------------------------------------

std::wstring classFor(ControlKind kind)
{
    // Maps each kind of control in the table to the Win32 window class the window must create for
    // it. Labels, images and shapes all share the static class.
    switch (kind) {
    case ControlKind::Button: return L"Button";
    case ControlKind::Label:
    case ControlKind::Image:
    case ControlKind::Shape: return L"Static";
    case ControlKind::Grid: return L"SysListView32";
    case ControlKind::ProgressBar: return L"msctls_progress32";
    case ControlKind::Container: return frmStep1::kContainerClass;
    }
    // Only reached for a value outside the enumerators. An empty class name then fails the
    // comparison.
    return {};
}

// Each control of the table: class, parent, place and size, caption, enabled state,
// style, font, and above every later control it overlaps.
TEST_F(WindowTest, drawsTheTable)
{
    // For each row of the table, every check below runs against the live control, traced under the
    // row's name.
    const HWND window = m_window->hwnd();
    for (const ControlSpec &spec : WindowControls()) {
        SCOPED_TRACE(spec.name);
        const HWND control = c(spec.id);
        ASSERT_TRUE(::IsWindow(control));
        // A row with no parent sits directly on the main window. Otherwise its parent must be the
        // control the row names.
        EXPECT_EQ(::GetParent(control), spec.parent ? c(*spec.parent) : window);
        EXPECT_EQ(::GetDlgCtrlID(control), frmStep1::identifierOf(spec.id));
        EXPECT_EQ(classOf(control), classFor(spec.kind));
        EXPECT_EQ(textOf(control), WideOf(spec.caption));
        // The position and size are compared in pixels, after the table's units are converted by
        // ToPixels.
        const RECT rect = rectInParent(control);
        const PixelRect expected = ToPixels(spec.rect);
        EXPECT_EQ(rect.left, expected.left);
        EXPECT_EQ(rect.top, expected.top);
        EXPECT_EQ(rect.right - rect.left, expected.width);
        EXPECT_EQ(rect.bottom - rect.top, expected.height);
        const DWORD style = static_cast<DWORD>(::GetWindowLongW(control, GWL_STYLE));
        EXPECT_TRUE(style & WS_VISIBLE);
        EXPECT_EQ(::IsWindowEnabled(control) != FALSE, spec.enabledAtStart);
        // Only buttons and the grid take part in Tab. Labels, images, shapes, the bar and
        // containers must not carry WS_TABSTOP.
        const bool takesFocus = spec.kind == ControlKind::Button || spec.kind == ControlKind::Grid;
        EXPECT_EQ((style & WS_TABSTOP) != 0, takesFocus);
        switch (spec.kind) {
        case ControlKind::Button:
            // BS_TYPEMASK isolates the button type. BS_PUSHBUTTON rather than BS_DEFPUSHBUTTON
            // means no button is drawn as the default.
            EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON)) << "a push button, not the default";
            break;
        case ControlKind::Label:
            // Labels must neither wrap nor treat '&' as an access-key marker, and must have no
            // border.
            EXPECT_EQ(style & (SS_LEFTNOWORDWRAP | SS_NOPREFIX), static_cast<DWORD>(SS_LEFTNOWORDWRAP | SS_NOPREFIX));
            EXPECT_EQ(style & WS_BORDER, 0u);
            break;
        case ControlKind::Image:
        case ControlKind::Shape: EXPECT_EQ(style & SS_TYPEMASK, static_cast<DWORD>(SS_OWNERDRAW)); break;
        case ControlKind::Grid:
            // A report-view grid without a header row that allows one selection at a time.
            EXPECT_EQ(style & (LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL),
                      static_cast<DWORD>(LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL));
            break;
        // The progress bar must be horizontal.
        case ControlKind::ProgressBar: EXPECT_EQ(style & PBS_VERTICAL, 0u); break;
        case ControlKind::Container: break;
        }
        if (spec.kind == ControlKind::Button || spec.kind == ControlKind::Label || spec.kind == ControlKind::Grid) {
            // Tahoma, western; at 96 dpi 8.25 pt is 11 pixels and 14.25 pt 19.
            LOGFONTW font{};
            // The control's font is fetched with WM_GETFONT and read back into a LOGFONTW. If no
            // font is set, GetObjectW returns 0 and the check stops here.
            ASSERT_NE(
                ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font),
                0);
            EXPECT_EQ(font.lfFaceName, WideOf(kFontFace));
            EXPECT_EQ(font.lfCharSet, ANSI_CHARSET);
            // Hundredths of a point, times 96 pixels per inch, over 7200 hundredths per inch. For
            // example, 825 gives 825*96/7200 = 11. The height is negative because a negative
            // lfHeight means the character height rather than the cell height.
            EXPECT_EQ(font.lfHeight, -::MulDiv(spec.font.hundredthsOfPoint, 96, 7200));
            EXPECT_EQ(font.lfWeight, spec.font.bold ? FW_BOLD : FW_NORMAL);
        }
        if (spec.kind == ControlKind::Label) {
            // The label's colours, as the window answers for them.
            const HDC memory = ::CreateCompatibleDC(nullptr);
            // The window is asked the way the system asks it before drawing a label. It returns
            // the background brush and sets the text colour on the memory device context it was
            // given.
            const auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(
                window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(memory), reinterpret_cast<LPARAM>(control)));
            LOGBRUSH fill{};
            ::GetObjectW(brush, sizeof fill, &fill);
            // Labels without their own colours must fall back to the system's button face and
            // window text colours.
            EXPECT_EQ(fill.lbColor,
                      spec.colours.background ? colourRef(*spec.colours.background) : ::GetSysColor(COLOR_BTNFACE));
            EXPECT_EQ(::GetTextColor(memory),
                      spec.colours.text ? colourRef(*spec.colours.text) : ::GetSysColor(COLOR_WINDOWTEXT));
            ::DeleteDC(memory);
        }
        // Stacking: above every later sibling it overlaps.
        bool later = false;
        // The later flag turns true once the loop passes the control itself. Table rows before it
        // must be drawn above it, and rows after it below.
        for (const ControlSpec &other : WindowControls()) {
            if (other.id == spec.id) {
                later = true;
                continue;
            }
            // Only siblings that share the control's parent and actually overlap it are compared.
            RECT a = rectInParent(control), b = rectInParent(c(other.id)), overlap{};
            if (::GetParent(c(other.id)) != ::GetParent(control) || !::IntersectRect(&overlap, &a, &b))
                continue;
            // GW_HWNDNEXT walks down the z-order from the control. Meeting the other control on
            // that walk means this control is drawn above it.
            bool drawnAbove = false;
            for (HWND sibling = ::GetWindow(control, GW_HWNDNEXT); sibling; sibling = ::GetWindow(sibling, GW_HWNDNEXT))
                drawnAbove = drawnAbove || sibling == c(other.id);
            EXPECT_EQ(drawnAbove, later) << "against " << other.name;
        }
    }
}

TEST_F(WindowTest, windowFrameAndInitialState)
{
    const HWND window = m_window->hwnd();
    // The caption and the client area size come from the table's constants, not from the outer
    // frame. The frame's size depends on the system's borders.
    EXPECT_EQ(textOf(window), WideOf(kWindowCaption));
    RECT client{};
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, ToPixels(kClientArea).width);
    EXPECT_EQ(client.bottom, ToPixels(kClientArea).height);
    const LONG style = ::GetWindowLongW(window, GWL_STYLE);
    EXPECT_EQ((style & WS_MINIMIZEBOX) != 0, kWindowHasMinimiseButton);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_EQ((style & WS_MAXIMIZEBOX) != 0, kWindowHasMaximiseButton);
    // A fixed frame exists only when the table does not ask for a resizable one. The maximise and
    // minimise boxes follow their own constants.
    EXPECT_EQ((style & WS_THICKFRAME) != 0, kWindowIsResizable) << "a fixed frame";
    EXPECT_EQ(::GetMenu(window), nullptr);
    // An icon counts whether it is set on the window or on its class. The two values are ORed, so
    // the result is nonzero when either one is.
    EXPECT_NE(::SendMessageW(window, WM_GETICON, ICON_BIG, 0) | ::GetClassLongPtrW(window, GCLP_HICON), 0u);

    // Centred on the work area.
    RECT frame{}, work{};
    ::GetWindowRect(window, &frame);
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Comparing the sums of the two edges compares twice each centre without halving. For example,
    // work 0..1920 and frame 640..1280 both sum to 1920. A tolerance of 1 allows for an odd
    // leftover pixel.
    EXPECT_LE(std::abs((frame.left + frame.right) - (work.left + work.right)), 1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (work.top + work.bottom)), 1);

    // The grid: one empty row, one column wider than the grid; the bar empty, 0 to 100.
    EXPECT_EQ(rowCount(c(grdFiles1)), 1);
    // Before anything is listed, the grid shows one empty row.
    EXPECT_EQ(rowText(c(grdFiles1), 0), L"");
    EXPECT_EQ(::SendMessageW(c(grdFiles1), LVM_GETCOLUMNWIDTH, 0, 0), TwipsToPixels(kColumnWidthTwips));
    // PBM_GETRANGE returns the low limit when wParam is TRUE and the high limit when it is FALSE.
    EXPECT_EQ(::SendMessageW(c(ProgressBar1), PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(::SendMessageW(c(ProgressBar1), PBM_GETRANGE, FALSE, 0), 100);
    EXPECT_EQ(::SendMessageW(c(ProgressBar1), PBM_GETPOS, 0, 0), 0);
    // The focus is still where SetUp put it, so creating and showing the window did not move it.
    EXPECT_EQ(::GetFocus(), c(cmdAdd));
}

// Reads painted pixels of the main window at fixed client coordinates. Each probe names the part
// of the drawing it falls on.
TEST_F(WindowTest, colours_bandsLabelsCellsAndTick)
{
    // RDW_UPDATENOW makes every window paint before RedrawWindow returns, so GetPixel reads the
    // finished drawing rather than stale content.
    const HWND window = m_window->hwnd();
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
    const HDC dc = ::GetDC(window);
    struct Probe {
        const char *what;
        int x, y;
        COLORREF colour;
    };
    // The header and footer colours are written as literal RGB values. The grid cell colour comes
    // from the table, and the window background from the system.
    const Probe probes[] = {
        {"header band, right of the labels", 538, 30, RGB(0, 0, 128)},
        {"header band's white top line", 300, 0, RGB(255, 255, 255)},
        {"header band's white lower line", 300, 56, RGB(255, 255, 255)},
        {"footer band", 538, 395, RGB(255, 255, 255)},
        {"footer band's silver top line", 300, 360, RGB(192, 192, 192)},
        {"container between Help and Exit", 250, 380, RGB(255, 255, 255)},
        {"empty cell of row 0, the current one", 400, 124, colourRef(*Control(grdFiles1).colours.selectedCell)},
        {"below the last row", 400, 200, RGB(255, 255, 255)},
        {"window background", 400, 240, ::GetSysColor(COLOR_BTNFACE)},
    };
    // GetPixel returns CLR_INVALID for a point outside the clipping region, and that value would
    // fail the comparison.
    for (const Probe &probe : probes)
        EXPECT_EQ(::GetPixel(dc, probe.x, probe.y), probe.colour) << probe.what;
    // The tick: green at its centre, the background at its corner.
    const COLORREF tick = ::GetPixel(dc, 16 + 11, 253 + 13);
    // The tick is tested with a margin: green must exceed red by more than 40, rather than match
    // one exact colour.
    EXPECT_GT(GetGValue(tick), GetRValue(tick) + 40) << std::hex << tick;
    ::ReleaseDC(window, dc);
}

// The selected cell light grey, the others light yellow, with grid lines between
// the cells and none below the last row.
TEST_F(WindowTest, gridCells_selectedGreyAndLinedOff)
{
    // Two rows, so that a selected cell and an unselected one can be compared.
    m_window->controller().listCommands().AddFileToList("C:\\Mail\\a.eml");
    m_window->controller().listCommands().AddFileToList("C:\\Mail\\b.eml");
    // The list is flushed to the grid before any row's rectangle is asked for.
    m_window->controller().flush();
    const HWND grid = c(grdFiles1);
    // Row 0 is selected and focused, then the focus moves to cmdEnd. The selected cell is
    // therefore drawn while the grid does not have the focus.
    ListView_SetItemState(grid, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ::SetFocus(c(cmdEnd));
    ::RedrawWindow(m_window->hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
    const HDC dc = ::GetDC(grid);
    // LVM_GETITEMRECT reads which rectangle to return from the left field. So LVIR_BOUNDS is
    // placed there before the call.
    RECT first{LVIR_BOUNDS, 0, 0, 0}, second{LVIR_BOUNDS, 0, 0, 0};
    ::SendMessageW(grid, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    ::SendMessageW(grid, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    const ControlSpec &spec = Control(grdFiles1);
    // The cell colours are sampled at each row's vertical middle, at a column inside the grid.
    EXPECT_EQ(::GetPixel(dc, 400, (first.top + first.bottom) / 2), colourRef(*spec.colours.selectedCell));
    EXPECT_EQ(::GetPixel(dc, 400, (second.top + second.bottom) / 2), colourRef(*spec.colours.cell));
    ASSERT_TRUE(spec.gridLines);
    // The last pixel row of each row must differ from the cell colour, which is where the grid
    // line is drawn.
    for (const RECT &cell : {first, second})
        EXPECT_NE(::GetPixel(dc, 400, cell.bottom - 1), colourRef(*spec.colours.cell)) << "no grid line under a row";
    // One row's height below the last row must show the plain background, with no further lines.
    EXPECT_EQ(::GetPixel(dc, 400, second.bottom + (second.bottom - second.top)), colourRef(*spec.colours.background))
        << "a line below the last row";
    ::ReleaseDC(grid, dc);
}

// --- Keys and buttons, routed to the controller ----------------------------------

TEST_F(WindowTest, tabFollowsTheTable_skippingDisabledConvert)
{
    // Builds the expected Tab order from the table's focus cycle. The convert button is left out
    // while it is disabled.
    auto cycleFrom = [&](bool withConvert) {
        std::vector<HWND> order;
        for (const ControlId id : FocusCycle()) {
            if (id != CmdConvert2PDF || withConvert)
                order.push_back(c(id));
        }
        // The focus starts on cmdAdd, so the first Tab reaches the second control. Rotating makes
        // the sequence end back on cmdAdd, which lets the second pass start from the same place.
        std::rotate(order.begin(), order.begin() + 1, order.end()); // from cmdAdd round to cmdAdd
        return order;
    };
    // Tab must skip disabled controls. The first pass runs before anything is listed, and the
    // second after listOne has enabled convert.
    ASSERT_EQ(::GetFocus(), c(cmdAdd));
    for (const HWND expected : cycleFrom(false)) {
        press(VK_TAB);
        EXPECT_EQ(::GetFocus(), expected) << "after Tab: " << ::GetDlgCtrlID(::GetFocus());
    }
    listOne();
    for (const HWND expected : cycleFrom(true)) {
        press(VK_TAB);
        EXPECT_EQ(::GetFocus(), expected) << "after Tab: " << ::GetDlgCtrlID(::GetFocus());
    }
}

TEST_F(WindowTest, buttonsReachTheirCommands)
{
    // A listed file enables the convert button, so every button in the cases below is clickable.
    listOne();
    // Each case pairs a button with a check on what the scripted dialogs recorded once its command
    // ran.
    struct Case {
        ControlId button;
        std::function<bool()> ran;
    } cases[] = {
        {cmdAdd, [&] { return m_dialogs.openFileRequests.size() == 1; }},
        {CmdAddFolder, [&] { return m_dialogs.folderTitles == std::vector<std::string>{"Choose Source Folder..."}; }},
        {CmdHelp, [&] { return m_dialogs.helpOpened == 1; }},
        {cmdEnd, [&] { return m_dialogs.texts() == std::vector<std::string>{"Are you sure you want to exit now?"}; }},
    };
    // cmdEnd comes last. Its exit question is left unanswered by the script, and the window stays
    // open for the focus check after the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(Control(c.button).name);
        // this->c is written out because the loop variable c hides the member function c.
        click(this->c(c.button));
        EXPECT_TRUE(c.ran());
    }
    // After the commands, the focus must rest on the last button pressed.
    EXPECT_EQ(::GetFocus(), c(cmdEnd)) << "the focus is back on the button that started the command";
}

TEST_F(WindowTest, accessKeys_altMDeafWhileConvertIsDisabled)
{
    // Alt+M, the convert command's access key, must do nothing while nothing is listed and convert
    // is disabled.
    altKey(L'm');
    EXPECT_TRUE(m_dialogs.folderTitles.empty()) << "the convert command ran while disabled";
    EXPECT_TRUE(m_dialogs.shown.empty());

    listOne();
    // Once a file is listed, Alt+M asks for the folder to save into.
    altKey(L'm');
    EXPECT_EQ(m_dialogs.folderTitles, std::vector<std::string>{"Choose Folder to Save..."}) << "Alt+M ran nothing";

    // Alt+X asks the exit question, and with no answer queued the window stays.
    altKey(L'x');
    EXPECT_EQ(m_dialogs.texts(), std::vector<std::string>{"Are you sure you want to exit now?"});

    altKey(L'h');
    EXPECT_EQ(m_dialogs.helpOpened, 1);
}

TEST_F(WindowTest, enterPressesTheFocusedButtonOnce_enterAndEscapeElsewhereRunNothing)
{
    listOne();
    // Enter and Escape, sent first to the grid and then to the main window, must start no command
    // and must not close the window.
    for (const HWND focus : {c(grdFiles1), m_window->hwnd()}) {
        ::SetFocus(focus);
        press(VK_RETURN);
        press(VK_ESCAPE);
    }
    EXPECT_TRUE(m_dialogs.shown.empty());
    EXPECT_TRUE(m_dialogs.folderTitles.empty());
    EXPECT_TRUE(m_dialogs.openFileRequests.empty());
    EXPECT_TRUE(::IsWindowVisible(m_window->hwnd()));

    // Enter presses the button that has the focus, as in any dialog; a held key once.
    ::SetFocus(c(CmdAddFolder));
    press(VK_RETURN);
    EXPECT_EQ(m_dialogs.folderTitles, std::vector<std::string>{"Choose Source Folder..."});
    // A fresh key down runs the command a second time. The auto-repeat key down, with bit 30 set
    // for the previous key state, must not. That leaves two folder requests in all.
    key(WM_KEYDOWN, VK_RETURN);
    key(WM_KEYDOWN, VK_RETURN, 1 << 30); // the key's repeat
    key(WM_KEYUP, VK_RETURN, 0xC0000001);
    EXPECT_EQ(m_dialogs.folderTitles.size(), 2u);
}

TEST_F(WindowTest, exitYes_andTheCloseBox_closeTheWindowAndEndTheLoop)
{
    // Yes is queued, so the exit question ends the window.
    m_dialogs.messageAnswers.push_back(MessageAnswer::Yes);
    const HWND window = m_window->hwnd();
    click(c(cmdEnd));
    // Answering Yes destroys the window, marks it closed and posts WM_QUIT, which the pump notes.
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(m_window->closed());
    EXPECT_TRUE(m_quitPosted);

    // The fixture is torn down and set up again inside the test to get a second window. m_dialogs
    // is a member and is not rebuilt, so its record still holds the first exit question.
    WindowTest::TearDown();
    m_quitPosted = false;
    WindowTest::SetUp();
    const HWND second = m_window->hwnd();
    ::SendMessageW(second, WM_SYSCOMMAND, SC_CLOSE, 0);
    pump();
    // Exactly one text recorded means the close box closed the window without asking a question of
    // its own.
    EXPECT_TRUE(m_dialogs.texts().size() == 1u) << "the close box asks nothing";
    EXPECT_FALSE(::IsWindow(second));
    EXPECT_TRUE(m_quitPosted);
}

TEST_F(WindowTest, aRowPickedInTheGrid_isTheListsCurrentRow)
{
    // Three short paths are added, and row 1 is then picked directly through the list view.
    for (const char *path : {"C:\\a.eml", "C:\\b.eml", "C:\\c.eml"})
        m_window->controller().listCommands().AddFileToList(path);
    m_window->controller().flush();
    // Setting the item state raises the list view's change notifications. The pump delivers them
    // to the window, and the window makes row 1 the source list's current row.
    ListView_SetItemState(c(grdFiles1), 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    pump();
    EXPECT_EQ(m_window->sourceList().currentRow(), 1);
    EXPECT_EQ(rowText(c(grdFiles1), 2), L"C:\\c.eml");
    // The count label follows the number of listed files.
    EXPECT_EQ(textOf(c(lblCount1)), L"3 files");
}

// The controller keeps the focus where the keys can reach it: a button disabled while
// its command yields gives the focus to the window, and gets it back afterwards.
class FolderScanTest : public WindowTest {
protected:
    // Three matching files give the folder scan something to add. The first folder answer points
    // at that tree.
    void SetUp() override
    {
        WindowTest::SetUp();
        for (int i = 0; i < 3; ++i)
            test::writeFile(m_tree / ("m" + std::to_string(i) + ".eml"), "x");
        m_dialogs.folderAnswers.push_back(m_tree.path());
        // Exit is pressed while the scan yields: the click waits in the queue.
        ::PostMessageW(m_window->hwnd(), WM_COMMAND, MAKEWPARAM(frmStep1::identifierOf(cmdEnd), BN_CLICKED),
                       reinterpret_cast<LPARAM>(c(cmdEnd)));
        // A message box is shown twice during the scan. For each, the text is recorded along with
        // whether Add Folder was enabled and whether the busy pointer was up.
        m_dialogs.onMessage = [this](const test::ScriptedDialogs::Shown &shown) {
            m_seen.push_back({shown.text, ::IsWindowEnabled(c(CmdAddFolder)) != FALSE, m_window->busyPointer()});
        };
    }

    // One snapshot of the window's state at the moment a message was shown.
    struct Seen {
        std::string text;
        bool addFolderEnabled;
        bool busyPointer;
    };
    test::TempDir m_tree;
    std::vector<Seen> m_seen;
};

// The exit click queued in SetUp runs while the scan yields, and is answered No.
TEST_F(FolderScanTest, exitNoDuringTheScan_goesOn_andTheFocusComesBack)
{
    ::SetFocus(c(CmdAddFolder));
    m_dialogs.messageAnswers.push_back(MessageAnswer::No);
    click(c(CmdAddFolder));
    // Two snapshots: the exit question during the scan, while Add Folder is disabled and the
    // pointer is busy, then the scan's result, with both restored.
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_EQ(m_seen[0].text, "Are you sure you want to exit now?");
    EXPECT_FALSE(m_seen[0].addFolderEnabled) << "the list commands wait while the scan yields";
    EXPECT_TRUE(m_seen[0].busyPointer);
    EXPECT_EQ(m_seen[1].text, "3 Files Added to List.");
    EXPECT_TRUE(m_seen[1].addFolderEnabled);
    EXPECT_FALSE(m_seen[1].busyPointer);
    EXPECT_EQ(rowCount(c(grdFiles1)), 3);
    // The button pressed before the scan gets the focus back after it, even though it was disabled
    // while the scan ran.
    EXPECT_EQ(::GetFocus(), c(CmdAddFolder)) << "the focus comes back to the pressed button";
    EXPECT_TRUE(::IsWindowVisible(m_window->hwnd()));
}

// The exit click is answered Yes while the scan yields. The scan stops and the window is destroyed
// only after the command has returned.
TEST_F(FolderScanTest, exitYesDuringTheScan_stopsIt_andClosesTheWindowOnceItHasUnwound)
{
    m_dialogs.messageAnswers.push_back(MessageAnswer::Yes);
    const HWND window = m_window->hwnd();
    click(c(CmdAddFolder));
    // The exit question is the only thing shown. The scan's result message is not, because the
    // user has already left.
    ASSERT_EQ(m_seen.size(), 1u) << "nothing is shown after the user has left";
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(m_quitPosted);
}

// --- Files dropped on the window ---------------------------------------------------

// What the shell hands a window that takes files: a DROPFILES header followed by the
// wide paths, each ended by NUL, and a final NUL. The window frees it (DragFinish).
HDROP dropOf(const std::vector<std::string> &paths)
{
    // std::wstring keeps embedded NULs, so each path keeps its terminator. A final NUL ends the
    // list. For example, one path L"C:\\a" gives 6 characters, or 12 bytes after the header.
    std::wstring list;
    for (const std::string &path : paths)
        list += WideOf(path) + L'\0';
    list += L'\0';
    // GHND allocates movable, zero-filled memory, so the header's point and non-client fields
    // start at zero.
    const HGLOBAL memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto *header = static_cast<DROPFILES *>(::GlobalLock(memory));
    // pFiles is the byte offset from the header to the first path, and the paths follow straight
    // after it.
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char *>(header) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    ::GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

bool takesDrops(HWND window)
{
    // WS_EX_ACCEPTFILES is the extended style that marks a window as a target for dropped files.
    return (::GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
}

class DropTest : public WindowTest {
protected:
    void SetUp() override
    {
        // The tree mixes matching and non-matching files, an upper-case extension, a nested
        // subfolder and non-ASCII names. It is built fresh for each drop test.
        WindowTest::SetUp();
        for (const char *name : {"loose/a \xc3\xa9.eml", "loose/notes.txt", "Mail/\xce\xb1\xce\xb2.EML",
                                 "Mail/Sub/\xe6\x97\xa5.eml", "Mail/readme.txt"})
            test::writeFile(m_tree / name, "x");
    }

    void postDrop(const std::vector<std::string> &relative)
    {
        // Drop paths are full paths below the test's tree, with their separators turned into
        // backslashes.
        std::vector<std::string> paths;
        for (const std::string &path : relative)
            paths.push_back(m_tree / path);
        ::PostMessageW(m_window->hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(dropOf(paths)), 0);
    }

    // The tree a drop test's files and folders live in.
    test::TempDir m_tree;
};

// The drop holds a text file, a folder and a loose file, in that order.
TEST_F(DropTest, droppedFilesAndFolders_areAddedAfterTheList)
{
    EXPECT_TRUE(takesDrops(m_window->hwnd()));
    listOne();
    // The drop is posted, so nothing is added until the following pump.
    postDrop({"loose/notes.txt", "Mail", "loose/a \xc3\xa9.eml"});
    pump();
    const HWND grid = c(grdFiles1);
    // The text files are skipped. The folder's matching files, including the one in its subfolder
    // and the upper-case extension, come before the later loose file, and all of them follow the
    // row listed earlier.
    ASSERT_EQ(rowCount(grid), 4);
    EXPECT_EQ(rowText(grid, 0), L"C:\\Mail\\a.eml");
    EXPECT_EQ(rowText(grid, 1), WideOf(m_tree / "Mail/\xce\xb1\xce\xb2.EML"));
    EXPECT_EQ(rowText(grid, 2), WideOf(m_tree / "Mail/Sub/\xe6\x97\xa5.eml"));
    EXPECT_EQ(rowText(grid, 3), WideOf(m_tree / "loose/a \xc3\xa9.eml"));
    EXPECT_EQ(textOf(c(lblCount1)), L"4 files");
    // One summary message counts only the files the drop added, not the one listed earlier.
    EXPECT_EQ(m_dialogs.texts(), std::vector<std::string>{"3 Files Added to List."});
    EXPECT_TRUE(takesDrops(m_window->hwnd()));
}

// While a command runs the window takes no files (the shell shows the no-drop
// pointer), and a drop already waiting in the queue is refused, not kept for later.
TEST_F(DropTest, whileACommandRuns_dropsAreRefused)
{
    // Add Folder scans the Mail folder, which holds two matching files.
    m_dialogs.folderAnswers = {m_tree / "Mail"};
    bool takesDropsAtBox = true;
    // When the scan's result box appears, this records whether the window was still taking drops.
    m_dialogs.onMessage = [&](const test::ScriptedDialogs::Shown &) { takesDropsAtBox = takesDrops(m_window->hwnd()); };
    // The drop is posted before the click, so it waits in the queue until the scan yields and
    // pumps.
    postDrop({"loose/a \xc3\xa9.eml"}); // handled where the folder scan yields
    click(c(CmdAddFolder));
    EXPECT_FALSE(takesDropsAtBox);
    // Only the folder's two files are counted. The refused drop added nothing.
    EXPECT_EQ(m_dialogs.texts(), std::vector<std::string>{"2 Files Added to List."});
    EXPECT_EQ(rowCount(c(grdFiles1)), 2) << "the drop was added";
    EXPECT_TRUE(takesDrops(m_window->hwnd())) << "drops are taken again once the command has ended";
    // A further pump must find no drop left over, so the refused drop was not put back in the
    // queue.
    pump();
    EXPECT_EQ(rowCount(c(grdFiles1)), 2) << "the refused drop was kept for later";
}

// --- The system's dialogs, answered from a timer ---------------------------------

std::function<void(HWND)> g_answerDialog;

// An EnumThreadWindows callback that stops at the first visible window of the standard dialog
// class. Returning FALSE ends the enumeration.
BOOL CALLBACK findDialog(HWND window, LPARAM found)
{
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    if (lstrcmpW(name, L"#32770") == 0 && ::IsWindowVisible(window)) {
        *reinterpret_cast<HWND *>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// A thread timer with no window. It fires from whatever message loop is running on this thread,
// including the modal loop of the dialog the test is waiting on.
void CALLBACK answerTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    // If the dialog has not appeared yet, the timer keeps running and tries again on its next
    // tick.
    HWND dialog = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), &findDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog || !g_answerDialog)
        return;
    ::KillTimer(nullptr, timer);
    // The handler is moved out and the global cleared before it runs. Each handler then answers
    // exactly one dialog, and a later timer tick finds nothing to do.
    auto answer = std::move(g_answerDialog);
    g_answerDialog = nullptr;
    answer(dialog);
}

TEST_F(WindowTest, systemDialogs_openFileMessageBoxAndFolderPicker)
{
    // The real system dialogs rather than the scripted ones, owned by the test's window.
    SystemDialogs dialogs;
    dialogs.setOwner(m_window->hwnd());
    test::TempDir folder;
    test::writeFile(folder / "a.eml", "x");
    test::writeFile(folder / "c \xc3\xa9.eml", "x");
    ::SetCurrentDirectoryW(WideOf(folder.path()).c_str());

    // Two files typed into the open-file dialog's name box.
    g_answerDialog = [](HWND dialog) {
        HWND name = ::GetDlgItem(dialog, 0x47C); // the name box (cmb13)
        if (!name)
            name = ::GetDlgItem(dialog, 0x480); // edt1
        ::SetWindowTextW(name, L"\"a.eml\" \"c \u00e9.eml\"");
        ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    };
    ::SetTimer(nullptr, 0, 100, &answerTimer);
    // The fields are passed exactly as the window passes them for its own open-file request.
    OpenFileRequest request{"", "Outlook Express Email Messages (*.eml)|*.eml", 0x80200, 1000};
    const OpenFileResult chosen = dialogs.chooseOpenFiles(request);
    EXPECT_FALSE(chosen.overflow);
    // The dialog's buffer is split into full paths, with the folder joined to each typed name.
    const std::vector<std::string> paths = ParseOpenFileResult(chosen.fileName);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], folder / "a.eml");
    EXPECT_EQ(paths[1], folder / "c \xc3\xa9.eml");

    // Cancel gives the empty result.
    g_answerDialog = [](HWND dialog) { ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); };
    ::SetTimer(nullptr, 0, 100, &answerTimer);
    // Cancelling the open-file dialog returns an empty file name.
    EXPECT_EQ(dialogs.chooseOpenFiles(request).fileName, "");

    // A question box: its title and text in UTF-16, owned by the window, answered No.
    std::wstring boxTitle;
    HWND boxOwner = nullptr;
    // The question box is inspected from inside its own modal loop before it is answered No.
    g_answerDialog = [&](HWND dialog) {
        boxTitle = textOf(dialog);
        boxOwner = ::GetWindow(dialog, GW_OWNER);
        ::PostMessageW(dialog, WM_COMMAND, IDNO, 0);
    };
    ::SetTimer(nullptr, 0, 100, &answerTimer);
    // The title and text are given in UTF-8, and the box must show the title unchanged.
    EXPECT_EQ(dialogs.message("Clear \xc3\xa9?", 36, "Quorvex"), MessageAnswer::No);
    EXPECT_EQ(boxTitle, L"Quorvex");
    EXPECT_EQ(boxOwner, m_window->hwnd());

    // The folder picker, cancelled: "".
    std::wstring pickerOwnerTitle;
    // The folder picker's owner is found by walking up from the dialog, and its caption is read.
    g_answerDialog = [&](HWND dialog) {
        pickerOwnerTitle = textOf(::GetWindow(dialog, GW_OWNER));
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    ::SetTimer(nullptr, 0, 100, &answerTimer);
    EXPECT_EQ(dialogs.chooseFolder("Choose Source Folder..."), "");
    EXPECT_EQ(pickerOwnerTitle, L"Quorvex") << "owned by the main window";

    // The failure report with its three answers; Escape stops, and so does Enter.
    constexpr int kEnter = -1;
    // Five answers for the failure report: its three buttons, closing the box, and Enter. The last
    // two must both mean stop.
    for (const auto &[button, expected] :
         {std::pair{SystemDialogs::kSkipButton, SkipAnswer::Skip},
          std::pair{SystemDialogs::kSkipAllButton, SkipAnswer::SkipAll},
          std::pair{SystemDialogs::kStopButton, SkipAnswer::Stop}, std::pair{IDCANCEL, SkipAnswer::Stop},
          std::pair{kEnter, SkipAnswer::Stop}}) {
        SCOPED_TRACE(button);
        // The structured binding is copied into a plain int, which the stored handler captures by
        // value.
        const int id = button;
        g_answerDialog = [id](HWND dialog) {
            // Closing stands in for Escape. Enter goes as a key down to whatever control in the
            // dialog has the focus.
            if (id == IDCANCEL)
                ::PostMessageW(dialog, WM_CLOSE, 0, 0);
            else if (id == kEnter)
                ::PostMessageW(::GetFocus() ? ::GetFocus() : dialog, WM_KEYDOWN, VK_RETURN, 1);
            else if (const HWND pressed = ::GetDlgItem(dialog, id))
                ::PostMessageW(pressed, BM_CLICK, 0, 0);
        };
        ::SetTimer(nullptr, 0, 100, &answerTimer);
        // Each pass arms a new one-shot handler and a new timer before the modal report is opened.
        EXPECT_EQ(dialogs.askToSkip(SkipQuestion{"Message 1 of 2 could not be converted", "Quorvex"}), expected);
    }
}

// The session ending while a dialog is open: each is dismissed as by Escape or Cancel.
TEST_F(WindowTest, systemDialogs_areDismissedWhenTheSessionEnds)
{
    // Each dialog is opened and then, from the timer, dismissed through dismissOpenDialogs, the
    // same way the window would when the session ends.
    SystemDialogs dialogs;
    dialogs.setOwner(m_window->hwnd());
    // dismissOpenDialogs is armed to run from within the next dialog's modal loop.
    auto dismissSoon = [&] {
        g_answerDialog = [&](HWND) { dialogs.dismissOpenDialogs(); };
        ::SetTimer(nullptr, 0, 100, &answerTimer);
    };
    dismissSoon();
    // A Yes/No question is dismissed as No, an information box as Ok, the failure report as Stop,
    // and both pickers as empty.
    EXPECT_EQ(dialogs.message("Are you sure you want to exit now?", 36, "Quorvex"), MessageAnswer::No);
    dismissSoon();
    EXPECT_EQ(dialogs.message("3 Files Added to List.", 0, "Quorvex"), MessageAnswer::Ok);
    dismissSoon();
    EXPECT_EQ(dialogs.askToSkip(SkipQuestion{"Message 1 of 2 could not be converted", "Quorvex"}), SkipAnswer::Stop);
    dismissSoon();
    EXPECT_EQ(dialogs.chooseFolder("Choose Folder to Save..."), "");
    dismissSoon();
    const OpenFileRequest request{"", "Outlook Express Email Messages (*.eml)|*.eml", 0x80200, 1000};
    EXPECT_EQ(dialogs.chooseOpenFiles(request).fileName, "");
    dialogs.dismissOpenDialogs(); // none open: nothing to do
}

TEST_F(WindowTest, help_opensTheManualBesideTheProgram_andAnEmptyTargetCallsNothing)
{
    // One recorded request to the shell.
    struct Call {
        std::wstring operation, file;
        int show;
    };
    std::vector<Call> calls;
    // The recorder replaces the real shell call, so opening help starts no program. TearDown
    // removes it.
    setShellExecutor([&](const std::wstring &operation, const std::wstring &file, int show) {
        calls.push_back({operation, file, show});
    });
    // An empty target must not reach the shell at all.
    ShellOpen("");
    EXPECT_TRUE(calls.empty());

    // The manual is expected in a help folder beside the program, opened with the "open" verb and
    // shown normally.
    SystemDialogs().openHelpManual();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, L"open");
    EXPECT_EQ(calls[0].file, WideOf(programFolder()) + L"\\help\\index.html");
    EXPECT_EQ(calls[0].show, SW_SHOWNORMAL);
}

TEST_F(WindowTest, help_withNoProgramForTheTarget_staysSilent)
{
    // The real shell, with a target no program opens (a real document would start a
    // browser on this machine).
    ShellOpen("C:\\no such folder\\nothing.quorvex-unknown");
    pump();
    EXPECT_TRUE(::IsWindowVisible(m_window->hwnd()));
}

TEST(OpenFileDialogPaths, oneFileOrAFolderWithNames)
{
    // A single file: the one full path, ended by NUL.
    const wchar_t one[] = L"C:\\Mail\\a.eml\0";
    EXPECT_EQ(OpenFileDialogPaths(one, std::size(one), 8), std::vector<std::string>{"C:\\Mail\\a.eml"});
    // A folder followed by names. Each name is joined to the folder with one backslash.
    const wchar_t several[] = L"C:\\Mail\0a.eml\0\u00e9.eml\0";
    EXPECT_EQ(OpenFileDialogPaths(several, std::size(several), 8),
              (std::vector<std::string>{"C:\\Mail\\a.eml", "C:\\Mail\\\xc3\xa9.eml"}));
    // A root folder already ends in a backslash, and no second one is added.
    const wchar_t root[] = L"C:\\\0a.eml\0b.eml\0";
    EXPECT_EQ(OpenFileDialogPaths(root, std::size(root), 4), (std::vector<std::string>{"C:\\a.eml", "C:\\b.eml"}));
    // An empty buffer gives no paths.
    const wchar_t none[] = L"\0";
    EXPECT_TRUE(OpenFileDialogPaths(none, std::size(none), 0).empty());
}

} // namespace

namespace {

// --- Converting through the real window ------------------------------------------

const char kMessage[] = "From: Ann <ann@example.com>\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\n\r\nbody\r\n";

// Returns the variable's value, or an empty string when it is not set.
std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Adds the folder through the window, then converts the list into destination,
// both folders given by the scripted pickers.
class ConvertThroughWindow : public WindowTest {
protected:
    // The two folder answers are used in order: the source for Add Folder, then the destination
    // for Convert.
    void addFolderAndConvert(const std::string &source, const std::string &destination)
    {
        m_dialogs.folderAnswers = {source, destination};
        click(c(CmdAddFolder));
        // Adding the folder must enable convert. Otherwise the rest of the helper would test
        // nothing.
        ASSERT_TRUE(::IsWindowEnabled(c(CmdConvert2PDF)));
        click(c(CmdConvert2PDF));
        EXPECT_EQ(m_dialogs.folderTitles,
                  (std::vector<std::string>{"Choose Source Folder...", "Choose Folder to Save..."}));
    }
};

// Three copies of the same message are converted, one under a non-ASCII name.
TEST_F(ConvertThroughWindow, convertsEveryRow_andShowsTheProgress)
{
    test::TempDir source, destination;
    for (const char *name : {"a.eml", "b.eml", "c \xc3\xa9.eml"})
        test::writeFile(source / name, kMessage);
    addFolderAndConvert(source.path(), destination.path());
    ASSERT_EQ(m_dialogs.shown.size(), 1u) << m_dialogs.shown.back().text;
    // After the run, the progress label shows the last message and the bar is at the top of its
    // range.
    EXPECT_EQ(textOf(c(LblProgessCurrent)), L"Message 3 (of 3)");
    EXPECT_EQ(::SendMessageW(c(ProgressBar1), PBM_GETPOS, 0, 0), 100);
    // The folder mirrored under the destination, without its drive.
    const std::string folder = source.path();
    // substr(2) drops the drive and its colon. For example, source C:\Temp\q-1 with destination
    // D:\out gives D:\out\Temp\q-1.
    const std::string mirrored = destination.path() + folder.substr(2);
    // The mbox is named after the folder's last component, so in the same example it is
    // D:\out\Temp\q-1\q-1.mbox.
    const std::string mbox = test::readFile(mirrored + folder.substr(folder.find_last_of('\\')) + ".mbox");
    std::size_t records = 0;
    for (std::size_t at = mbox.find("From ann@example.com "); at != std::string::npos;
         at = mbox.find("From ann@example.com ", at + 1))
        ++records;
    EXPECT_EQ(records, 3u);
}

TEST_F(ConvertThroughWindow, closingDuringTheRun_stopsBetweenRecords_andEndsTheWindow)
{
    test::TempDir source, destination;
    // Fifty messages make the run long enough to still be going when the queued close request is
    // handled.
    for (int i = 0; i < 50; ++i)
        test::writeFile(source / ("m" + std::to_string(i) + ".eml"), kMessage);
    m_dialogs.folderAnswers = {source.path(), destination.path()};
    click(c(CmdAddFolder));
    // The close box, pressed while the run yields.
    ::PostMessageW(m_window->hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
    const std::size_t shownBefore = m_dialogs.shown.size();
    const HWND window = m_window->hwnd();
    click(c(CmdConvert2PDF));
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(m_quitPosted);
    EXPECT_EQ(m_dialogs.shown.size(), shownBefore) << "nothing is shown after the user has left";
    // Whatever was written holds whole records only.
    const std::string folder = source.path();
    const std::string mbox = destination.path() + folder.substr(2) + folder.substr(folder.find_last_of('\\')) + ".mbox";
    if (test::fileExists(mbox)) {
        const std::string text = test::readFile(mbox);
        // The first record's length is measured up to the second "From " line. With only one
        // record, find returns npos and the whole text counts. The file's size must be a whole
        // multiple of that length.
        EXPECT_TRUE(text.empty() || text.size() % std::string(text.substr(0, text.find("From ", 1))).size() == 0)
            << "a torn record";
    }
}

// The session ending during a run (logging off, shutting down): the system asks, then
// tells. The run stops between two records, the window hides at once, nothing more
// is shown, and the window closes once the run has unwound.
TEST_F(ConvertThroughWindow, sessionEndDuringTheRun_stopsBetweenRecords_hidesAndCloses)
{
    test::TempDir source, destination;
    // Two thousand messages keep the run going long after the session messages arrive, so it can
    // be seen stopping early.
    constexpr int kMessages = 2000;
    for (int i = 0; i < kMessages; ++i)
        test::writeFile(source / ("m" + std::to_string(10000 + i) + ".eml"), kMessage);
    m_dialogs.folderAnswers = {source.path(), destination.path()};
    click(c(CmdAddFolder));
    const std::size_t shownBefore = m_dialogs.shown.size();
    const HWND window = m_window->hwnd();
    const std::string folder = source.path();
    // The same mirrored path as in the other conversion tests. Its appearing on disk shows the run
    // has started writing.
    const std::string mbox = destination.path() + folder.substr(2) + folder.substr(folder.find_last_of('\\')) + ".mbox";

    // The system's messages come from another thread, as they come from the system:
    // sent, and handled where the run lets window messages run.
    std::atomic<bool> done{false};
    DWORD_PTR allowed = 0;
    bool hiddenOnReturn = false, answered = false;
    // The other thread waits up to about 20 seconds for the mbox to appear. It then sends the
    // query and the end-of-session message in turn, each allowed 10 seconds to answer.
    std::thread session([&] {
        for (int i = 0; i < 20000 && !test::fileExists(mbox); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A message sent from another thread is handled only when the window's thread takes
        // messages. Both calls returning nonzero shows the run let messages through while it
        // wrote.
        answered = ::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &allowed)
            && ::SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, nullptr);
        // Checked right after WM_ENDSESSION returns: by then the window must already be hidden.
        hiddenOnReturn = !::IsWindowVisible(window);
        done = true;
    });
    // click runs the whole conversion. When it returns, the pump keeps handling messages until the
    // other thread has finished.
    click(c(CmdConvert2PDF));
    while (!done) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // join orders the thread's writes to answered, allowed and hiddenOnReturn before the reads
    // below. That is why plain variables are enough for them.
    session.join();
    ASSERT_TRUE(answered) << "the window did not answer while the run went on";
    EXPECT_EQ(allowed, static_cast<DWORD_PTR>(TRUE));
    EXPECT_TRUE(hiddenOnReturn);
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(m_quitPosted);
    EXPECT_EQ(m_dialogs.shown.size(), shownBefore) << "nothing is shown after the session has ended";
    // Whole records of the first messages, and not all of them.
    const std::string text = test::readFile(mbox);
    // Each record is a fixed separator line, the message, and a blank line. Every record in the
    // file must match it exactly.
    const std::string record = "From ann@example.com Mon Jan 05 09:03:07 2009\r\n" + std::string(kMessage) + "\r\n";
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.size() % record.size(), 0u) << "a torn record";
    for (std::size_t at = 0; at + record.size() <= text.size(); at += record.size())
        ASSERT_EQ(text.compare(at, record.size(), record), 0) << "record at " << at;
    // Fewer records than messages shows the run stopped early rather than finishing.
    EXPECT_LT(text.size() / record.size(), static_cast<std::size_t>(kMessages)) << "the run went on to the end";
}

// The window converts the folder QUORVEX_WINDOW_E2E_SOURCE into
// QUORVEX_WINDOW_E2E_DEST; window_end_to_end.py compares the result with what the
// Linux program writes. Skipped when they are not given.
TEST_F(ConvertThroughWindow, endToEnd_folderGivenByTheCaller)
{
    // Both folders come from the environment. The test is skipped when either one is empty or
    // unset.
    const std::string source = environment("QUORVEX_WINDOW_E2E_SOURCE");
    const std::string destination = environment("QUORVEX_WINDOW_E2E_DEST");
    if (source.empty() || destination.empty())
        GTEST_SKIP() << "run by window_end_to_end.py";
    addFolderAndConvert(source, destination);
    // Every recorded message text is printed, for the calling script to read.
    for (const auto &shown : m_dialogs.shown)
        std::printf("shown: %s\n", shown.text.c_str());
}

} // namespace
