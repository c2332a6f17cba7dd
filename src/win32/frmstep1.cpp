#include "win32/frmstep1.h"

#include "win32/win32dialogs.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace quorvex::win32 {

namespace {

#include "tickpixels.inc"

constexpr COLORREF colourRef(const Rgb &rgb)
{
    return RGB(rgb.red, rgb.green, rgb.blue);
}

// A frame of fixed size with the title-bar buttons of the table.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN
    | (kWindowHasMinimiseButton ? WS_MINIMIZEBOX : 0) | (kWindowHasMaximiseButton ? WS_MAXIMIZEBOX : 0)
    | (kWindowIsResizable ? WS_THICKFRAME : 0);

// The table's font: Tahoma, western character set, at 96 dots per inch.
HFONT makeFont(const ControlFont &spec)
{
    LOGFONTW font{};
    font.lfHeight = -::MulDiv(spec.hundredthsOfPoint, 96, 7200);
    font.lfWeight = spec.bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = ANSI_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    const std::wstring face = WideOf(kFontFace);
    lstrcpynW(font.lfFaceName, face.c_str(), LF_FACESIZE);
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
    window.hIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                   ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON),
                                                   LR_DEFAULTCOLOR));
    window.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                     ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON),
                                                     LR_DEFAULTCOLOR));
    window.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window.lpszClassName = frmStep1::kWindowClass;
    if (!::RegisterClassExW(&window))
        return false;

    // The container's background is the table's; the brush lives as long as the class.
    WNDCLASSEXW container{};
    container.cbSize = sizeof container;
    container.lpfnWndProc = &frmStep1::containerProc;
    container.hInstance = instance;
    container.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    container.hbrBackground = ::CreateSolidBrush(
        colourRef(Control(ControlId::Picture3).colours.background.value_or(kWhite)));
    container.lpszClassName = frmStep1::kContainerClass;
    if (!::RegisterClassExW(&container))
        return false;
    registered = true;
    return true;
}

frmStep1::frmStep1(WindowDialogs &dialogs)
    : m_controller(std::make_unique<WindowController>(static_cast<WindowView &>(*this), dialogs))
{
    m_controller->list().setObserver(this);
}

frmStep1::~frmStep1()
{
    m_controller->list().setObserver(nullptr);
    if (m_hwnd && !m_closed) {
        ::SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        ::DestroyWindow(m_hwnd);
    }
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(m_font), static_cast<HGDIOBJ>(m_titleFont)}) {
        if (object)
            ::DeleteObject(object);
    }
    for (const auto &[colour, brush] : m_brushes) {
        if (brush)
            ::DeleteObject(brush);
    }
}

bool frmStep1::create(HINSTANCE instance)
{
    if (!RegisterWindowClasses(instance))
        return false;
    m_font = makeFont(ControlFont{});
    m_titleFont = makeFont(Control(ControlId::lblTitle).font);

    const PixelRect client = ToPixels(kClientArea);
    RECT frame{0, 0, client.width, client.height};
    ::AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
    m_hwnd = ::CreateWindowExW(0, kWindowClass, WideOf(kWindowCaption).c_str(), kWindowStyle, CW_USEDEFAULT,
                               CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                               instance, this);
    if (!m_hwnd)
        return false;
    createControls();
    // Form_Load: the one column, wider than the grid.
    ListView_SetColumnWidth(control(ControlId::grdFiles1), 0, TwipsToPixels(kColumnWidthTwips));
    // Files dropped anywhere on the window (the controls pass drops to it).
    ::DragAcceptFiles(m_hwnd, m_controller->canAcceptDrop());
    m_controller->flush();
    return true;
}

HWND frmStep1::makeControl(const ControlSpec &spec)
{
    constexpr DWORD label = SS_LEFTNOWORDWRAP | SS_NOPREFIX;
    const wchar_t *windowClass = WC_STATICW;
    DWORD style = 0;
    DWORD extendedStyle = 0;
    switch (spec.kind) {
    case ControlKind::Button:
        windowClass = WC_BUTTONW;
        style = WS_TABSTOP | BS_PUSHBUTTON;
        break;
    case ControlKind::Label: style = label; break;
    case ControlKind::Grid:
        windowClass = WC_LISTVIEWW;
        style = WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA;
        extendedStyle = WS_EX_CLIENTEDGE;
        break;
    case ControlKind::ProgressBar: windowClass = PROGRESS_CLASSW; break;
    case ControlKind::Image:
    case ControlKind::Shape: style = SS_OWNERDRAW; break;
    case ControlKind::Container:
        windowClass = kContainerClass;
        style = WS_CLIPCHILDREN;
        extendedStyle = WS_EX_CONTROLPARENT;
        break;
    }
    if (!spec.enabledAtStart)
        style |= WS_DISABLED;
    const PixelRect rect = ToPixels(spec.rect);
    const HWND parent = spec.parent ? control(*spec.parent) : m_hwnd;
    const HWND made = ::CreateWindowExW(
        extendedStyle, windowClass, WideOf(spec.caption).c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style,
        rect.left, rect.top, rect.width, rect.height, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(identifierOf(spec.id))),
        reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(m_hwnd, GWLP_HINSTANCE)), nullptr);
    if (!made)
        return nullptr;
    const bool hasText = spec.kind == ControlKind::Button || spec.kind == ControlKind::Label
        || spec.kind == ControlKind::Grid;
    if (hasText) {
        const bool ownFont = spec.font.hundredthsOfPoint != ControlFont{}.hundredthsOfPoint || spec.font.bold;
        ::SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(ownFont ? m_titleFont : m_font), FALSE);
    }
    // Each control goes below the ones made before it: the stacking order, front to
    // back, is the order of making.
    ::SetWindowPos(made, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return made;
}

void frmStep1::createControls()
{
    // The Tab key follows the stacking order of the controls that take the focus:
    // those come first, in the focus order (a container before the buttons it holds),
    // then the others front to back. Where controls overlap, this keeps the table's
    // stacking: the grid above the count label, the header labels above the navy
    // band, the container above the footer band.
    const auto takesFocus = [](const ControlSpec &spec) {
        return spec.kind == ControlKind::Button || spec.kind == ControlKind::Grid
            || spec.kind == ControlKind::Container;
    };
    for (const ControlSpec *spec : ControlsInTabOrder()) {
        if (takesFocus(*spec))
            m_controls[static_cast<std::size_t>(spec->id)] = makeControl(*spec);
    }
    for (const ControlSpec &spec : WindowControls()) {
        if (!takesFocus(spec))
            m_controls[static_cast<std::size_t>(spec.id)] = makeControl(spec);
    }

    const HWND bar = control(ControlId::ProgressBar1);
    ::SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    ::SendMessageW(bar, PBM_SETPOS, 0, 0);

    const ControlSpec &gridSpec = Control(ControlId::grdFiles1);
    const HWND grid = control(ControlId::grdFiles1);
    ListView_SetExtendedListViewStyle(grid, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    ListView_SetBkColor(grid, colourRef(gridSpec.colours.background.value_or(kWhite)));
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH;
    column.fmt = LVCFMT_LEFT;
    column.cx = 100;
    ListView_InsertColumn(grid, 0, &column);
    ListView_SetItemCountEx(grid, sourceList().rowCount(), 0);
    m_shownRows = sourceList().rowCount();
}

std::optional<ControlId> frmStep1::idOf(HWND window) const
{
    for (const ControlSpec &spec : WindowControls()) {
        if (window && control(spec.id) == window)
            return spec.id;
    }
    return std::nullopt;
}

HBRUSH frmStep1::brushFor(const Rgb &colour)
{
    const COLORREF wanted = colourRef(colour);
    for (auto &[made, brush] : m_brushes) {
        if (brush && made == wanted)
            return brush;
        if (!brush) {
            made = wanted;
            brush = ::CreateSolidBrush(wanted);
            return brush;
        }
    }
    return ::GetSysColorBrush(COLOR_BTNFACE);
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
    ::SetFocus(control(FocusCycle().front()));
}

void frmStep1::dispatch(MSG &message)
{
    // A held Enter repeats its key-down: the dialog manager turns each into IDOK.
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN)
        m_enterRepeat = (message.lParam & (1 << 30)) != 0;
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
    case WM_NOTIFY: return ::SendMessageW(::GetParent(hwnd), message, wParam, lParam);
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: return static_cast<LRESULT>(::GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND));
    default: return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

LRESULT frmStep1::onColourStatic(HDC dc, HWND window)
{
    const std::optional<ControlId> id = idOf(window);
    const ControlColours colours = id ? Control(*id).colours : ControlColours{};
    ::SetTextColor(dc, colours.text ? colourRef(*colours.text) : ::GetSysColor(COLOR_WINDOWTEXT));
    if (colours.background) {
        ::SetBkColor(dc, colourRef(*colours.background));
        return reinterpret_cast<LRESULT>(brushFor(*colours.background));
    }
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT frmStep1::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND: onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)); return 0;
    case WM_NOTIFY: return onNotify(*reinterpret_cast<const NMHDR *>(lParam));
    case WM_DRAWITEM: onDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam)); return TRUE;
    case WM_CTLCOLORSTATIC: return onColourStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_SETCURSOR:
        if (m_busyPointer) {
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
    case WM_DROPFILES: onDropFiles(reinterpret_cast<HDROP>(wParam)); return 0;
    case WM_CLOSE: m_controller->Form_Unload(); return 0;
    case WM_QUERYENDSESSION:
        // Nothing to save, and a run stops between two records: the session may end.
        return TRUE;
    case WM_ENDSESSION:
        // The session ends once this returns. Messages arrive only where a command
        // yields, between the steps of a record and never inside its writing, so
        // what is on disk is whole records; the command stops at its next yield.
        if (wParam)
            m_controller->endSession();
        return 0;
    case WM_DESTROY:
        m_closed = true;
        ::PostQuitMessage(0);
        return 0;
    default: break;
    }
    return ::DefWindowProcW(m_hwnd, message, wParam, lParam);
}

void frmStep1::onDropFiles(HDROP drop)
{
    std::vector<std::string> paths;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring path(static_cast<std::size_t>(::DragQueryFileW(drop, i, nullptr, 0)) + 1, L'\0');
        path.resize(::DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
        if (!path.empty())
            paths.push_back(Utf8Of(path));
    }
    ::DragFinish(drop);
    // A drop that arrives while a command runs (the window stops taking drops then,
    // but one may already wait in the queue) is refused and forgotten.
    m_controller->filesDropped(paths);
}

void frmStep1::onCommand(int id, int notification, HWND window)
{
    if (id == IDOK) {
        // Enter: the controller decides (the focused button, pressed once).
        const HWND focus = ::GetFocus();
        m_controller->enterPressed(focus && ::IsChild(m_hwnd, focus) ? idOf(focus) : std::nullopt, m_enterRepeat);
        return;
    }
    if (id == IDCANCEL || notification != BN_CLICKED || (window && !::IsWindowEnabled(window)))
        return;
    for (const ControlSpec &spec : WindowControls()) {
        if (identifierOf(spec.id) == id) {
            m_controller->press(spec.id);
            return;
        }
    }
}

LRESULT frmStep1::onNotify(const NMHDR &header)
{
    const HWND grid = control(ControlId::grdFiles1);
    if (header.hwndFrom != grid)
        return 0;
    const SourceList &list = sourceList();
    switch (header.code) {
    case LVN_GETDISPINFOW: {
        auto &info = *reinterpret_cast<NMLVDISPINFOW *>(const_cast<NMHDR *>(&header));
        if ((info.item.mask & LVIF_TEXT) && info.item.iItem >= 0 && info.item.iItem < list.rowCount()) {
            try {
                m_displayText = WideOf(list.text(info.item.iItem));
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
        if (change.iItem >= 0 && (change.uNewState & LVIS_FOCUSED) && !(change.uOldState & LVIS_FOCUSED)) {
            m_controller->rowPicked(change.iItem);
            m_shownCurrentRow = change.iItem;
        }
        return 0;
    }
    case NM_CUSTOMDRAW: return onCustomDrawList(*reinterpret_cast<NMLVCUSTOMDRAW *>(const_cast<NMHDR *>(&header)));
    default: return 0;
    }
}

LRESULT frmStep1::onCustomDrawList(NMLVCUSTOMDRAW &draw)
{
    const ControlSpec &spec = Control(ControlId::grdFiles1);
    const HWND grid = control(ControlId::grdFiles1);
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
        // The table's cells; the selected cell in its own colour with the text colour,
        // in place of the system's highlight.
        const int row = static_cast<int>(draw.nmcd.dwItemSpec);
        const bool selected = ListView_GetItemState(grid, row, LVIS_SELECTED) & LVIS_SELECTED;
        draw.clrText = colourRef(spec.colours.text.value_or(kBlack));
        draw.clrTextBk = colourRef(selected ? spec.colours.selectedCell.value_or(kLightGrey)
                                            : spec.colours.cell.value_or(kWhite));
        draw.nmcd.uItemState &= ~(CDIS_SELECTED | CDIS_FOCUS);
        return spec.gridLines ? CDRF_NOTIFYPOSTPAINT : CDRF_DODEFAULT;
    }
    case CDDS_ITEMPOSTPAINT: {
        // Grid lines around each cell, in the colour the list view's own lines have;
        // none over the empty area below the last row.
        RECT cell{LVIR_BOUNDS, 0, 0, 0};
        if (!::SendMessageW(grid, LVM_GETITEMRECT, draw.nmcd.dwItemSpec, reinterpret_cast<LPARAM>(&cell)))
            return CDRF_DODEFAULT;
        const HPEN pen = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNFACE));
        const HGDIOBJ old = ::SelectObject(draw.nmcd.hdc, pen);
        ::MoveToEx(draw.nmcd.hdc, cell.left, cell.bottom - 1, nullptr);
        ::LineTo(draw.nmcd.hdc, cell.right - 1, cell.bottom - 1);
        ::LineTo(draw.nmcd.hdc, cell.right - 1, cell.top - 1);
        ::SelectObject(draw.nmcd.hdc, old);
        ::DeleteObject(pen);
        return CDRF_DODEFAULT;
    }
    default: return CDRF_DODEFAULT;
    }
}

void frmStep1::onDrawItem(const DRAWITEMSTRUCT &item)
{
    const std::optional<ControlId> id = idOf(item.hwndItem);
    if (!id)
        return;
    const ControlSpec &spec = Control(*id);
    if (spec.kind == ControlKind::Shape)
        drawRectangleShape(item.hDC, item.rcItem, colourRef(spec.colours.background.value_or(kWhite)),
                           colourRef(spec.colours.border.value_or(kBlack)));
    else if (spec.kind == ControlKind::Image)
        drawTick(item.hDC, item.rcItem);
}

// --- WindowView -----------------------------------------------------------------

void frmStep1::showText(ControlId id, const std::string &text)
{
    try {
        ::SetWindowTextW(control(id), WideOf(text).c_str());
    } catch (const std::exception &) {
        // Text that is not UTF-8 cannot come from the commands; leave the label be.
    }
}

void frmStep1::showProgress(int minimum, int maximum, int value)
{
    const HWND bar = control(ControlId::ProgressBar1);
    ::SendMessageW(bar, PBM_SETRANGE32, static_cast<WPARAM>(minimum), static_cast<LPARAM>(maximum));
    ::SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(value), 0);
}

void frmStep1::enable(ControlId id, bool enabled)
{
    const HWND button = control(id);
    // A disabled button keeps no keyboard focus: the keys would go nowhere. The focus
    // waits on the window; the controller gives it back when the command ends.
    if (!enabled && ::GetFocus() == button)
        ::SetFocus(m_hwnd);
    ::EnableWindow(button, enabled);
}

void frmStep1::showList()
{
    const HWND grid = control(ControlId::grdFiles1);
    if (!grid || m_closed)
        return;
    const SourceList &list = sourceList();
    const int rows = list.rowCount();
    if (m_resetPending) {
        ListView_SetItemCountEx(grid, rows, 0);
        ::InvalidateRect(grid, nullptr, TRUE);
        m_resetPending = false;
        m_shownCurrentRow = -1;
    } else if (rows != m_shownRows) {
        ListView_SetItemCountEx(grid, rows, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    }
    if (m_firstChangedRow >= 0) {
        ListView_RedrawItems(grid, m_firstChangedRow, m_lastChangedRow);
        m_firstChangedRow = m_lastChangedRow = -1;
    }
    m_shownRows = rows;
    const int current = list.currentRow();
    if (current != m_shownCurrentRow && current >= 0 && current < rows) {
        m_shownCurrentRow = current;
        ListView_SetItemState(grid, current, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_EnsureVisible(grid, current, FALSE);
    }
}

void frmStep1::focusControl(ControlId id)
{
    if (!m_closed && ::IsWindowVisible(m_hwnd))
        ::SetFocus(control(id));
}

void frmStep1::showBusyPointer(bool busy)
{
    m_busyPointer = busy;
    // The window keeps this pointer over itself while busy (WM_SETCURSOR); set it now
    // too, since the folder walk handles no messages.
    ::SetCursor(::LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

// The shell shows the no-drop pointer over a window that does not take files.
void frmStep1::acceptDrops(bool accept)
{
    if (m_hwnd && !m_closed)
        ::DragAcceptFiles(m_hwnd, accept);
}

void frmStep1::processEvents()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Someone asked the program to end: leave the request for the main loop
            // and stop the command under way.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            m_controller->stop();
            break;
        }
        dispatch(message);
    }
}

void frmStep1::hideWindow()
{
    ::ShowWindow(m_hwnd, SW_HIDE);
}

void frmStep1::closeWindow()
{
    if (!m_closed)
        ::DestroyWindow(m_hwnd);
}

} // namespace quorvex::win32
