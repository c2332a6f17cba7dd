// The Windows window, driven in this process through the Win32 API: its controls
// read back from the real window, its keys, its commands with scripted dialogs, and
// the system's dialogs answered from a timer. Needs a display (Xvfb under Wine).

#include "win32/frmstep1.h"
#include "commands/openfileresult.h"
#include "win32/shellopen.h"
#include "testsupport/tempdir.h"
#include "win32/win32dialogs.h"
#include "win32/win32windowport.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <objbase.h>
#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace quorvex;
using namespace quorvex::win32;

namespace {

// Answers the window's dialogs from queues, and records what was asked.
class ScriptedDialogs final : public Win32Dialogs {
public:
    struct Shown {
        std::string text;
        int style;
        std::string title;
        HWND owner;
    };
    std::deque<OpenFileResult> files;
    std::deque<std::string> folders;
    std::deque<MessageAnswer> answers;
    std::deque<SkipAnswer> skipChoices;
    std::function<void(const Shown &)> onMessage;
    std::vector<Shown> shown;
    std::vector<OpenFileRequest> fileRequests;
    std::vector<std::string> folderTitles;
    std::vector<HWND> owners;

    OpenFileResult chooseOpenFiles(HWND owner, const OpenFileRequest &request) override
    {
        owners.push_back(owner);
        fileRequests.push_back(request);
        return take(files, OpenFileResult{});
    }
    std::string chooseFolder(HWND owner, const std::string &title) override
    {
        owners.push_back(owner);
        folderTitles.push_back(title);
        return take(folders, std::string());
    }
    MessageAnswer message(HWND owner, const std::string &text, int style, const std::string &title) override
    {
        shown.push_back({text, style, title, owner});
        if (onMessage)
            onMessage(shown.back());
        return take(answers, MessageStyle::buttonsOf(style) == MessageStyle::kYesNo ? MessageAnswer::No : MessageAnswer::Ok);
    }

    SkipAnswer askToSkip(HWND owner, const std::string &text, const std::string &title) override
    {
        shown.push_back({text, MessageStyle::kExclamation, title, owner});
        if (onMessage)
            onMessage(shown.back());
        return take(skipChoices, SkipAnswer::Stop);
    }

private:
    template <typename T> static T take(std::deque<T> &queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        T next = std::move(queue.front());
        queue.pop_front();
        return next;
    }
};

std::wstring textOf(HWND window)
{
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring classOf(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

RECT rectInParent(HWND control)
{
    RECT rect{};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(control), reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

std::wstring rowText(HWND list, int row)
{
    std::wstring text(4096, L'\0');
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    const auto length = ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

int rowCount(HWND list)
{
    return static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ::InitCommonControls();
    }

    void SetUp() override
    {
        m_window = std::make_unique<frmStep1>(m_dialogs);
        ASSERT_TRUE(m_window->create(::GetModuleHandleW(nullptr))) << "no window: is DISPLAY set?";
        m_window->show();
        ::SetForegroundWindow(m_window->hwnd());
        ::SetFocus(m_window->cmdAdd);
        pump();
    }

    void TearDown() override
    {
        m_window.reset();
        pump();
        setShellExecutor({});
    }

    // Handles the queued messages as the window's loop does; notes a quit request.
    void pump()
    {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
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
        msg.hwnd = ::GetFocus() ? ::GetFocus() : m_window->hwnd();
        msg.message = message;
        msg.wParam = code;
        msg.lParam = flags;
        m_window->dispatch(msg);
        pump();
    }
    void press(WPARAM virtualKey) { key(WM_KEYDOWN, virtualKey), key(WM_KEYUP, virtualKey, 0xC0000001); }
    void altKey(wchar_t letter) { key(WM_SYSCHAR, letter, 1 << 29); }

    void click(HWND button)
    {
        ::SendMessageW(button, BM_CLICK, 0, 0);
        pump();
    }

    ScriptedDialogs m_dialogs;
    std::unique_ptr<frmStep1> m_window;
    bool m_quitPosted = false;
};

constexpr int px(int twips) { return twips / 15; }

// --- The controls as the window shows them ---------------------------------------

struct ControlRow {
    const char *name;
    HWND frmStep1::*control;
    const wchar_t *windowClass;
    const wchar_t *text;
    int left, top, width, height; // twips, from the parent's top-left corner
    bool inPicture3;
    DWORD stylesSet;   // all of these
    DWORD stylesClear; // none of these
    bool enabled;
};

constexpr DWORD kButton = WS_TABSTOP;
constexpr DWORD kNotButton = BS_DEFPUSHBUTTON | BS_TYPEMASK;
constexpr DWORD kLabel = SS_LEFTNOWORDWRAP | SS_NOPREFIX;

const ControlRow kControls[] = {
    {"ProgressBar1", &frmStep1::ProgressBar1, L"msctls_progress32", L"", 240, 4200, 7695, 255, false, 0,
     WS_TABSTOP | PBS_VERTICAL, true},
    {"Picture3", &frmStep1::Picture3, L"Quorvex.PictureBox", L"", 240, 5520, 7695, 495, false, 0, WS_TABSTOP, true},
    {"CmdHelp", &frmStep1::CmdHelp, L"Button", L"&Help Manual", 0, 0, 1695, 375, true, kButton, kNotButton, true},
    {"cmdEnd", &frmStep1::cmdEnd, L"Button", L"E&xit", 6360, 0, 1335, 375, true, kButton, kNotButton, true},
    {"CmdConvert2PDF", &frmStep1::CmdConvert2PDF, L"Button", L"Convert &Messages to Mac Mail", 2760, 4680, 2655, 435,
     false, kButton, kNotButton, false},
    {"CmdAddFolder", &frmStep1::CmdAddFolder, L"Button", L"Add Folder having EML File(s)...", 2400, 960, 2775, 375,
     false, kButton, kNotButton, true},
    {"cmdClear1", &frmStep1::cmdClear1, L"Button", L"Clear File(s)...", 6240, 960, 1695, 375, false, kButton,
     kNotButton, true},
    {"cmdAdd", &frmStep1::cmdAdd, L"Button", L"Add EML File(s)...", 240, 960, 1815, 375, false, kButton, kNotButton,
     true},
    {"grdFiles1", &frmStep1::grdFiles1, L"SysListView32", L"", 240, 1800, 7695, 1575, false,
     WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL, 0, true},
    {"Image1", &frmStep1::Image1, L"Static", L"", 240, 3800, 330, 330, false, SS_OWNERDRAW, WS_TABSTOP, true},
    {"LblProgessCurrent", &frmStep1::LblProgessCurrent, L"Static", L"Message 0 (of 0)", 720, 3840, 6255, 255, false,
     kLabel, WS_TABSTOP | WS_BORDER, true},
    {"Label4", &frmStep1::Label4, L"Static", L"Converting Messages...", 240, 3480, 2535, 255, false, kLabel,
     WS_TABSTOP | WS_BORDER, true},
    {"lblCopyright", &frmStep1::lblCopyright, L"Static", L"Copyright \u00a9 2026 The Quorvex developers", 240, 480,
     6135, 255, false, kLabel, WS_TABSTOP | WS_BORDER, true},
    {"lblTitle", &frmStep1::lblTitle, L"Static", L"Quorvex", 240, 120, 7695, 375, false, kLabel,
     WS_TABSTOP | WS_BORDER, true},
    {"Shape1", &frmStep1::Shape1, L"Static", L"", 0, 5400, 8415, 855, false, SS_OWNERDRAW, WS_TABSTOP, true},
    {"lblCount1", &frmStep1::lblCount1, L"Static", L"0 files", 270, 1560, 7695, 255, false, kLabel,
     WS_TABSTOP | WS_BORDER, true},
    {"Shape2", &frmStep1::Shape2, L"Static", L"", -120, 0, 8415, 855, false, SS_OWNERDRAW, WS_TABSTOP, true},
};

TEST_F(WindowTest, controlsReadBackAsLaidOut)
{
    const HWND window = m_window->hwnd();
    for (const ControlRow &row : kControls) {
        SCOPED_TRACE(row.name);
        const HWND control = m_window.get()->*row.control;
        ASSERT_TRUE(::IsWindow(control));
        EXPECT_EQ(::GetParent(control), row.inPicture3 ? m_window->Picture3 : window);
        EXPECT_EQ(classOf(control), row.windowClass);
        EXPECT_EQ(textOf(control), row.text);
        const RECT rect = rectInParent(control);
        EXPECT_EQ(rect.left, px(row.left));
        EXPECT_EQ(rect.top, px(row.top));
        EXPECT_EQ(rect.right - rect.left, px(row.width));
        EXPECT_EQ(rect.bottom - rect.top, px(row.height));
        const DWORD style = static_cast<DWORD>(::GetWindowLongW(control, GWL_STYLE));
        EXPECT_EQ(style & row.stylesSet, row.stylesSet);
        if (row.stylesClear == kNotButton)
            EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON)) << "a push button, not the default";
        else
            EXPECT_EQ(style & row.stylesClear, 0u);
        EXPECT_TRUE(style & WS_VISIBLE);
        EXPECT_EQ(::IsWindowEnabled(control) != FALSE, row.enabled);
    }
}

TEST_F(WindowTest, windowFrameFontsAndInitialState)
{
    const HWND window = m_window->hwnd();
    EXPECT_EQ(textOf(window), L"Quorvex");
    RECT client{};
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, 543);
    EXPECT_EQ(client.bottom, 401);
    const LONG style = ::GetWindowLongW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME) << "a fixed frame";
    EXPECT_EQ(::GetMenu(window), nullptr);
    EXPECT_NE(::SendMessageW(window, WM_GETICON, ICON_BIG, 0) | ::GetClassLongPtrW(window, GCLP_HICON), 0u);

    // Centred on the work area.
    RECT frame{}, work{};
    ::GetWindowRect(window, &frame);
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_LE(std::abs((frame.left + frame.right) - (work.left + work.right)), 1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (work.top + work.bottom)), 1);

    // Tahoma 8.25 pt everywhere, the title 14.25 pt bold (at 96 dpi: 11 and 19 pixels).
    for (const HWND control : {m_window->cmdAdd, m_window->lblCount1, m_window->grdFiles1, m_window->cmdEnd,
                               m_window->lblTitle}) {
        LOGFONTW font{};
        ASSERT_NE(::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font), 0);
        EXPECT_STREQ(font.lfFaceName, L"Tahoma");
        EXPECT_EQ(font.lfCharSet, ANSI_CHARSET);
        const bool title = control == m_window->lblTitle;
        EXPECT_EQ(font.lfHeight, title ? -19 : -11);
        EXPECT_EQ(font.lfWeight, title ? FW_BOLD : FW_NORMAL);
    }

    // The grid: one empty row, one column wider than the grid; the bar empty, 0 to 100.
    EXPECT_EQ(rowCount(m_window->grdFiles1), 1);
    EXPECT_EQ(rowText(m_window->grdFiles1, 0), L"");
    EXPECT_EQ(::SendMessageW(m_window->grdFiles1, LVM_GETCOLUMNWIDTH, 0, 0), 667) << "10000 twips";
    EXPECT_EQ(::SendMessageW(m_window->ProgressBar1, PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(::SendMessageW(m_window->ProgressBar1, PBM_GETRANGE, FALSE, 0), 100);
    EXPECT_EQ(::SendMessageW(m_window->ProgressBar1, PBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(::GetFocus(), m_window->cmdAdd);

    // Both header labels lie above the navy band, the container above the footer band.
    auto depth = [&](HWND control) {
        int at = 0;
        for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT), ++at) {
            if (child == control)
                return at;
        }
        return -1;
    };
    EXPECT_LT(depth(m_window->lblTitle), depth(m_window->Shape2));
    EXPECT_LT(depth(m_window->lblCopyright), depth(m_window->Shape2));
    EXPECT_LT(depth(m_window->Picture3), depth(m_window->Shape1));
}

TEST_F(WindowTest, colours_bandsLabelsCellsAndTick)
{
    const HWND window = m_window->hwnd();
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
    const HDC dc = ::GetDC(window);
    struct Probe {
        const char *what;
        int x, y;
        COLORREF colour;
    };
    const Probe probes[] = {
        {"header band, right of the labels", 538, 30, RGB(0, 0, 128)},
        {"header band's white top line", 300, 0, RGB(255, 255, 255)},
        {"header band's white lower line", 300, 56, RGB(255, 255, 255)},
        {"footer band", 538, 395, RGB(255, 255, 255)},
        {"footer band's silver top line", 300, 360, RGB(192, 192, 192)},
        {"container between Help and Exit", 250, 380, RGB(255, 255, 255)},
        {"empty cell of row 0", 400, 124, RGB(255, 255, 191)},
        {"below the last row", 400, 200, RGB(255, 255, 255)},
        {"window background", 400, 240, ::GetSysColor(COLOR_BTNFACE)},
    };
    for (const Probe &probe : probes)
        EXPECT_EQ(::GetPixel(dc, probe.x, probe.y), probe.colour) << probe.what;
    // The tick: green at its centre, the background at its corner.
    const COLORREF tick = ::GetPixel(dc, 16 + 11, 253 + 13);
    EXPECT_GT(GetGValue(tick), GetRValue(tick) + 40) << std::hex << tick;
    ::ReleaseDC(window, dc);

    // The header labels: white on navy.
    const HDC memory = ::CreateCompatibleDC(nullptr);
    for (const HWND label : {m_window->lblTitle, m_window->lblCopyright}) {
        const auto brush = reinterpret_cast<HBRUSH>(
            ::SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(memory), reinterpret_cast<LPARAM>(label)));
        LOGBRUSH fill{};
        ::GetObjectW(brush, sizeof fill, &fill);
        EXPECT_EQ(fill.lbColor, RGB(0, 0, 128));
        EXPECT_EQ(::GetTextColor(memory), RGB(255, 255, 255));
    }
    ::SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(memory),
                   reinterpret_cast<LPARAM>(m_window->LblProgessCurrent));
    EXPECT_EQ(::GetTextColor(memory), RGB(0, 0, 0));
    ::DeleteDC(memory);
}

TEST_F(WindowTest, selectedCellIsLightGrey)
{
    m_dialogs.files.push_back({false, std::string("C:\\Mail\0a.eml\0b.eml\0", 20), 0});
    click(m_window->cmdAdd);
    ListView_SetItemState(m_window->grdFiles1, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ::SetFocus(m_window->cmdEnd);
    ::RedrawWindow(m_window->hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
    const HDC dc = ::GetDC(m_window->grdFiles1);
    RECT first{LVIR_BOUNDS, 0, 0, 0}, second{LVIR_BOUNDS, 0, 0, 0};
    ::SendMessageW(m_window->grdFiles1, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    ::SendMessageW(m_window->grdFiles1, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    EXPECT_EQ(::GetPixel(dc, 400, (first.top + first.bottom) / 2), RGB(224, 224, 224));
    EXPECT_EQ(::GetPixel(dc, 400, (second.top + second.bottom) / 2), RGB(255, 255, 191));
    ::ReleaseDC(m_window->grdFiles1, dc);
}

// --- Keys ------------------------------------------------------------------------

TEST_F(WindowTest, tabVisitsTheButtonsAndTheGridInTheirOrder_skippingDisabledConvert)
{
    const std::vector<HWND> withoutConvert{m_window->cmdClear1, m_window->CmdAddFolder, m_window->grdFiles1,
                                           m_window->cmdEnd,    m_window->CmdHelp,      m_window->cmdAdd};
    ASSERT_EQ(::GetFocus(), m_window->cmdAdd);
    for (const HWND expected : withoutConvert) {
        press(VK_TAB);
        EXPECT_EQ(::GetFocus(), expected) << "after Tab: " << ::GetDlgCtrlID(::GetFocus());
    }

    m_window->commandState().setConvertEnabled(true);
    const std::vector<HWND> withConvert{m_window->cmdClear1, m_window->CmdAddFolder, m_window->grdFiles1,
                                        m_window->CmdConvert2PDF, m_window->cmdEnd, m_window->CmdHelp,
                                        m_window->cmdAdd};
    for (const HWND expected : withConvert) {
        press(VK_TAB);
        EXPECT_EQ(::GetFocus(), expected) << "after Tab: " << ::GetDlgCtrlID(::GetFocus());
    }
}

TEST_F(WindowTest, accessKeys_altMDeafWhileConvertIsDisabled)
{
    altKey(L'm');
    EXPECT_TRUE(m_dialogs.folderTitles.empty()) << "the convert command ran while disabled";
    EXPECT_TRUE(m_dialogs.shown.empty());

    m_window->commandState().setConvertEnabled(true);
    altKey(L'm');
    EXPECT_EQ(m_dialogs.shown.size() + m_dialogs.folderTitles.size(), 1u) << "Alt+M ran nothing once enabled";

    m_dialogs.shown.clear();
    altKey(L'x');
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_EQ(m_dialogs.shown[0].text, "Are you sure you want to exit now?");

    std::vector<std::wstring> opened;
    setShellExecutor([&](const std::wstring &, const std::wstring &file, int) { opened.push_back(file); });
    altKey(L'h');
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(WindowTest, enterAndEscapeWithNoButtonFocused_runNothing)
{
    m_window->commandState().setConvertEnabled(true);
    for (const HWND focus : {m_window->grdFiles1, m_window->hwnd()}) {
        ::SetFocus(focus);
        press(VK_RETURN);
        press(VK_ESCAPE);
    }
    EXPECT_TRUE(m_dialogs.shown.empty());
    EXPECT_TRUE(m_dialogs.folderTitles.empty());
    EXPECT_TRUE(m_dialogs.fileRequests.empty());
    EXPECT_TRUE(::IsWindowVisible(m_window->hwnd()));

    // Enter presses the button that has the focus, as in any dialog.
    ::SetFocus(m_window->CmdAddFolder);
    press(VK_RETURN);
    EXPECT_EQ(m_dialogs.folderTitles, std::vector<std::string>{"Choose Source Folder..."});
}

// --- Exit, the close box, Help --------------------------------------------------

TEST_F(WindowTest, exitNo_keepsEverything_exitYes_closesAndEndsTheLoop)
{
    m_dialogs.files.push_back({false, "C:\\Mail\\a.eml", 0});
    click(m_window->cmdAdd);
    m_dialogs.answers.push_back(MessageAnswer::No);
    click(m_window->cmdEnd);
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_EQ(m_dialogs.shown[0].text, "Are you sure you want to exit now?");
    EXPECT_EQ(m_dialogs.shown[0].style, 36);
    EXPECT_EQ(m_dialogs.shown[0].title, "Quorvex");
    EXPECT_EQ(m_dialogs.shown[0].owner, m_window->hwnd());
    EXPECT_TRUE(::IsWindowVisible(m_window->hwnd()));
    EXPECT_EQ(rowText(m_window->grdFiles1, 0), L"C:\\Mail\\a.eml");
    EXPECT_EQ(textOf(m_window->lblCount1), L"1 files");
    EXPECT_FALSE(m_quitPosted);

    m_dialogs.answers.push_back(MessageAnswer::Yes);
    const HWND window = m_window->hwnd();
    click(m_window->cmdEnd);
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(m_window->closed());
    EXPECT_TRUE(m_quitPosted);
}

TEST_F(WindowTest, closeBox_closesWithoutAsking)
{
    const HWND window = m_window->hwnd();
    ::SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    pump();
    EXPECT_TRUE(m_dialogs.shown.empty());
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(m_quitPosted);
}

TEST_F(WindowTest, help_opensTheManualBesideTheProgram_andAnEmptyTargetCallsNothing)
{
    struct Call {
        std::wstring operation, file;
        int show;
    };
    std::vector<Call> calls;
    setShellExecutor([&](const std::wstring &operation, const std::wstring &file, int show) {
        calls.push_back({operation, file, show});
    });
    ShellOpen("");
    EXPECT_TRUE(calls.empty());

    click(m_window->CmdHelp);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, L"open");
    EXPECT_EQ(calls[0].file, Wide(programFolder()) + L"\\help\\index.html");
    EXPECT_EQ(calls[0].show, SW_SHOWNORMAL);
    EXPECT_TRUE(m_dialogs.shown.empty()) << "Help shows nothing of its own";
}

TEST_F(WindowTest, help_withNoProgramForTheTarget_staysSilent)
{
    // The real shell, with a target no program opens (a real document would start a
    // browser on this machine).
    ShellOpen("C:\\no such folder\\nothing.quorvex-unknown");
    pump();
    EXPECT_TRUE(m_dialogs.shown.empty());
    EXPECT_TRUE(::IsWindowVisible(m_window->hwnd()));
}

// --- The commands with scripted dialogs ----------------------------------------

TEST_F(WindowTest, addFiles_listsTheChosenFiles_andEnablesConvert)
{
    const std::string result = std::string("C:\\Mail\\\xce\xb1\xce\xb2") + '\0' + "a.eml" + '\0' + "c \xc3\xa9.eml" + '\0';
    m_dialogs.files.push_back({false, result, 0});
    click(m_window->cmdAdd);
    ASSERT_EQ(m_dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(m_dialogs.fileRequests[0].filter, "Outlook Express Email Messages (*.eml)|*.eml");
    EXPECT_EQ(m_dialogs.fileRequests[0].flags, 0x80200u);
    EXPECT_EQ(m_dialogs.fileRequests[0].maxFileSize, 1000u);
    EXPECT_EQ(m_dialogs.owners[0], m_window->hwnd());
    ASSERT_EQ(rowCount(m_window->grdFiles1), 2);
    EXPECT_EQ(rowText(m_window->grdFiles1, 0), L"C:\\Mail\\\u03b1\u03b2\\a.eml");
    EXPECT_EQ(rowText(m_window->grdFiles1, 1), L"C:\\Mail\\\u03b1\u03b2\\c \u00e9.eml");
    EXPECT_EQ(textOf(m_window->lblCount1), L"2 files");
    EXPECT_TRUE(::IsWindowEnabled(m_window->CmdConvert2PDF));

    // Cancel empties the list and leaves convert as it was.
    click(m_window->cmdAdd);
    EXPECT_EQ(rowCount(m_window->grdFiles1), 1);
    EXPECT_EQ(rowText(m_window->grdFiles1, 0), L"");
    EXPECT_EQ(textOf(m_window->lblCount1), L"0 files");
    EXPECT_TRUE(::IsWindowEnabled(m_window->CmdConvert2PDF));
}

TEST_F(WindowTest, addFilesOverflow_warnsWithTheCount_andLeavesTheListEmpty)
{
    m_dialogs.files.push_back({false, "C:\\Mail\\a.eml", 0});
    click(m_window->cmdAdd);
    m_dialogs.files.push_back({true, "", 37});
    click(m_window->cmdAdd);
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_EQ(m_dialogs.shown[0].text, "Please select only 37 files at a time");
    EXPECT_EQ(m_dialogs.shown[0].style, 48);
    EXPECT_EQ(rowCount(m_window->grdFiles1), 1);
    EXPECT_EQ(textOf(m_window->lblCount1), L"0 files");
}

TEST_F(WindowTest, clear_asksFirst_noKeeps_yesEmpties)
{
    click(m_window->cmdClear1);
    EXPECT_TRUE(m_dialogs.shown.empty()) << "nothing to clear, nothing asked";

    m_dialogs.files.push_back({false, std::string("C:\\M\0a.eml\0b.eml\0", 17), 0});
    click(m_window->cmdAdd);
    m_dialogs.answers = {MessageAnswer::No, MessageAnswer::Yes};
    click(m_window->cmdClear1);
    EXPECT_EQ(rowCount(m_window->grdFiles1), 2);
    click(m_window->cmdClear1);
    ASSERT_EQ(m_dialogs.shown.size(), 2u);
    EXPECT_EQ(m_dialogs.shown[1].text, "Do you want to clear all the files in the list\r\n Proceed?");
    EXPECT_EQ(m_dialogs.shown[1].style, 36);
    EXPECT_EQ(rowCount(m_window->grdFiles1), 1);
    EXPECT_EQ(rowText(m_window->grdFiles1, 0), L"");
    EXPECT_EQ(textOf(m_window->lblCount1), L"0 files");
    EXPECT_TRUE(::IsWindowEnabled(m_window->CmdConvert2PDF)) << "clearing keeps the convert button";
}

TEST_F(WindowTest, addFolder_listsEveryEmlBelowIt_inAnyScript)
{
    test::TempDir tree;
    const std::vector<std::string> files{
        tree / "root.EML",
        tree / "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1\\\xe6\x97\xa5\xe6\x9c\xac.eml", // Greek, CJK
        tree / "sub\\c \xc3\xa9.eml",
        tree / "sub\\notes.txt",
    };
    for (const std::string &file : files)
        test::writeFile(file, "From: a@b\r\n\r\nx\r\n");
    m_dialogs.folders.push_back(tree.path());
    click(m_window->CmdAddFolder);

    EXPECT_EQ(m_dialogs.folderTitles, std::vector<std::string>{"Choose Source Folder..."});
    ASSERT_EQ(rowCount(m_window->grdFiles1), 3);
    EXPECT_EQ(rowText(m_window->grdFiles1, 0), Wide(files[0]));
    EXPECT_EQ(rowText(m_window->grdFiles1, 1), Wide(files[2])) << "folders in byte order: sub first";
    EXPECT_EQ(rowText(m_window->grdFiles1, 2), Wide(files[1]));
    EXPECT_EQ(textOf(m_window->lblCount1), L"3 files");
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_EQ(m_dialogs.shown[0].text, "3 Files Added to List.");
    EXPECT_EQ(m_dialogs.shown[0].style, 0);
    EXPECT_TRUE(::IsWindowEnabled(m_window->CmdConvert2PDF));
    EXPECT_FALSE(m_window->port().busyPointer());
    for (const HWND button : {m_window->cmdAdd, m_window->CmdAddFolder, m_window->cmdClear1})
        EXPECT_TRUE(::IsWindowEnabled(button));

    // A folder without messages: 0 added, convert disabled though the list is not empty.
    test::TempDir empty;
    m_dialogs.folders.push_back(empty.path());
    click(m_window->CmdAddFolder);
    EXPECT_EQ(m_dialogs.shown.back().text, "0 Files Added to List.");
    EXPECT_FALSE(::IsWindowEnabled(m_window->CmdConvert2PDF));
    EXPECT_EQ(rowCount(m_window->grdFiles1), 3);
}

class FolderScanTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        for (int i = 0; i < 3; ++i)
            test::writeFile(m_tree / ("m" + std::to_string(i) + ".eml"), "x");
        m_dialogs.folders.push_back(m_tree.path());
        // Exit is pressed while the scan yields: the click waits in the queue.
        ::PostMessageW(m_window->hwnd(), WM_COMMAND, MAKEWPARAM(frmStep1::kCmdEnd, BN_CLICKED),
                       reinterpret_cast<LPARAM>(m_window->cmdEnd));
        m_dialogs.onMessage = [this](const ScriptedDialogs::Shown &shown) {
            m_seen.push_back({shown.text, ::IsWindowEnabled(m_window->CmdAddFolder) != FALSE,
                              m_window->port().busyPointer()});
        };
    }

    struct Seen {
        std::string text;
        bool addFolderEnabled;
        bool busyPointer;
    };
    test::TempDir m_tree;
    std::vector<Seen> m_seen;
};

TEST_F(FolderScanTest, exitNoDuringTheScan_goesOn_withTheListCommandsDisabledMeanwhile)
{
    ::SetFocus(m_window->CmdAddFolder);
    m_dialogs.answers.push_back(MessageAnswer::No);
    click(m_window->CmdAddFolder);
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_EQ(m_seen[0].text, "Are you sure you want to exit now?");
    EXPECT_FALSE(m_seen[0].addFolderEnabled) << "the list commands wait while the scan yields";
    EXPECT_TRUE(m_seen[0].busyPointer);
    EXPECT_EQ(m_seen[1].text, "3 Files Added to List.");
    EXPECT_TRUE(m_seen[1].addFolderEnabled);
    EXPECT_FALSE(m_seen[1].busyPointer);
    EXPECT_EQ(rowCount(m_window->grdFiles1), 3);
    EXPECT_EQ(::GetFocus(), m_window->CmdAddFolder) << "the focus comes back to the pressed button";
    EXPECT_TRUE(::IsWindowVisible(m_window->hwnd()));
}

TEST_F(FolderScanTest, exitYesDuringTheScan_stopsIt_andClosesTheWindowOnceItHasUnwound)
{
    m_dialogs.answers.push_back(MessageAnswer::Yes);
    const HWND window = m_window->hwnd();
    click(m_window->CmdAddFolder);
    ASSERT_EQ(m_seen.size(), 1u) << "nothing is shown after the user has left";
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(m_quitPosted);
}

// --- The system's dialogs, answered from a timer ---------------------------------

std::function<void(HWND)> g_answerDialog;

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

void CALLBACK answerTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), &findDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog || !g_answerDialog)
        return;
    ::KillTimer(nullptr, timer);
    auto answer = std::move(g_answerDialog);
    g_answerDialog = nullptr;
    answer(dialog);
}

TEST_F(WindowTest, systemDialogs_openFileMessageBoxAndFolderPicker)
{
    SystemDialogs dialogs;
    test::TempDir folder;
    test::writeFile(folder / "a.eml", "x");
    test::writeFile(folder / "c \xc3\xa9.eml", "x");
    ::SetCurrentDirectoryW(Wide(folder.path()).c_str());

    // Two files typed into the open-file dialog's name box.
    g_answerDialog = [](HWND dialog) {
        HWND name = ::GetDlgItem(dialog, 0x47C); // the name box (cmb13)
        if (!name)
            name = ::GetDlgItem(dialog, 0x480); // edt1
        ::SetWindowTextW(name, L"\"a.eml\" \"c \u00e9.eml\"");
        ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    };
    ::SetTimer(nullptr, 0, 100, &answerTimer);
    OpenFileRequest request{"", "Outlook Express Email Messages (*.eml)|*.eml", 0x80200, 1000};
    const OpenFileResult chosen = dialogs.chooseOpenFiles(m_window->hwnd(), request);
    EXPECT_FALSE(chosen.overflow);
    const std::vector<std::string> paths = ParseOpenFileResult(chosen.fileName);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], folder / "a.eml");
    EXPECT_EQ(paths[1], folder / "c \xc3\xa9.eml");

    // Cancel gives the empty result.
    g_answerDialog = [](HWND dialog) { ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); };
    ::SetTimer(nullptr, 0, 100, &answerTimer);
    EXPECT_EQ(dialogs.chooseOpenFiles(m_window->hwnd(), request).fileName, "");

    // A question box: its title and text in UTF-16, answered No.
    std::wstring boxTitle;
    g_answerDialog = [&](HWND dialog) {
        boxTitle = textOf(dialog);
        ::PostMessageW(dialog, WM_COMMAND, IDNO, 0);
    };
    ::SetTimer(nullptr, 0, 100, &answerTimer);
    EXPECT_EQ(dialogs.message(m_window->hwnd(), "Clear \xc3\xa9?", 36, "Quorvex"), MessageAnswer::No);
    EXPECT_EQ(boxTitle, L"Quorvex");

    // The folder picker, cancelled: "".
    std::wstring pickerOwnerTitle;
    g_answerDialog = [&](HWND dialog) {
        pickerOwnerTitle = textOf(::GetWindow(dialog, GW_OWNER));
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    ::SetTimer(nullptr, 0, 100, &answerTimer);
    EXPECT_EQ(dialogs.chooseFolder(m_window->hwnd(), "Choose Source Folder..."), "");
    EXPECT_EQ(pickerOwnerTitle, L"Quorvex") << "owned by the main window";

    // The failure report with its three answers; Escape stops.
    for (const auto &[button, expected] : {std::pair{SystemDialogs::kSkipButton, SkipAnswer::Skip},
                                           std::pair{SystemDialogs::kSkipAllButton, SkipAnswer::SkipAll},
                                           std::pair{SystemDialogs::kStopButton, SkipAnswer::Stop},
                                           std::pair{IDCANCEL, SkipAnswer::Stop}}) {
        SCOPED_TRACE(button);
        const int id = button;
        g_answerDialog = [id](HWND dialog) {
            if (id == IDCANCEL)
                ::PostMessageW(dialog, WM_CLOSE, 0, 0);
            else if (const HWND pressed = ::GetDlgItem(dialog, id))
                ::PostMessageW(pressed, BM_CLICK, 0, 0);
        };
        ::SetTimer(nullptr, 0, 100, &answerTimer);
        EXPECT_EQ(dialogs.askToSkip(m_window->hwnd(), "Message 1 of 2 could not be converted", "Quorvex"), expected);
    }
}

TEST(OpenFileDialogPaths, oneFileOrAFolderWithNames)
{
    const wchar_t one[] = L"C:\\Mail\\a.eml\0";
    EXPECT_EQ(OpenFileDialogPaths(one, std::size(one), 8), std::vector<std::string>{"C:\\Mail\\a.eml"});
    const wchar_t several[] = L"C:\\Mail\0a.eml\0\u00e9.eml\0";
    EXPECT_EQ(OpenFileDialogPaths(several, std::size(several), 8),
              (std::vector<std::string>{"C:\\Mail\\a.eml", "C:\\Mail\\\xc3\xa9.eml"}));
    const wchar_t root[] = L"C:\\\0a.eml\0b.eml\0";
    EXPECT_EQ(OpenFileDialogPaths(root, std::size(root), 4),
              (std::vector<std::string>{"C:\\a.eml", "C:\\b.eml"}));
    const wchar_t none[] = L"\0";
    EXPECT_TRUE(OpenFileDialogPaths(none, std::size(none), 0).empty());
}

} // namespace

namespace {

// --- Converting through the real window ------------------------------------------

const char kMessage[] = "From: Ann <ann@example.com>\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\n\r\nbody\r\n";

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Adds the folder through the window, then converts the list into destination,
// both folders given by the scripted pickers.
class ConvertThroughWindow : public WindowTest {
protected:
    void addFolderAndConvert(const std::string &source, const std::string &destination)
    {
        m_dialogs.folders = {source, destination};
        click(m_window->CmdAddFolder);
        ASSERT_TRUE(::IsWindowEnabled(m_window->CmdConvert2PDF));
        click(m_window->CmdConvert2PDF);
        EXPECT_EQ(m_dialogs.folderTitles,
                  (std::vector<std::string>{"Choose Source Folder...", "Choose Folder to Save..."}));
    }
};

TEST_F(ConvertThroughWindow, convertsEveryRow_andShowsTheProgress)
{
    test::TempDir source, destination;
    for (const char *name : {"a.eml", "b.eml", "c \xc3\xa9.eml"})
        test::writeFile(source / name, kMessage);
    addFolderAndConvert(source.path(), destination.path());
    ASSERT_EQ(m_dialogs.shown.size(), 1u) << m_dialogs.shown.back().text;
    EXPECT_EQ(textOf(m_window->LblProgessCurrent), L"Message 3 (of 3)");
    EXPECT_EQ(::SendMessageW(m_window->ProgressBar1, PBM_GETPOS, 0, 0), 100);
    // The folder mirrored under the destination, without its drive.
    const std::string folder = source.path();
    const std::string mirrored = destination.path() + folder.substr(2);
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
    for (int i = 0; i < 50; ++i)
        test::writeFile(source / ("m" + std::to_string(i) + ".eml"), kMessage);
    m_dialogs.folders = {source.path(), destination.path()};
    click(m_window->CmdAddFolder);
    // The close box, pressed while the run yields.
    ::PostMessageW(m_window->hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
    const std::size_t shownBefore = m_dialogs.shown.size();
    const HWND window = m_window->hwnd();
    click(m_window->CmdConvert2PDF);
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(m_quitPosted);
    EXPECT_EQ(m_dialogs.shown.size(), shownBefore) << "nothing is shown after the user has left";
    // Whatever was written holds whole records only.
    const std::string folder = source.path();
    const std::string mbox = destination.path() + folder.substr(2) + folder.substr(folder.find_last_of('\\')) + ".mbox";
    if (test::fileExists(mbox)) {
        const std::string text = test::readFile(mbox);
        EXPECT_TRUE(text.empty() || text.size() % std::string(text.substr(0, text.find("From ", 1))).size() == 0)
            << "a torn record";
    }
}

// The window converts the folder QUORVEX_WINDOW_E2E_SOURCE into
// QUORVEX_WINDOW_E2E_DEST; window_end_to_end.py compares the result with what the
// Linux program writes. Skipped when they are not given.
TEST_F(ConvertThroughWindow, endToEnd_folderGivenByTheCaller)
{
    const std::string source = environment("QUORVEX_WINDOW_E2E_SOURCE");
    const std::string destination = environment("QUORVEX_WINDOW_E2E_DEST");
    if (source.empty() || destination.empty())
        GTEST_SKIP() << "run by window_end_to_end.py";
    addFolderAndConvert(source, destination);
    for (const auto &shown : m_dialogs.shown)
        std::printf("shown: %s\n", shown.text.c_str());
}

} // namespace
