#include "win32/frmstep1.h"

#include "win32/convertcommand.h"
#include "win32/shellopen.h"
#include "win32/win32dialogs.h"
#include "win32/win32windowport.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cstdint>
#include <exception>

namespace quorvex::win32 {

namespace {

#include "tickpixels.inc"

constexpr int px(int twips)
{
    return twips >= 0 ? (twips + frmStep1::kTwipsPerPixel / 2) / frmStep1::kTwipsPerPixel
                      : -((-twips + frmStep1::kTwipsPerPixel / 2) / frmStep1::kTwipsPerPixel);
}

constexpr COLORREF kNavy = RGB(0, 0, 128);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kSilver = RGB(192, 192, 192);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kCell = RGB(255, 255, 191);
constexpr COLORREF kSelectedCell = RGB(224, 224, 224);

constexpr int kClientWidth = 8145;
constexpr int kClientHeight = 6015;
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

constexpr const wchar_t *kCopyright = L"Copyright \u00a9 2026 The Quorvex developers";

// Tahoma, regular, 8.25 points, western character set; the title 14.25 points bold.
HFONT makeFont(int hundredthsOfPoints, int weight)
{
    LOGFONTW font{};
    font.lfHeight = -::MulDiv(hundredthsOfPoints, 96, 7200);
    font.lfWeight = weight;
    font.lfCharSet = ANSI_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(font.lfFaceName, L"Tahoma", LF_FACESIZE);
    return ::CreateFontIndirectW(&font);
}

void drawRectangleShape(HDC dc, const RECT &rect, COLORREF fill, COLORREF border)
{
    const HBRUSH brush = ::CreateSolidBrush(fill);
    const HPEN pen = ::CreatePen(PS_SOLID, 1, border);
    const HGDIOBJ oldBrush = ::SelectObject(dc, brush);
    const HGDIOBJ oldPen = ::SelectObject(dc, pen);
    ::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(pen);
    ::DeleteObject(brush);
}

// The tick at its natural size, blended over the window's background.
void drawTick(HDC dc, const RECT &rect)
{
    ::FillRect(dc, &rect, ::GetSysColorBrush(COLOR_BTNFACE));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kTickWidth;
    info.bmiHeader.biHeight = -kTickHeight; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    const HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return;
    std::copy(std::begin(kTickPixels), std::end(kTickPixels), static_cast<std::uint32_t *>(bits));
    const HDC source = ::CreateCompatibleDC(dc);
    const HGDIOBJ old = ::SelectObject(source, bitmap);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::GdiAlphaBlend(dc, rect.left, rect.top, kTickWidth, kTickHeight, source, 0, 0, kTickWidth, kTickHeight, blend);
    ::SelectObject(source, old);
    ::DeleteDC(source);
    ::DeleteObject(bitmap);
}

bool isPushButton(HWND control)
{
    wchar_t name[16] = {};
    ::GetClassNameW(control, name, 16);
    return lstrcmpiW(name, WC_BUTTONW) == 0 && (::GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) <= BS_DEFPUSHBUTTON;
}

} // namespace

bool RegisterWindowClasses(HINSTANCE instance)
{
    static bool registered = false;
    if (registered)
        return true;
    // The classes of the list view and the progress bar.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);

    WNDCLASSEXW window{};
    window.cbSize = sizeof window;
    window.lpfnWndProc = &frmStep1::windowProc;
    window.hInstance = instance;
    window.hIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                                    ::GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    window.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                      ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON),
                                                      LR_DEFAULTCOLOR));
    window.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window.lpszClassName = frmStep1::kWindowClass;
    if (!::RegisterClassExW(&window))
        return false;

    WNDCLASSEXW container{};
    container.cbSize = sizeof container;
    container.lpfnWndProc = &frmStep1::containerProc;
    container.hInstance = instance;
    container.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    container.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    container.lpszClassName = frmStep1::kContainerClass;
    if (!::RegisterClassExW(&container))
        return false;
    registered = true;
    return true;
}

void OpenHelpManual()
{
    ShellOpen(helpManualPath());
}

frmStep1::frmStep1(Win32Dialogs &dialogs)
    : m_dialogs(dialogs)
{
    m_port = std::make_unique<Win32WindowPort>(*this, m_dialogs);
    m_state = std::make_unique<CommandState>(*m_port, m_list);
    m_listCommands = std::make_unique<ListCommands>(*m_state);
    m_list.setObserver(this);
}

frmStep1::~frmStep1()
{
    m_list.setObserver(nullptr);
    if (m_hwnd && !m_closed) {
        ::SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        ::DestroyWindow(m_hwnd);
    }
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(m_font), static_cast<HGDIOBJ>(m_titleFont),
                           static_cast<HGDIOBJ>(m_navyBrush), static_cast<HGDIOBJ>(m_whiteBrush)}) {
        if (object)
            ::DeleteObject(object);
    }
}

bool frmStep1::create(HINSTANCE instance)
{
    if (!RegisterWindowClasses(instance))
        return false;
    m_font = makeFont(825, FW_NORMAL);
    m_titleFont = makeFont(1425, FW_BOLD);
    m_navyBrush = ::CreateSolidBrush(kNavy);
    m_whiteBrush = ::CreateSolidBrush(kWhite);

    RECT frame{0, 0, px(kClientWidth), px(kClientHeight)};
    ::AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
    m_hwnd = ::CreateWindowExW(0, kWindowClass, L"Quorvex", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                               frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
    if (!m_hwnd)
        return false;
    createControls();
    Form_Load();
    return true;
}

HWND frmStep1::makeControl(HWND parent, int id, const wchar_t *windowClass, const std::wstring &text, DWORD style,
                           DWORD extendedStyle, int left, int top, int width, int height, HFONT font)
{
    const HWND control = ::CreateWindowExW(extendedStyle, windowClass, text.c_str(),
                                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, px(left), px(top),
                                           px(width), px(height), parent,
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                           reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(m_hwnd, GWLP_HINSTANCE)),
                                           nullptr);
    if (control && font)
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Each control goes below the ones made before it: the stacking order, front to
    // back, is the order of making, which is also the focus order of the Tab key.
    if (control)
        ::SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return control;
}

void frmStep1::createControls()
{
    constexpr DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
    constexpr DWORD label = SS_LEFTNOWORDWRAP | SS_NOPREFIX;
    const HWND w = m_hwnd;

    // Front to back. The buttons and the list come first, in the order of the Tab
    // key: cmdAdd, cmdClear1, CmdAddFolder, grdFiles1, CmdConvert2PDF, then Picture3
    // with cmdEnd before CmdHelp. Labels, the image and the bands take no focus;
    // both header labels lie above the navy band.
    cmdAdd = makeControl(w, kCmdAdd, WC_BUTTONW, L"Add EML File(s)...", button, 0, 240, 960, 1815, 375, m_font);
    cmdClear1 = makeControl(w, kCmdClear1, WC_BUTTONW, L"Clear File(s)...", button, 0, 6240, 960, 1695, 375, m_font);
    CmdAddFolder = makeControl(w, kCmdAddFolder, WC_BUTTONW, L"Add Folder having EML File(s)...", button, 0, 2400,
                               960, 2775, 375, m_font);
    grdFiles1 = makeControl(w, kGrdFiles1, WC_LISTVIEWW, L"",
                            WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS
                                | LVS_OWNERDATA,
                            WS_EX_CLIENTEDGE, 240, 1800, 7695, 1575, m_font);
    CmdConvert2PDF = makeControl(w, kCmdConvert2PDF, WC_BUTTONW, L"Convert &Messages to Mac Mail",
                                 button | WS_DISABLED, 0, 2760, 4680, 2655, 435, m_font);
    Picture3 = makeControl(w, kPicture3, kContainerClass, L"", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, 240, 5520, 7695,
                           495, nullptr);
    cmdEnd = makeControl(Picture3, kCmdEnd, WC_BUTTONW, L"E&xit", button, 0, 6360, 0, 1335, 375, m_font);
    CmdHelp = makeControl(Picture3, kCmdHelp, WC_BUTTONW, L"&Help Manual", button, 0, 0, 0, 1695, 375, m_font);
    ProgressBar1 = makeControl(w, kProgressBar1, PROGRESS_CLASSW, L"", 0, 0, 240, 4200, 7695, 255, nullptr);
    lblTitle = makeControl(w, kLblTitle, WC_STATICW, L"Quorvex", label, 0, 240, 120, 7695, 375, m_titleFont);
    lblCopyright = makeControl(w, kLblCopyright, WC_STATICW, kCopyright, label, 0, 240, 480, 6135, 255, m_font);
    lblCount1 = makeControl(w, kLblCount1, WC_STATICW, L"0 files", label, 0, 270, 1560, 7695, 255, m_font);
    Label4 = makeControl(w, kLabel4, WC_STATICW, L"Converting Messages...", label, 0, 240, 3480, 2535, 255, m_font);
    LblProgessCurrent = makeControl(w, kLblProgessCurrent, WC_STATICW, L"Message 0 (of 0)", label, 0, 720, 3840, 6255,
                                    255, m_font);
    Image1 = makeControl(w, kImage1, WC_STATICW, L"", SS_OWNERDRAW, 0, 240, 3800, 330, 330, nullptr);
    Shape1 = makeControl(w, kShape1, WC_STATICW, L"", SS_OWNERDRAW, 0, 0, 5400, 8415, 855, nullptr);
    Shape2 = makeControl(w, kShape2, WC_STATICW, L"", SS_OWNERDRAW, 0, -120, 0, 8415, 855, nullptr);

    ::SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, 100);
    ::SendMessageW(ProgressBar1, PBM_SETPOS, 0, 0);

    ListView_SetExtendedListViewStyle(grdFiles1, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    ListView_SetBkColor(grdFiles1, kWhite);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH;
    column.fmt = LVCFMT_LEFT;
    column.cx = 100;
    ListView_InsertColumn(grdFiles1, 0, &column);
    ListView_SetItemCountEx(grdFiles1, m_list.rowCount(), 0);
    m_shownRows = m_list.rowCount();
}

void frmStep1::Form_Load()
{
    ListView_SetColumnWidth(grdFiles1, 0, px(kColumnWidthTwips));
}

void frmStep1::show(int showCommand)
{
    RECT frame{};
    ::GetWindowRect(m_hwnd, &frame);
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(m_hwnd, nullptr, work.left + (work.right - work.left - width) / 2,
                   work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(m_hwnd, showCommand);
    ::UpdateWindow(m_hwnd);
    ::SetFocus(cmdAdd);
}

void frmStep1::dispatch(MSG &message)
{
    if (m_hwnd && !m_closed && ::IsDialogMessageW(m_hwnd, &message))
        return;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

int frmStep1::runMessageLoop()
{
    MSG message;
    for (;;) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0)
            return static_cast<int>(message.wParam);
        if (got == -1)
            return 1;
        dispatch(message);
    }
}

void frmStep1::rowChanged(int row)
{
    if (m_firstChangedRow < 0 || row < m_firstChangedRow)
        m_firstChangedRow = row;
    if (row > m_lastChangedRow)
        m_lastChangedRow = row;
}

void frmStep1::listReset()
{
    m_resetPending = true;
    m_firstChangedRow = m_lastChangedRow = -1;
}

void frmStep1::showList()
{
    if (!grdFiles1)
        return;
    const int rows = m_list.rowCount();
    if (m_resetPending) {
        ListView_SetItemCountEx(grdFiles1, rows, 0);
        ::InvalidateRect(grdFiles1, nullptr, TRUE);
        m_resetPending = false;
        m_shownCurrentRow = -1;
    } else if (rows != m_shownRows) {
        ListView_SetItemCountEx(grdFiles1, rows, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    }
    if (m_firstChangedRow >= 0) {
        ListView_RedrawItems(grdFiles1, m_firstChangedRow, m_lastChangedRow);
        m_firstChangedRow = m_lastChangedRow = -1;
    }
    m_shownRows = rows;
    const int current = m_list.currentRow();
    if (current != m_shownCurrentRow && current >= 0 && current < rows) {
        m_shownCurrentRow = current;
        ListView_SetItemState(grdFiles1, current, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_EnsureVisible(grdFiles1, current, FALSE);
    }
}

LRESULT CALLBACK frmStep1::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        auto *window = static_cast<frmStep1 *>(create->lpCreateParams);
        window->m_hwnd = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    auto *window = reinterpret_cast<frmStep1 *>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!window)
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    return window->handle(message, wParam, lParam);
}

LRESULT CALLBACK frmStep1::containerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // The buttons of the container belong to the window: their commands and colours
    // are the window's.
    case WM_COMMAND:
    case WM_NOTIFY:
        return ::SendMessageW(::GetParent(hwnd), message, wParam, lParam);
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
    default:
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

LRESULT frmStep1::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_NOTIFY:
        return onNotify(*reinterpret_cast<const NMHDR *>(lParam));
    case WM_DRAWITEM:
        onDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
        return TRUE;
    case WM_CTLCOLORSTATIC: {
        const HDC dc = reinterpret_cast<HDC>(wParam);
        const HWND control = reinterpret_cast<HWND>(lParam);
        if (control == lblTitle || control == lblCopyright) {
            ::SetTextColor(dc, kWhite);
            ::SetBkColor(dc, kNavy);
            return reinterpret_cast<LRESULT>(m_navyBrush);
        }
        ::SetTextColor(dc, control == LblProgessCurrent ? kBlack : ::GetSysColor(COLOR_WINDOWTEXT));
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETCURSOR:
        if (m_port->busyPointer()) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    case WM_ACTIVATE:
        // The focus goes back to the control that had it when the window was left.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = ::GetFocus();
            if (focus && ::IsChild(m_hwnd, focus))
                m_focusBeforeDeactivation = focus;
        } else if (m_focusBeforeDeactivation && ::IsWindowEnabled(m_focusBeforeDeactivation)) {
            ::SetFocus(m_focusBeforeDeactivation);
            return 0;
        }
        break;
    case WM_CLOSE:
        Form_Unload();
        return 0;
    case WM_DESTROY:
        m_closed = true;
        ::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(m_hwnd, message, wParam, lParam);
}

void frmStep1::onCommand(int id, int notification, HWND control)
{
    if (id == IDOK) {
        // Enter: no button is the window's default, but Enter presses the button that
        // has the focus, as in any Windows dialog. Elsewhere it does nothing.
        const HWND focus = ::GetFocus();
        if (focus && ::IsChild(m_hwnd, focus) && isPushButton(focus) && ::IsWindowEnabled(focus))
            onCommand(::GetDlgCtrlID(focus), BN_CLICKED, focus);
        return;
    }
    if (id == IDCANCEL || notification != BN_CLICKED || (control && !::IsWindowEnabled(control)))
        return;
    switch (id) {
    case kCmdAdd: runCommand([this] { m_listCommands->cmdAdd_Click(); }); break;
    case kCmdAddFolder: runCommand([this] { m_listCommands->CmdAddFolder_Click(); }); break;
    case kCmdClear1: runCommand([this] { m_listCommands->cmdClear1_Click(); }); break;
    case kCmdConvert2PDF: runCommand([this] { RunConversion(*m_state); }); break;
    case kCmdEnd: runCommand([this] { cmdEnd_Click(); }); break;
    case kCmdHelp: runCommand([this] { CmdHelp_Click(); }); break;
    default: break;
    }
}

void frmStep1::runCommand(const std::function<void()> &command)
{
    // No exception may cross into the window procedure: what a command did not
    // handle itself is shown, and the window goes on.
    ++m_commandDepth;
    try {
        command();
    } catch (const std::exception &error) {
        if (!m_state->stopRequested())
            m_port->showMessage(error.what(), MessageStyle::kExclamation, kApplicationTitle);
    }
    --m_commandDepth;
    if (!m_state->stopRequested())
        m_port->flush();
    // A close asked for inside a command's yield ends the window once the command
    // has unwound.
    if (m_closePending && m_commandDepth == 0 && !m_closed) {
        m_closePending = false;
        ::DestroyWindow(m_hwnd);
    }
}

LRESULT frmStep1::onNotify(const NMHDR &header)
{
    if (header.hwndFrom != grdFiles1)
        return 0;
    switch (header.code) {
    case LVN_GETDISPINFOW: {
        auto &info = *reinterpret_cast<NMLVDISPINFOW *>(const_cast<NMHDR *>(&header));
        if ((info.item.mask & LVIF_TEXT) && info.item.iItem >= 0 && info.item.iItem < m_list.rowCount()) {
            try {
                m_displayText = Wide(m_list.text(info.item.iItem));
            } catch (const std::exception &) {
                m_displayText.clear();
            }
            // The list view may take the text from our own buffer, at any length.
            info.item.pszText = m_displayText.data();
        }
        return 0;
    }
    case LVN_ITEMCHANGED: {
        const auto &change = reinterpret_cast<const NMLISTVIEW &>(header);
        // A row the user makes current is the list's current row too.
        if (change.iItem >= 0 && (change.uNewState & LVIS_FOCUSED) && !(change.uOldState & LVIS_FOCUSED)
            && change.iItem < m_list.rowCount()) {
            m_list.setCurrentRow(change.iItem);
            m_shownCurrentRow = change.iItem;
        }
        return 0;
    }
    case NM_CUSTOMDRAW:
        return onCustomDrawList(*reinterpret_cast<NMLVCUSTOMDRAW *>(const_cast<NMHDR *>(&header)));
    default:
        return 0;
    }
}

LRESULT frmStep1::onCustomDrawList(NMLVCUSTOMDRAW &draw)
{
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
        // Light-yellow cells; the selected cell light grey with black text, in place
        // of the system's highlight.
        const int row = static_cast<int>(draw.nmcd.dwItemSpec);
        const bool selected = ListView_GetItemState(grdFiles1, row, LVIS_SELECTED) & LVIS_SELECTED;
        draw.clrText = kBlack;
        draw.clrTextBk = selected ? kSelectedCell : kCell;
        draw.nmcd.uItemState &= ~(CDIS_SELECTED | CDIS_FOCUS);
        return CDRF_DODEFAULT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

void frmStep1::onDrawItem(const DRAWITEMSTRUCT &item)
{
    if (item.hwndItem == Shape2)
        drawRectangleShape(item.hDC, item.rcItem, kNavy, kWhite);
    else if (item.hwndItem == Shape1)
        drawRectangleShape(item.hDC, item.rcItem, kWhite, kSilver);
    else if (item.hwndItem == Image1)
        drawTick(item.hDC, item.rcItem);
}

void frmStep1::Form_Unload()
{
    // Off the screen at once; a folder scan or a conversion under way ends at its
    // next yield, and the window goes when it has.
    ::ShowWindow(m_hwnd, SW_HIDE);
    m_state->requestStop();
    if (m_commandDepth > 0) {
        m_closePending = true;
        return;
    }
    ::DestroyWindow(m_hwnd);
}

void frmStep1::cmdEnd_Click()
{
    const MessageAnswer answer = m_port->showMessage("Are you sure you want to exit now?",
                                                     MessageStyle::kYesNo | MessageStyle::kQuestion, kApplicationTitle);
    if (answer == MessageAnswer::Yes)
        ::SendMessageW(m_hwnd, WM_CLOSE, 0, 0);
}

void frmStep1::CmdHelp_Click()
{
    OpenHelpManual();
}

} // namespace quorvex::win32
