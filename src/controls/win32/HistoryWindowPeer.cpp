#include "controls/win32/HistoryWindowPeer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include "controls/win32/Dpi.h"

namespace kvl::win32 {
namespace {

// Its own taskbar button: it is a window the user leaves open beside other
// work to watch, not topmost, and found again behind the others by the
// button, as any window of its size; hidden, it has none.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;
constexpr int kFontHeight96 = 11;  // Tahoma 8 at 96 DPI, as the main window's
// Clear of IDOK and IDCANCEL, which the dialog keyboard interface sends.
constexpr int kListId = 100;
// The layout in 96-DPI pixels of HistoryWindow's client area: the graph on
// top, the lines below it.
constexpr int kMargin = 8;
constexpr int kGraphHeight = 208;
constexpr int kGap = 8;

// `tint` over the window's colour, lightly: the shades stay light on a
// light theme and dark on a dark one, and the text drawn on them readable.
COLORREF Shade(COLORREF tint) noexcept {
    const COLORREF base = ::GetSysColor(COLOR_WINDOW);
    auto mix = [](int under, int over) { return (under * 4 + over) / 5; };
    return RGB(mix(GetRValue(base), GetRValue(tint)), mix(GetGValue(base), GetGValue(tint)),
               mix(GetBValue(base), GetBValue(tint)));
}

}  // namespace

HistoryWindowPeer::HistoryWindowPeer(HistoryWindow& component, HINSTANCE instance, std::string className,
                                     HICON icon, HICON smallIcon)
    : component_(component),
      instance_(instance),
      className_(std::move(className)),
      icon_(icon),
      smallIcon_(smallIcon) {
    component_.SetPeer(this);
}

HistoryWindowPeer::~HistoryWindowPeer() {
    component_.SetPeer(nullptr);
    window_.reset();
    class_ = WindowClass();
    ReleaseBuffer();
}

int HistoryWindowPeer::Scale(int pixels) const noexcept {
    return ScaleTo(pixels, dpi_);
}

RECT HistoryWindowPeer::GraphRect() const noexcept {
    return RECT{Scale(kMargin), Scale(kMargin), Scale(HistoryWindow::kClientWidth - kMargin),
                Scale(kMargin + kGraphHeight)};
}

// Made on the primary work area at 96 DPI, then sized at that monitor's DPI
// and centred on it, as the main window is.
bool HistoryWindowPeer::Make() noexcept {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &HistoryWindowPeer::WindowProc;
    wc.hInstance = instance_;
    wc.hIcon = icon_;
    wc.hIconSm = smallIcon_;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = className_.c_str();
    if (!class_.Register(wc)) return false;
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const SIZE size96 = WindowSizeFor(HistoryWindow::kClientWidth, HistoryWindow::kClientHeight, kStyle,
                                      kExStyle, USER_DEFAULT_SCREEN_DPI);
    // WM_NCCREATE hands the new window to window_.
    if (::CreateWindowExA(kExStyle, className_.c_str(), HistoryWindow::kTitle, kStyle, work.left, work.top,
                          size96.cx, size96.cy, nullptr, nullptr, instance_, this) == nullptr) {
        class_ = WindowClass();
        return false;
    }
    const HWND window = window_.get();
    dpi_ = WindowDpi(window);
    const SIZE size =
        WindowSizeFor(HistoryWindow::kClientWidth, HistoryWindow::kClientHeight, kStyle, kExStyle, dpi_);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (::GetMonitorInfoA(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor))
        work = monitor.rcWork;
    ::SetWindowPos(window, nullptr, work.left + (work.right - work.left - size.cx) / 2,
                   work.top + (work.bottom - work.top - size.cy) / 2, size.cx, size.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    list_ = ::CreateWindowExA(
        WS_EX_CLIENTEDGE, "LISTBOX", "",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT, 0, 0, 0, 0,
        window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), instance_, nullptr);
    if (list_ == nullptr) {
        window_.reset();
        class_ = WindowClass();
        return false;
    }
    Place();
    return true;
}

void HistoryWindowPeer::Place() noexcept {
    font_.reset(::CreateFontA(-Scale(kFontHeight96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                              DEFAULT_PITCH | FF_DONTCARE, "Tahoma"));
    ::SendMessageA(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    const int top = kMargin + kGraphHeight + kGap;
    ::SetWindowPos(list_, nullptr, Scale(kMargin), Scale(top),
                   Scale(HistoryWindow::kClientWidth - 2 * kMargin),
                   Scale(HistoryWindow::kClientHeight - kMargin - top), SWP_NOZORDER | SWP_NOACTIVATE);
    MakeTools();
    MakeBuffer();
}

// System colours where the system has one for the part (the load is the
// selection's colour, the marks the grey text's), fixed tints for the sides.
void HistoryWindowPeer::MakeTools() noexcept {
    shades_[static_cast<int>(HistorySide::None)].reset(::CreateSolidBrush(Shade(RGB(128, 128, 128))));
    shades_[static_cast<int>(HistorySide::Low)].reset(::CreateSolidBrush(Shade(RGB(0, 170, 0))));
    shades_[static_cast<int>(HistorySide::High)].reset(::CreateSolidBrush(Shade(RGB(240, 90, 0))));
    const int line = std::max(1, Scale(1));
    loadPen_.reset(::CreatePen(PS_SOLID, std::max(2, Scale(2)), ::GetSysColor(COLOR_HIGHLIGHT)));
    lowPen_.reset(::CreatePen(PS_SOLID, line, RGB(0, 128, 0)));
    highPen_.reset(::CreatePen(PS_SOLID, line, RGB(192, 64, 0)));
    // A dotted pen is one pixel wide, or it is drawn solid.
    markPen_.reset(::CreatePen(PS_DOT, 1, ::GetSysColor(COLOR_WINDOWTEXT)));
}

void HistoryWindowPeer::MakeBuffer() noexcept {
    ReleaseBuffer();
    const RECT graph = GraphRect();
    const WindowDC screen(window_.get());
    if (!screen) return;
    buffer_.reset(::CreateCompatibleDC(screen.get()));
    bitmap_.reset(::CreateCompatibleBitmap(screen.get(), graph.right - graph.left, graph.bottom - graph.top));
    if (!buffer_ || !bitmap_) {
        ReleaseBuffer();
        return;
    }
    bufferDefault_ = ::SelectObject(buffer_.get(), bitmap_.get());
}

// The bitmap leaves the buffer before either goes.
void HistoryWindowPeer::ReleaseBuffer() noexcept {
    if (buffer_ && bufferDefault_ != nullptr) ::SelectObject(buffer_.get(), bufferDefault_);
    bufferDefault_ = nullptr;
    buffer_.reset();
    bitmap_.reset();
}

void HistoryWindowPeer::Show() {
    if (!window_ && !Make()) return;
    const HWND window = window_.get();
    // A window that comes up anew opens on the newest line.
    if (!::IsWindowVisible(window)) FillList(false);
    // A restore brings lines drawn while it was minimised (WM_SIZE).
    ::ShowWindow(window, ::IsIconic(window) ? SW_RESTORE : SW_SHOW);
    ::SetForegroundWindow(window);
    ::SetFocus(list_);
}

bool HistoryWindowPeer::Visible() const {
    const HWND window = window_.get();
    return window != nullptr && ::IsWindowVisible(window) && !::IsIconic(window);
}

// The component keeps the picture it hands here; the list and the paint
// read it there, when the user can see them.
void HistoryWindowPeer::Draw(const HistoryPicture&) {
    if (!Visible()) {
        listStale_ = true;
        return;
    }
    FillList(true);
    const RECT graph = GraphRect();
    ::InvalidateRect(window_.get(), &graph, FALSE);
}

// Filled with its painting held, then painted once, and only when the lines
// changed: a reader in the list is not sent back to its top at every check.
// A user who scrolled down to older lines keeps the place, and the line
// chosen stays chosen.
void HistoryWindowPeer::FillList(bool keepPlace) noexcept {
    const std::vector<std::string>& lines = component_.Picture().lines;
    if (keepPlace && !listStale_ && lines == listed_) return;
    const auto top = keepPlace ? ::SendMessageA(list_, LB_GETTOPINDEX, 0, 0) : 0;
    const auto chosen = ::SendMessageA(list_, LB_GETCURSEL, 0, 0);
    std::string chosenLine;
    try {
        if (keepPlace && chosen >= 0 && static_cast<std::size_t>(chosen) < listed_.size())
            chosenLine = listed_[static_cast<std::size_t>(chosen)];
        listed_ = lines;
    } catch (...) {
        listed_.clear();  // then the next redraw fills it again
    }
    ::SendMessageA(list_, WM_SETREDRAW, FALSE, 0);
    ::SendMessageA(list_, LB_RESETCONTENT, 0, 0);
    WindowDC dc(list_);
    dc.Select(font_.get());
    int widest = 0;
    for (const std::string& line : lines) {
        ::SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        SIZE extent{};
        if (dc && ::GetTextExtentPoint32A(dc.get(), line.data(), static_cast<int>(line.size()), &extent))
            widest = std::max(widest, static_cast<int>(extent.cx));
    }
    // A line wider than the list scrolls sideways rather than being cut.
    ::SendMessageA(list_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest + Scale(4)), 0);
    if (!chosenLine.empty()) {
        const auto found = ::SendMessageA(list_, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(chosenLine.c_str()));
        if (found != LB_ERR) ::SendMessageA(list_, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
    }
    // After the choice, which would scroll to itself: the view is the user's.
    const auto count = static_cast<LRESULT>(lines.size());
    if (top > 0 && count > 0)
        ::SendMessageA(list_, LB_SETTOPINDEX, static_cast<WPARAM>(std::min(top, count - 1)), 0);
    ::SendMessageA(list_, WM_SETREDRAW, TRUE, 0);
    ::RedrawWindow(list_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
    listStale_ = false;
}

bool HistoryWindowPeer::TakesDialogMessage(MSG& msg) noexcept {
    const HWND window = window_.get();
    if (window == nullptr || (msg.hwnd != window && !::IsChild(window, msg.hwnd))) return false;
    return ::IsDialogMessageA(window, &msg) != FALSE;
}

// The graph paints every pixel of its own; the rest of the client area,
// around it and the list, is the dialog colour.
void HistoryWindowPeer::EraseAround(HDC dc) const noexcept {
    RECT client{};
    ::GetClientRect(window_.get(), &client);
    const RECT graph = GraphRect();
    const int saved = ::SaveDC(dc);
    ::ExcludeClipRect(dc, graph.left, graph.top, graph.right, graph.bottom);
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    ::RestoreDC(dc, saved);
}

void HistoryWindowPeer::PaintGraph(HDC dc) noexcept {
    const RECT graph = GraphRect();
    const int width = graph.right - graph.left, height = graph.bottom - graph.top;
    if (buffer_) {
        Render(buffer_.get(), width, height);
        ::BitBlt(dc, graph.left, graph.top, width, height, buffer_.get(), 0, 0, SRCCOPY);
        return;
    }
    // Without a buffer it flickers, but shows.
    const int saved = ::SaveDC(dc);
    ::SetViewportOrgEx(dc, graph.left, graph.top, nullptr);
    Render(dc, width, height);
    ::RestoreDC(dc, saved);
}

// Time runs left to right, the span ending now at the right edge; the load
// runs from 0 % at the bottom to 100 % at the top. What a check found holds
// until the next check, the newest until now.
void HistoryWindowPeer::Render(HDC dc, int width, int height) const noexcept {
    const HistoryPicture& picture = component_.Picture();
    constexpr float span = HistoryPicture::kSpanSeconds;
    const auto x = [&](float secondsAgo) {
        const float s = std::clamp(secondsAgo, 0.0f, span);
        return static_cast<int>(std::lround((width - 1) * (span - s) / span));
    };
    const auto y = [&](std::int32_t percent) {
        return ::MulDiv(height - 1, 100 - std::clamp<std::int32_t>(percent, 0, 100), 100);
    };
    const auto& points = picture.points;
    const std::size_t n = points.size();
    const auto until = [&](std::size_t i) { return i + 1 < n ? x(points[i + 1].secondsAgo) : width; };

    RECT all{0, 0, width, height};
    ::FillRect(dc, &all, ::GetSysColorBrush(COLOR_WINDOW));  // before the first check in the span
    for (std::size_t i = 0; i < n; ++i) {
        const auto side = static_cast<std::size_t>(points[i].side);
        if (side >= std::size(shades_) || !shades_[side]) continue;
        RECT r{x(points[i].secondsAgo), 0, until(i), height};
        ::FillRect(dc, &r, shades_[side].get());
    }

    const HGDIOBJ oldPen = ::SelectObject(dc, markPen_.get());
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);  // the dots' gaps show the shade
    for (const float at : picture.activations) {
        ::MoveToEx(dc, x(at), 0, nullptr);
        ::LineTo(dc, x(at), height);
    }
    // The thresholds step where the set in force changed.
    const auto steps = [&](HPEN pen, std::int32_t HistoryPicture::Point::*threshold) {
        if (n == 0) return;
        ::SelectObject(dc, pen);
        ::MoveToEx(dc, x(points[0].secondsAgo), y(points[0].*threshold), nullptr);
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) ::LineTo(dc, x(points[i].secondsAgo), y(points[i].*threshold));
            ::LineTo(dc, until(i), y(points[i].*threshold));
        }
    };
    steps(lowPen_.get(), &HistoryPicture::Point::low);
    steps(highPen_.get(), &HistoryPicture::Point::high);
    if (n > 0) {
        ::SelectObject(dc, loadPen_.get());
        ::MoveToEx(dc, x(points[0].secondsAgo), y(points[0].load), nullptr);
        for (std::size_t i = 1; i < n; ++i) ::LineTo(dc, x(points[i].secondsAgo), y(points[i].load));
    }
    ::SelectObject(dc, oldPen);

    const HGDIOBJ oldFont = ::SelectObject(dc, font_.get());
    const COLORREF oldColour = ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
    // No printf: its formatter would be the largest part of the executable's library code.
    char ago[32];
    char* const number = std::to_chars(ago, ago + 16, HistoryPicture::kSpanSeconds / 60).ptr;
    std::memcpy(number, " min ago", sizeof " min ago");
    RECT inside{Scale(3), Scale(2), width - Scale(3), height - Scale(2)};
    ::DrawTextA(dc, "100%", -1, &inside, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    ::DrawTextA(dc, ago, -1, &inside, DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
    ::DrawTextA(dc, "now", -1, &inside, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
    ::SetTextColor(dc, oldColour);
    ::SetBkMode(dc, oldMode);
    ::SelectObject(dc, oldFont);
    ::FrameRect(dc, &all, ::GetSysColorBrush(COLOR_BTNSHADOW));
}

// As the main window: the suggested place, and everything made again at the new DPI.
void HistoryWindowPeer::Rescale(UINT dpi, const RECT& suggested) noexcept {
    dpi_ = dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
    ::SetWindowPos(window_.get(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    const UniqueFont old = std::move(font_);  // the list's until it has the new one
    Place();
    listStale_ = true;  // the lines' widths, in the new font
    FillList(true);
    ::InvalidateRect(window_.get(), nullptr, TRUE);
}

LRESULT CALLBACK HistoryWindowPeer::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    if (msg == WM_NCCREATE) {
        auto* self =
            static_cast<HistoryWindowPeer*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        self->window_.reset(window);
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<HistoryWindowPeer*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcA(window, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        self->window_.release();
        self->list_ = nullptr;
        return ::DefWindowProcA(window, msg, wParam, lParam);
    }
    return self->HandleMessage(window, msg, wParam, lParam);
}

// `window` rather than window_, which no longer holds it while it is destroyed.
LRESULT HistoryWindowPeer::HandleMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    switch (msg) {
        case WM_CLOSE:  // the title bar's close: it goes out of sight, the program goes on
            ::ShowWindow(window, SW_HIDE);
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL) ::ShowWindow(window, SW_HIDE);  // Esc
            return 0;
        case WM_SETFOCUS:
            if (list_ != nullptr) ::SetFocus(list_);
            return 0;
        case WM_SIZE:
            if (wParam == SIZE_RESTORED && listStale_ && ::IsWindowVisible(window)) FillList(true);
            break;
        case WM_ERASEBKGND:
            EraseAround(reinterpret_cast<HDC>(wParam));
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            const HDC dc = ::BeginPaint(window, &ps);
            if (dc != nullptr) {
                const RECT graph = GraphRect();
                RECT both{};
                if (::IntersectRect(&both, &graph, &ps.rcPaint)) PaintGraph(dc);
                ::EndPaint(window, &ps);
            }
            return 0;
        }
        case WM_PRINTCLIENT:
            EraseAround(reinterpret_cast<HDC>(wParam));
            PaintGraph(reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_SYSCOLORCHANGE:
            MakeTools();
            ::InvalidateRect(window, nullptr, TRUE);
            break;
        case WM_DPICHANGED:
            Rescale(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        default:
            break;
    }
    return ::DefWindowProcA(window, msg, wParam, lParam);
}

}  // namespace kvl::win32
