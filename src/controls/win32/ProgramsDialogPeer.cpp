#include "controls/win32/ProgramsDialogPeer.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <commdlg.h>

#include <algorithm>
#include <cwchar>
#include <utility>

#include "controls/win32/Dpi.h"
#include "platform/win32/WideText.h"

namespace kvl::win32 {
namespace {

// As the history window: a window of its own with a taskbar button while it
// is shown, not topmost, found again behind other windows.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
constexpr int kFontHeight96 = 11;  // Tahoma 8 at 96 DPI, as the main window's
// Child identifiers: the control's place plus this, clear of IDOK and
// IDCANCEL, which the dialog keyboard interface sends for Enter and Esc.
// Close is IDOK itself, the default button.
constexpr int kFirstId = 100;
// Where the list's side and "when" begin, 96-DPI pixels from its left.
constexpr int kSideColumn = 170, kWhenColumn = 220;
constexpr int kSideItems = 2, kWhenItems = 2;

// One child: its class, text, style and place in 96-DPI pixels (for a
// drop-down list, the height with the list dropped). The creation order is
// the tab order.
struct ChildRow {
    const wchar_t* cls;
    const wchar_t* text;
    DWORD style;
    DWORD exStyle;
    int x, y, width, height;
};
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr ChildRow kRows[] = {
    {L"STATIC", L"Pro&grams:", kChild, 0, 8, 8, 300, 13},
    {L"LISTBOX", L"", kChild | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT,
     WS_EX_CLIENTEDGE, 8, 23, 300, 196},
    {L"BUTTON", L"&Add...", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 316, 23, 96, 23},
    {L"BUTTON", L"Add r&unning...", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 316, 52, 96, 23},
    {L"BUTTON", L"&Remove", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 316, 81, 96, 23},
    {L"STATIC", L"", kChild | SS_NOPREFIX | SS_PATHELLIPSIS, 0, 8, 225, 404, 13},
    {L"STATIC", L"&Side:", kChild, 0, 8, 248, 40, 13},
    {L"COMBOBOX", L"", kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 50, 245, 90, 100},
    {L"STATIC", L"&When:", kChild, 0, 156, 248, 40, 13},
    {L"COMBOBOX", L"", kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 198, 245, 100, 100},
    {L"BUTTON", L"&Close", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 332, 269, 80, 23},
};

std::wstring Wide(std::string_view text) {
    std::wstring wide;
    if (!WideFromUtf8(text, wide)) wide = L"?";
    return wide;
}

// A menu item's text shows an ampersand as itself, not as a mnemonic.
std::wstring MenuText(std::string_view name) {
    std::wstring text;
    for (const wchar_t c : Wide(name)) {
        if (c == L'&') text += L'&';
        text += c;
    }
    return text;
}

IProgramWatchPort::Image ImageOfPath(const wchar_t* path) {
    IProgramWatchPort::Image image;
    image.path = Utf8FromWide(path, std::wcslen(path));
    const std::size_t slash = image.path.find_last_of('\\');
    image.name = slash == std::string::npos ? image.path : image.path.substr(slash + 1);
    return image;
}

}  // namespace

ProgramsDialogPeer::ProgramsDialogPeer(ProgramsDialog& component, IEventGuard& guard, HINSTANCE instance,
                                       std::string className, HICON icon, HICON smallIcon)
    : component_(component),
      guard_(guard),
      instance_(instance),
      className_(std::move(className)),
      icon_(icon),
      smallIcon_(smallIcon) {
    component_.SetPeer(this);
}

ProgramsDialogPeer::~ProgramsDialogPeer() {
    component_.SetPeer(nullptr);
    window_.reset();
    class_ = WindowClass();
}

int ProgramsDialogPeer::Scale(int pixels) const noexcept {
    return ScaleTo(pixels, dpi_);
}

// Made on the primary work area at 96 DPI, then sized at that monitor's DPI
// and centred on it, as the history window is.
bool ProgramsDialogPeer::Make() noexcept {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &ProgramsDialogPeer::WindowProc;
    wc.hInstance = instance_;
    wc.hIcon = icon_;
    wc.hIconSm = smallIcon_;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = className_.c_str();
    if (!class_.Register(wc)) return false;
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const SIZE size96 = WindowSizeFor(ProgramsDialog::kClientWidth, ProgramsDialog::kClientHeight, kStyle,
                                      kExStyle, USER_DEFAULT_SCREEN_DPI);
    // WM_NCCREATE hands the new window to window_.
    if (::CreateWindowExA(kExStyle, className_.c_str(), ProgramsDialog::kTitle, kStyle, work.left, work.top,
                          size96.cx, size96.cy, nullptr, nullptr, instance_, this) == nullptr) {
        class_ = WindowClass();
        return false;
    }
    const HWND window = window_.get();
    dpi_ = WindowDpi(window);
    const SIZE size =
        WindowSizeFor(ProgramsDialog::kClientWidth, ProgramsDialog::kClientHeight, kStyle, kExStyle, dpi_);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (::GetMonitorInfoA(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor))
        work = monitor.rcWork;
    ::SetWindowPos(window, nullptr, work.left + (work.right - work.left - size.cx) / 2,
                   work.top + (work.bottom - work.top - size.cy) / 2, size.cx, size.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    for (int i = 0; i < kControls; ++i) {
        const ChildRow& row = kRows[i];
        const int id = i == kClose ? IDOK : kFirstId + i;
        controls_[i] =
            ::CreateWindowExW(row.exStyle, row.cls, row.text, row.style, 0, 0, 0, 0, window,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
        if (controls_[i] == nullptr) {
            window_.reset();
            class_ = WindowClass();
            return false;
        }
    }
    for (const char* item : {ProgramsDialog::kSideLow, ProgramsDialog::kSideHigh})
        ::SendMessageA(controls_[kSide], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    for (const char* item : {ProgramsDialog::kWhenInFront, ProgramsDialog::kWhenRunning})
        ::SendMessageA(controls_[kWhen], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    static_assert(kSideItems == 2 && kWhenItems == 2,
                  "the boxes hold the two of each, in the order of their values");
    Place();
    Fill(component_.Rules(), component_.Selected());
    return true;
}

void ProgramsDialogPeer::Place() noexcept {
    font_.reset(::CreateFontA(-Scale(kFontHeight96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                              DEFAULT_PITCH | FF_DONTCARE, "Tahoma"));
    for (int i = 0; i < kControls; ++i) {
        const ChildRow& row = kRows[i];
        ::SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
        ::SetWindowPos(controls_[i], nullptr, Scale(row.x), Scale(row.y), Scale(row.width), Scale(row.height),
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The list's tab stops count in quarters of its font's average width.
    const HWND list = controls_[kList];
    WindowDC dc(list);
    dc.Select(font_.get());
    TEXTMETRICW metrics{};
    const int average = dc && ::GetTextMetricsW(dc.get(), &metrics) && metrics.tmAveCharWidth > 0
                            ? static_cast<int>(metrics.tmAveCharWidth)
                            : Scale(5);
    INT stops[] = {Scale(kSideColumn) * 4 / average, Scale(kWhenColumn) * 4 / average};
    ::SendMessageW(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
}

void ProgramsDialogPeer::Show() {
    if (!window_ && !Make()) return;
    const HWND window = window_.get();
    ::ShowWindow(window, ::IsIconic(window) ? SW_RESTORE : SW_SHOW);
    ::SetForegroundWindow(window);
    ::SetFocus(controls_[kList]);
}

bool ProgramsDialogPeer::Visible() const {
    const HWND window = window_.get();
    return window != nullptr && ::IsWindowVisible(window) && !::IsIconic(window);
}

void ProgramsDialogPeer::Hide() noexcept {
    ::ShowWindow(window_.get(), SW_HIDE);
}

int ProgramsDialogPeer::Selected() const noexcept {
    const auto index = ::SendMessageW(controls_[kList], LB_GETCURSEL, 0, 0);
    return index == LB_ERR ? -1 : static_cast<int>(index);
}

// Filled with its painting held, then painted once. The controls of the
// rule selected are enabled only while one is; the keyboard leaves one that
// is disabled for the list.
void ProgramsDialogPeer::Fill(const std::vector<ProgramRule>& rules, int selected) {
    if (!window_) return;
    try {
        shown_ = rules;
    } catch (...) {
        shown_.clear();
    }
    const HWND list = controls_[kList];
    ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const ProgramRule& rule : shown_) {
        std::wstring line;
        try {
            line = Wide(rule.name) + L'\t' + Wide(ProgramsDialog::SideText(rule.side)) + L'\t' +
                   Wide(ProgramsDialog::WhenText(rule.when));
        } catch (...) {
            line.clear();
        }
        ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    const bool any = selected >= 0 && static_cast<std::size_t>(selected) < shown_.size();
    ::SendMessageW(list, LB_SETCURSEL, any ? static_cast<WPARAM>(selected) : static_cast<WPARAM>(-1), 0);
    ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    ::RedrawWindow(list, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);

    const ProgramRule* rule = any ? &shown_[static_cast<std::size_t>(selected)] : nullptr;
    ::SendMessageW(
        controls_[kSide], CB_SETCURSEL,
        rule ? static_cast<WPARAM>(rule->side == SchemeSide::High ? 1 : 0) : static_cast<WPARAM>(-1), 0);
    ::SendMessageW(
        controls_[kWhen], CB_SETCURSEL,
        rule ? static_cast<WPARAM>(rule->when == RuleWhen::Running ? 1 : 0) : static_cast<WPARAM>(-1), 0);
    try {
        ::SetWindowTextW(controls_[kPath], rule ? Wide(rule->path).c_str() : L"");
    } catch (...) {
        ::SetWindowTextW(controls_[kPath], L"");
    }
    for (const Control c : {kRemove, kSideLabel, kSide, kWhenLabel, kWhen})
        ::EnableWindow(controls_[c], rule != nullptr ? TRUE : FALSE);
    const HWND focus = ::GetFocus();
    if (focus != nullptr && ::IsChild(window_.get(), focus) && !::IsWindowEnabled(focus)) ::SetFocus(list);
}

// Any child's message, Enter and Esc included, goes through the window's own
// interface; what the system's Open dialog or the menu does, they do in
// their own loops.
bool ProgramsDialogPeer::TakesDialogMessage(MSG& msg) noexcept {
    const HWND window = window_.get();
    if (window == nullptr || (msg.hwnd != window && !::IsChild(window, msg.hwnd))) return false;
    return ::IsDialogMessageA(window, &msg) != FALSE;
}

void ProgramsDialogPeer::OnCommand(int id, int code) noexcept {
    if (id == IDOK || id == IDCANCEL) {  // Close, Enter, Esc
        Hide();
        return;
    }
    const int index = Selected();
    switch (id - kFirstId) {
        case kList:
            if (code == LBN_SELCHANGE) guard_.Call([&] { component_.Select(index); });
            break;
        case kAdd:
            if (code == BN_CLICKED) PickFile();
            break;
        case kAddRunning:
            if (code == BN_CLICKED) PickRunning();
            break;
        case kRemove:
            if (code == BN_CLICKED) guard_.Call([&] { component_.Remove(index); });
            break;
        case kSide:
            if (code == CBN_SELCHANGE) {
                const auto item = ::SendMessageW(controls_[kSide], CB_GETCURSEL, 0, 0);
                if (item != CB_ERR)
                    guard_.Call(
                        [&] { component_.SetSide(index, item == 1 ? SchemeSide::High : SchemeSide::Low); });
            }
            break;
        case kWhen:
            if (code == CBN_SELCHANGE) {
                const auto item = ::SendMessageW(controls_[kWhen], CB_GETCURSEL, 0, 0);
                if (item != CB_ERR)
                    guard_.Call([&] {
                        component_.SetWhen(index, item == 1 ? RuleWhen::Running : RuleWhen::InFront);
                    });
            }
            break;
        default:
            break;
    }
}

// The system's Open dialog, for one existing file; the folder the program
// runs in stays as it was.
void ProgramsDialogPeer::PickFile() noexcept {
    std::wstring file;
    try {
        file.assign(32768, L'\0');  // the longest path the system takes
    } catch (...) {
        return;
    }
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = window_.get();
    open.lpstrFilter = L"Programs (*.exe)\0*.exe\0All files (*.*)\0*.*\0";
    open.nFilterIndex = 1;
    open.lpstrFile = file.data();
    open.nMaxFile = static_cast<DWORD>(file.size());
    const std::wstring title = Wide(kPickTitle);
    open.lpstrTitle = title.c_str();
    open.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                 OFN_DONTADDTORECENT;
    open.lpstrDefExt = L"exe";
    if (!::GetOpenFileNameW(&open)) return;
    guard_.Call([&] { component_.Add(ImageOfPath(file.c_str())); });
}

// A menu of the programs that run now, by name, below the button; the one
// picked is added.
void ProgramsDialogPeer::PickRunning() noexcept {
    std::vector<IProgramWatchPort::Image> programs;
    if (!guard_.Call([&] { programs = component_.RunningPrograms(); })) return;
    const UniqueMenu menu(::CreatePopupMenu());
    if (!menu) return;
    try {
        for (std::size_t i = 0; i < programs.size(); ++i)
            ::AppendMenuW(menu.get(), MF_STRING, static_cast<UINT_PTR>(i + 1),
                          MenuText(programs[i].name).c_str());
    } catch (...) {
        return;
    }
    if (programs.empty()) ::AppendMenuW(menu.get(), MF_STRING | MF_GRAYED, 0, L"(none)");
    RECT button{};
    ::GetWindowRect(controls_[kAddRunning], &button);
    const BOOL picked =
        ::TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN, button.left,
                         button.bottom, 0, window_.get(), nullptr);
    if (picked <= 0 || static_cast<std::size_t>(picked) > programs.size()) return;
    guard_.Call([&] { component_.Add(programs[static_cast<std::size_t>(picked) - 1]); });
}

// As the history window: the suggested place, and the font and places again
// at the new DPI.
void ProgramsDialogPeer::Rescale(UINT dpi, const RECT& suggested) noexcept {
    dpi_ = dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
    ::SetWindowPos(window_.get(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    const UniqueFont old = std::move(font_);  // the children's until they have the new one
    Place();
    ::InvalidateRect(window_.get(), nullptr, TRUE);
}

LRESULT CALLBACK ProgramsDialogPeer::WindowProc(HWND window, UINT msg, WPARAM wParam,
                                                LPARAM lParam) noexcept {
    if (msg == WM_NCCREATE) {
        auto* self =
            static_cast<ProgramsDialogPeer*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        self->window_.reset(window);
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<ProgramsDialogPeer*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcA(window, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        self->window_.release();
        std::fill(std::begin(self->controls_), std::end(self->controls_), nullptr);
        return ::DefWindowProcA(window, msg, wParam, lParam);
    }
    return self->HandleMessage(window, msg, wParam, lParam);
}

// `window` rather than window_, which no longer holds it while it is destroyed.
LRESULT ProgramsDialogPeer::HandleMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    switch (msg) {
        case WM_CLOSE:  // the title bar's close: it goes out of sight, the program goes on
            ::ShowWindow(window, SW_HIDE);
            return 0;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_SETFOCUS:
            if (controls_[kList] != nullptr) ::SetFocus(controls_[kList]);
            return 0;
        case WM_DPICHANGED:
            Rescale(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        default:
            break;
    }
    return ::DefWindowProcA(window, msg, wParam, lParam);
}

}  // namespace kvl::win32
