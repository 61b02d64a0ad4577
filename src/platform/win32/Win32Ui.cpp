#include "platform/win32/Win32Ui.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "resource.h"

namespace kvl::win32 {
namespace {

// Fixed single border, system menu only. The window never paints over its
// children: a label that grows each tick would otherwise be partly erased by
// the repaint of the area it uncovered when it last shrank.
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_TOPMOST;
constexpr int kFontHeight96 = 11;       // Tahoma 8 at 96 DPI
constexpr int kDroppedItems = 8;        // items the open list of a combo box shows
constexpr char kConfirmYes[] = "&Yes";  // the OK button's caption in the confirmation box

// ---- functions newer than the oldest Windows the program runs on ----

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

template <typename Fn>
Fn User32Function(const char* name) noexcept {
    const HMODULE user32 = ::GetModuleHandleA("user32.dll");
    const FARPROC proc = user32 != nullptr ? ::GetProcAddress(user32, name) : nullptr;
    // Through the one function type every other converts to without a warning.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

UINT WindowDpi(HWND window) noexcept {
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi != 0) return dpi;
    }
    // Before per-monitor awareness there is one DPI, the screen's.
    const HDC screen = ::GetDC(nullptr);
    const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

int ScaleTo(int pixels, UINT dpi) noexcept {
    return ::MulDiv(pixels, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

// The outer size of the window whose client area is the layout's at `dpi`.
SIZE WindowSize(UINT dpi) noexcept {
    static const auto adjustForDpi = User32Function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
    RECT r{0, 0, ScaleTo(kClientWidth, dpi), ScaleTo(kClientHeight, dpi)};
    if (adjustForDpi == nullptr || !adjustForDpi(&r, kWindowStyle, FALSE, kWindowExStyle, dpi))
        ::AdjustWindowRectEx(&r, kWindowStyle, FALSE, kWindowExStyle);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// An icon of the executable at the given size, or the system's application
// icon (shared, never destroyed) when it cannot be loaded.
HICON LoadProgramIcon(HINSTANCE instance, int id, int cx, int cy, bool& owned) noexcept {
    HANDLE image = ::LoadImageA(instance, MAKEINTRESOURCEA(id), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR);
    owned = image != nullptr;
    if (image == nullptr) return ::LoadIconA(nullptr, IDI_APPLICATION);
    return static_cast<HICON>(image);
}

std::string WindowText(HWND window) {
    const int length = ::GetWindowTextLengthA(window);
    std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    const int copied = ::GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

bool IsPrivateMessage(UINT msg) noexcept {
    return msg == WM_POWERCTRL_HIDE || msg == WM_POWERCTRL_QUIT || msg == WM_POWERCTRL_SHOW;
}

// ---- the confirmation box's "&Yes" button ----

// The program has one thread; the hook is installed for it alone.
HHOOK confirmHook = nullptr;

void UnhookConfirm() noexcept {
    if (confirmHook == nullptr) return;
    ::UnhookWindowsHookEx(confirmHook);
    confirmHook = nullptr;
}

bool IsMessageBox(HWND window) noexcept {
    char className[16] = {};
    ::GetClassNameA(window, className, sizeof className);
    return std::strcmp(className, "#32770") == 0 && ::GetDlgItem(window, IDOK) != nullptr;
}

// The box is built with "OK"; it is renamed once it exists and before the
// user sees it, when it is first activated.
LRESULT CALLBACK ConfirmHookProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
    const HHOOK hook = confirmHook;
    if (code == HCBT_ACTIVATE) {
        const HWND box = reinterpret_cast<HWND>(wParam);
        if (IsMessageBox(box)) {
            ::SetDlgItemTextA(box, IDOK, kConfirmYes);
            UnhookConfirm();
        }
    }
    return ::CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

void InitialiseApplication() noexcept {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_BAR_CLASSES | ICC_STANDARD_CLASSES;
    ::InitCommonControlsEx(&controls);
}

// ---- child controls ----

// One row of the layout as a native child window. Each kind is the peer of
// its component and turns the control's notifications into its events.
class ChildControl {
public:
    ChildControl(MainWindow& owner, const ControlLayout& row, int id) noexcept
        : owner_(owner), row_(row), id_(id) {}
    virtual ~ChildControl() = default;
    ChildControl(const ChildControl&) = delete;
    ChildControl& operator=(const ChildControl&) = delete;

    // Siblings clip each other: a label whose text runs long (a wider font
    // than designed for) stays beneath the control created before it.
    bool Create(HWND parent) {
        window_ = ::CreateWindowExA(
            0, ClassName(), InitialText(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | Style(), 0, 0, 0, 0,
            parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)), owner_.Instance(), nullptr);
        if (window_ == nullptr) return false;
        Place();
        Attach();
        return true;
    }
    // Font, position and size at the window's current DPI.
    void Place() noexcept {
        ::SendMessageA(window_, WM_SETFONT,
                       reinterpret_cast<WPARAM>(owner_.Font(row_.kind == ControlKind::BoldLabel)), FALSE);
        ::SetWindowPos(window_, nullptr, owner_.Scale(row_.left), owner_.Scale(row_.top),
                       owner_.Scale(row_.width), owner_.Scale(row_.height), SWP_NOZORDER | SWP_NOACTIVATE);
        Placed();
        ::InvalidateRect(window_, nullptr, TRUE);
    }
    HWND Handle() const noexcept { return window_; }
    // WM_COMMAND notifications and WM_HSCROLL codes.
    virtual void Command(WORD) noexcept {}
    virtual void Scroll(WORD) noexcept {}

protected:
    virtual const char* ClassName() const noexcept = 0;
    virtual const char* InitialText() const noexcept { return ""; }
    virtual DWORD Style() const noexcept = 0;
    virtual void Attach() = 0;
    virtual void Placed() noexcept {}

    MainWindow& owner_;
    const ControlLayout row_;
    const int id_;
    HWND window_ = nullptr;
};

namespace {

class LabelControl final : public ChildControl, public ITextPeer {
public:
    using ChildControl::ChildControl;
    ~LabelControl() override { row_.label->SetPeer(nullptr); }

    void SetText(std::string_view text) override {
        text_.assign(text.data(), text.size());
        ::SetWindowTextA(window_, text_.c_str());
        FitText();
    }
    void Command(WORD code) noexcept override {
        if (code == STN_CLICKED) owner_.Call([this] { row_.label->Click(); });
    }

protected:
    const char* ClassName() const noexcept override { return "STATIC"; }
    DWORD Style() const noexcept override {
        return SS_LEFT | SS_NOPREFIX | (row_.kind == ControlKind::ClickLabel ? SS_NOTIFY : 0);
    }
    void Attach() override { row_.label->SetPeer(this); }
    void Placed() noexcept override { FitText(); }

private:
    // A label is as wide as its text, from the layout's left edge: the layout
    // holds the widths of the texts the labels are designed with, and a
    // marker designed as " " must still show "Active" whole.
    void FitText() noexcept {
        const HDC dc = ::GetDC(window_);
        if (dc == nullptr) return;
        const HGDIOBJ old = ::SelectObject(dc, owner_.Font(row_.kind == ControlKind::BoldLabel));
        RECT r{0, 0, 0, 0};
        ::DrawTextA(dc, text_.c_str(), static_cast<int>(text_.size()), &r,
                    DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        ::SelectObject(dc, old);
        ::ReleaseDC(window_, dc);
        const int width = std::max<int>(r.right - r.left, 1);
        const int height = owner_.Scale(row_.height);
        RECT now{};
        ::GetWindowRect(window_, &now);
        if (now.right - now.left == width && now.bottom - now.top == height) return;
        ::SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The text was drawn at the old width when it was set.
        ::InvalidateRect(window_, nullptr, TRUE);
    }

    std::string text_;
};

class ComboControl final : public ChildControl, public IComboBoxPeer {
public:
    using ChildControl::ChildControl;
    ~ComboControl() override { row_.comboBox->SetPeer(nullptr); }

    void AddItem(const std::string& text) override {
        const Quiet quiet(*this);
        ::SendMessageA(window_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    void SetItemIndex(int index) override {
        const Quiet quiet(*this);
        if (index >= 0) {
            ::SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
            return;
        }
        // Clearing the selection clears the edit field too; the component keeps its text.
        const std::string text = WindowText(window_);
        ::SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        ::SetWindowTextA(window_, text.c_str());
    }
    void SetText(const std::string& text) override {
        const Quiet quiet(*this);
        ::SetWindowTextA(window_, text.c_str());
    }
    void Command(WORD code) noexcept override {
        if (quiet_) return;  // the control reporting a change made from code
        if (code == CBN_SELCHANGE) {
            const auto index = static_cast<int>(::SendMessageA(window_, CB_GETCURSEL, 0, 0));
            owner_.Call([this, index] { row_.comboBox->UserPicked(index); });
        } else if (code == CBN_EDITCHANGE) {
            owner_.Call([this] { row_.comboBox->UserTyped(WindowText(window_)); });
        }
    }

protected:
    const char* ClassName() const noexcept override { return "COMBOBOX"; }
    DWORD Style() const noexcept override { return WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL; }
    void Attach() override { row_.comboBox->SetPeer(this); }
    // The closed height follows the font; the window's height is the open
    // one, with room for the list.
    void Placed() noexcept override {
        ::SendMessageA(window_, CB_SETMINVISIBLE, kDroppedItems, 0);
        RECT closed{};
        ::GetWindowRect(window_, &closed);
        const auto item = static_cast<int>(::SendMessageA(window_, CB_GETITEMHEIGHT, 0, 0));
        const int open = closed.bottom - closed.top + kDroppedItems * std::max(item, 1) + 2;
        ::SetWindowPos(window_, nullptr, 0, 0, owner_.Scale(row_.width), open,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

private:
    class Quiet {
    public:
        explicit Quiet(ComboControl& c) noexcept : c_(c), was_(c.quiet_) { c_.quiet_ = true; }
        ~Quiet() { c_.quiet_ = was_; }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

    private:
        ComboControl& c_;
        bool was_;
    };
    bool quiet_ = false;
};

class TrackBarControl final : public ChildControl, public ITrackBarPeer {
public:
    using ChildControl::ChildControl;
    ~TrackBarControl() override { row_.trackBar->SetPeer(nullptr); }

    void SetPosition(int position) override {
        ::SendMessageA(window_, TBM_SETPOS, TRUE, static_cast<LPARAM>(position));
    }
    // The end of a move repeats the position of the step before it.
    void Scroll(WORD code) noexcept override {
        if (code == TB_ENDTRACK) return;
        const auto position = static_cast<int>(::SendMessageA(window_, TBM_GETPOS, 0, 0));
        owner_.Call([this, position] { row_.trackBar->UserMoved(position); });
    }

protected:
    const char* ClassName() const noexcept override { return TRACKBAR_CLASSA; }
    DWORD Style() const noexcept override { return WS_TABSTOP | TBS_HORZ | TBS_AUTOTICKS | TBS_FIXEDLENGTH; }
    void Attach() override {
        const TrackBar& bar = *row_.trackBar;
        ::SendMessageA(window_, TBM_SETRANGEMIN, FALSE, bar.Min);
        ::SendMessageA(window_, TBM_SETRANGEMAX, FALSE, bar.Max);
        ::SendMessageA(window_, TBM_SETPAGESIZE, 0, bar.PageSize);
        ::SendMessageA(window_, TBM_SETLINESIZE, 0, TrackBar::LineSize);
        ::SendMessageA(window_, TBM_SETTICFREQ, static_cast<WPARAM>(bar.Frequency), 0);
        row_.trackBar->SetPeer(this);
    }
    void Placed() noexcept override {
        ::SendMessageA(window_, TBM_SETTHUMBLENGTH, static_cast<WPARAM>(owner_.Scale(TrackBar::ThumbLength)),
                       0);
    }
};

class ButtonControl final : public ChildControl {
public:
    using ChildControl::ChildControl;
    void Command(WORD code) noexcept override {
        if (code == BN_CLICKED) owner_.Call([this] { row_.button->Click(); });
    }

protected:
    const char* ClassName() const noexcept override { return "BUTTON"; }
    const char* InitialText() const noexcept override { return row_.button->Caption().c_str(); }
    DWORD Style() const noexcept override { return WS_TABSTOP | BS_PUSHBUTTON; }
    void Attach() override {}
};

// Holds one of the state icons; it lies below the client area.
class ImageControl final : public ChildControl {
public:
    using ChildControl::ChildControl;

protected:
    const char* ClassName() const noexcept override { return "STATIC"; }
    DWORD Style() const noexcept override { return SS_ICON; }
    void Attach() override {
        ::SendMessageA(window_, STM_SETICON, reinterpret_cast<WPARAM>(owner_.Icon(row_.image)), 0);
    }
};

std::unique_ptr<ChildControl> MakeControl(MainWindow& owner, const ControlLayout& row, int id) {
    switch (row.kind) {
        case ControlKind::Label:
        case ControlKind::BoldLabel:
        case ControlKind::ClickLabel:
            return std::make_unique<LabelControl>(owner, row, id);
        case ControlKind::ComboBox:
            return std::make_unique<ComboControl>(owner, row, id);
        case ControlKind::TrackBar:
            return std::make_unique<TrackBarControl>(owner, row, id);
        case ControlKind::Button:
            return std::make_unique<ButtonControl>(owner, row, id);
        case ControlKind::Image:
            return std::make_unique<ImageControl>(owner, row, id);
    }
    return nullptr;
}

}  // namespace

// ---- tray icon, timer, menu items ----

void TrayIconPeer::Bind(HWND window, const TrayIcons& icons) noexcept {
    icons_ = &icons;
    data_.cbSize = sizeof data_;
    data_.hWnd = window;
    data_.uID = kTrayIconId;
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data_.uCallbackMessage = kTrayCallbackMessage;
    if (data_.hIcon == nullptr) data_.hIcon = icons.For(TrayIconKind::Application);
}

// Also serves "TaskbarCreated", which a new shell sends, but so does one that
// still shows the icon: a refused add means the icon is there to be updated.
void TrayIconPeer::Add() noexcept {
    if (data_.hWnd == nullptr) return;
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    added_ =
        ::Shell_NotifyIconA(NIM_ADD, &data_) != FALSE || ::Shell_NotifyIconA(NIM_MODIFY, &data_) != FALSE;
}

void TrayIconPeer::Remove() noexcept {
    if (!added_) return;
    ::Shell_NotifyIconA(NIM_DELETE, &data_);
    added_ = false;
}

void TrayIconPeer::Modify(UINT flags) noexcept {
    if (!added_) return;
    data_.uFlags = flags;
    ::Shell_NotifyIconA(NIM_MODIFY, &data_);
}

void TrayIconPeer::SetHint(std::string_view hint) {
    static_assert(sizeof data_.szTip == 128, "the notification area holds 127 characters and the terminator");
    const std::size_t length = std::min(hint.size(), sizeof data_.szTip - 1);
    if (length == std::strlen(data_.szTip) && std::memcmp(data_.szTip, hint.data(), length) == 0) return;
    std::memcpy(data_.szTip, hint.data(), length);
    data_.szTip[length] = '\0';
    Modify(NIF_TIP);
}

void TrayIconPeer::SetIcon(TrayIconKind icon) {
    const HICON picture = icons_ != nullptr ? icons_->For(icon) : nullptr;
    if (picture == nullptr || picture == data_.hIcon) return;
    data_.hIcon = picture;
    Modify(NIF_ICON);
}

void RefreshTimerPeer::Start(int intervalMs) {
    // Setting the same timer again restarts its period.
    ::SetTimer(window_, kRefreshTimerId, static_cast<UINT>(intervalMs), nullptr);
}

void RefreshTimerPeer::Stop() {
    ::KillTimer(window_, kRefreshTimerId);
}

void MenuItemPeer::SetChecked(bool checked) {
    ::CheckMenuItem(menu_, id_, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

// ---- the main window ----

MainWindow::MainWindow(HINSTANCE instance, FormPorts ports) : instance_(instance), form_(ports, *this) {}

MainWindow::~MainWindow() {
    form_.RefreshTimer.SetPeer(nullptr);
    form_.theTrayIcon.SetPeer(nullptr);
    form_.CollectWindows1.SetPeer(nullptr);
    form_.ShowKorvalune1.SetPeer(nullptr);
    form_.Exit1.SetPeer(nullptr);
    tray_.Remove();
    if (window_ != nullptr) ::DestroyWindow(window_);
    controls_.clear();
    if (trayMenu_ != nullptr) ::DestroyMenu(trayMenu_);
    if (classRegistered_) ::UnregisterClassA(kWindowClass, instance_);
    if (font_ != nullptr) ::DeleteObject(font_);
    if (boldFont_ != nullptr) ::DeleteObject(boldFont_);
    if (classIconsOwned_) {
        ::DestroyIcon(classIcon_);
        ::DestroyIcon(classIconSmall_);
    }
    for (int i = 0; i < 3; ++i)
        if (trayIcons_.owned[i]) ::DestroyIcon(trayIcons_.icon[i]);
}

int MainWindow::Scale(int pixels) const noexcept {
    return ScaleTo(pixels, dpi_);
}

// The tray shows its icons at the system DPI, which is what the system
// metrics of a DPI-aware process already give; the images are made once, and
// a switch only swaps them.
void MainWindow::LoadIcons() noexcept {
    const int smallX = ::GetSystemMetrics(SM_CXSMICON), smallY = ::GetSystemMetrics(SM_CYSMICON);
    const int ids[3] = {IDI_APP, IDI_LOW, IDI_HIGH};
    for (int i = 0; i < 3; ++i)
        trayIcons_.icon[i] = LoadProgramIcon(instance_, ids[i], smallX, smallY, trayIcons_.owned[i]);
    bool bigOwned = false, smallOwned = false;
    classIcon_ = LoadProgramIcon(instance_, IDI_APP, ::GetSystemMetrics(SM_CXICON),
                                 ::GetSystemMetrics(SM_CYICON), bigOwned);
    classIconSmall_ = LoadProgramIcon(instance_, IDI_APP, smallX, smallY, smallOwned);
    if (bigOwned != smallOwned) {  // one of them is the shared fallback: keep only shared ones
        if (bigOwned) ::DestroyIcon(classIcon_);
        if (smallOwned) ::DestroyIcon(classIconSmall_);
        classIcon_ = classIconSmall_ = ::LoadIconA(nullptr, IDI_APPLICATION);
    }
    classIconsOwned_ = bigOwned && smallOwned;
}

bool MainWindow::Create() {
    LoadIcons();

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &MainWindow::WindowProc;
    wc.hInstance = instance_;
    wc.hIcon = classIcon_;
    wc.hIconSm = classIconSmall_;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kWindowClass;
    if (::RegisterClassExA(&wc) == 0) return false;
    classRegistered_ = true;

    // Created on the primary work area, so that it takes that monitor's DPI;
    // centred when first shown.
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const SIZE size96 = WindowSize(USER_DEFAULT_SCREEN_DPI);
    if (::CreateWindowExA(kWindowExStyle, kWindowClass, kAppTitle, kWindowStyle, work.left, work.top,
                          size96.cx, size96.cy, nullptr, nullptr, instance_, this) == nullptr)
        return false;
    dpi_ = WindowDpi(window_);
    if (dpi_ != USER_DEFAULT_SCREEN_DPI) {
        const SIZE size = WindowSize(dpi_);
        ::SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    taskbarCreated_ = ::RegisterWindowMessageA("TaskbarCreated");
    CreateFonts();
    if (!CreateControls()) return false;
    BuildTrayMenu();
    tray_.Bind(window_, trayIcons_);
    timer_.Bind(window_);
    form_.theTrayIcon.SetPeer(&tray_);
    return true;
}

// Children keep the fonts they were given until they are placed again; the
// caller deletes the ones these replace.
void MainWindow::CreateFonts() noexcept {
    const int height = -Scale(kFontHeight96);
    auto make = [height](int weight) {
        return ::CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, "Tahoma");
    };
    font_ = make(FW_NORMAL);
    boldFont_ = make(FW_BOLD);
}

bool MainWindow::CreateControls() {
    // Creation order is the tab order.
    const std::vector<ControlLayout> layout = form_.Layout();
    controls_.reserve(layout.size());
    int id = kFirstControlId;
    for (const ControlLayout& row : layout) {
        std::unique_ptr<ChildControl> control = MakeControl(*this, row, id++);
        if (control == nullptr || !control->Create(window_)) return false;
        controls_.push_back(std::move(control));
    }
    return true;
}

void MainWindow::BuildTrayMenu() {
    trayMenu_ = ::CreatePopupMenu();
    if (trayMenu_ == nullptr) return;
    MenuItem* items[3] = {&form_.CollectWindows1, &form_.ShowKorvalune1, &form_.Exit1};
    const UINT ids[3] = {kMenuPauseId, kMenuShowId, kMenuExitId};
    for (int i = 0; i < 3; ++i) {
        ::AppendMenuA(trayMenu_, MF_STRING, ids[i], items[i]->Caption().c_str());
        menuItems_[i].Bind(trayMenu_, ids[i]);
        items[i]->SetPeer(&menuItems_[i]);
    }
}

void MainWindow::RunFormCreate() noexcept {
    Call([this] { form_.FormCreate(); });
}

// Only after the creation sequence: a tick must not arrive while it runs,
// for instance while it shows an error.
void MainWindow::AttachTimer() {
    form_.RefreshTimer.SetPeer(&timer_);
}

int MainWindow::Run() {
    MSG msg{};
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (form_.AppMessageInstalled()) {
            bool handled = false;
            const Message m{msg.message, msg.wParam, msg.lParam};
            // A hook that raised an error was handling the message: it goes no further.
            if (!Call([&] { form_.AppMessage(m, handled); }) || handled) continue;
        }
        if (::IsDialogMessageA(window_, &msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    Shutdown();
    ::DestroyWindow(window_);
    return 0;
}

// The end of the program, reached once: at the end of the message loop, or
// at the end of the session, after which the system ends the process without
// destroying the window.
void MainWindow::Shutdown() noexcept {
    if (shutDown_) return;
    shutDown_ = true;
    ::KillTimer(window_, kRefreshTimerId);
    Call([this] { form_.FormDestroy(); });
    tray_.Remove();
}

ChildControl* MainWindow::ControlOf(HWND child) const noexcept {
    if (child == nullptr || ::GetParent(child) != window_) return nullptr;
    const int index = ::GetDlgCtrlID(child) - kFirstControlId;
    if (index < 0 || static_cast<std::size_t>(index) >= controls_.size()) return nullptr;
    ChildControl* control = controls_[static_cast<std::size_t>(index)].get();
    return control->Handle() == child ? control : nullptr;
}

// ---- IWindowHost ----

bool MainWindow::IsWindowVisible() const {
    return ::IsWindowVisible(window_) != FALSE;
}

void MainWindow::ShowWindow() {
    if (!shownOnce_) {
        shownOnce_ = true;
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (::GetMonitorInfoA(::MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
            RECT r{};
            ::GetWindowRect(window_, &r);
            const RECT& work = monitor.rcWork;
            const int x = work.left + (work.right - work.left - (r.right - r.left)) / 2;
            const int y = work.top + (work.bottom - work.top - (r.bottom - r.top)) / 2;
            ::SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    ::ShowWindow(window_, ::IsIconic(window_) ? SW_RESTORE : SW_SHOW);
    ::SetForegroundWindow(window_);
}

void MainWindow::HideWindow() {
    ::ShowWindow(window_, SW_HIDE);
}

void MainWindow::PostToSelf(std::uint32_t msg) {
    ::PostMessageA(window_, msg, 0, 0);
}

// A box open at the time gets the quit message in its own loop, closes and
// passes it on to the loop below it.
void MainWindow::Terminate() {
    ::PostQuitMessage(0);
}

void MainWindow::NoticeBox(const std::string& text, const std::string& caption) {
    ::MessageBoxA(window_, text.c_str(), caption.c_str(), MB_OK);
}

void MainWindow::ErrorBox(const std::string& text, const std::string& caption) {
    ::MessageBoxA(window_, text.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP);
}

bool MainWindow::ConfirmBox(const std::string& text, const std::string& caption) {
    UnhookConfirm();
    confirmHook = ::SetWindowsHookExA(WH_CBT, &ConfirmHookProc, nullptr, ::GetCurrentThreadId());
    const int answer =
        ::MessageBoxA(window_, text.c_str(), caption.c_str(), MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1);
    UnhookConfirm();  // when the box never became active
    return answer == IDOK;
}

// ---- messages ----

LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcA(window, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        return ::DefWindowProcA(window, msg, wParam, lParam);
    }
    return self->HandleMessage(msg, wParam, lParam);
}

LRESULT MainWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    // The message loop's hook takes these; here arrive those that a box's or
    // a menu's own loop dispatches.
    if (IsPrivateMessage(msg) && form_.AppMessageInstalled()) {
        bool handled = false;
        const Message m{msg, wParam, lParam};
        if (!Call([&] { form_.AppMessage(m, handled); }) || handled) return 0;
    }
    if (msg == kTrayCallbackMessage) {
        if (wParam == kTrayIconId) OnTrayMouse(static_cast<UINT>(lParam));
        return 0;
    }
    if (msg == taskbarCreated_ && taskbarCreated_ != 0) {
        if (!shutDown_) tray_.Add();
        return 0;
    }
    switch (msg) {
        case WM_COMMAND:
            OnCommand(wParam, lParam);
            return 0;
        case WM_HSCROLL:
            if (ChildControl* control = ControlOf(reinterpret_cast<HWND>(lParam)))
                control->Scroll(LOWORD(wParam));
            return 0;
        case WM_TIMER:
            if (wParam == kRefreshTimerId && !shutDown_) Call([this] { form_.RefreshTimer.Fire(); });
            return 0;
        case WM_CTLCOLORSTATIC: {
            const auto dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
            ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_ACTIVATE:
            OnActivate(wParam);
            return 0;
        case WM_SYSCOMMAND: {
            // A close that raised an error had begun: it is not passed on, or
            // the standard handling would end the program.
            bool taken = true;
            Call([&] { taken = form_.WndProcSysCommand(wParam); });
            if (taken) return 0;
            break;
        }
        case WM_CLOSE:
            if (form_.FormCloseQuery()) Terminate();
            return 0;
        case WM_QUERYENDSESSION:
            return form_.FormCloseQuery() ? TRUE : FALSE;
        case WM_ENDSESSION:
            if (wParam != FALSE) Shutdown();
            return 0;
        case WM_DPICHANGED:
            Rescale(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        default:
            break;
    }
    return ::DefWindowProcA(window_, msg, wParam, lParam);
}

void MainWindow::OnCommand(WPARAM wParam, LPARAM lParam) noexcept {
    // Without a control it is Enter or Esc from the keyboard interface, which
    // the window has no use for.
    if (ChildControl* control = ControlOf(reinterpret_cast<HWND>(lParam))) control->Command(HIWORD(wParam));
}

// Keyboard focus returns to the control that had it, or the first in the
// tab order, as in a dialog.
void MainWindow::OnActivate(WPARAM wParam) noexcept {
    if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = ::GetFocus();
        focusBeforeDeactivation_ = focus != nullptr && ::IsChild(window_, focus) ? focus : nullptr;
        return;
    }
    if (focusBeforeDeactivation_ != nullptr && ::IsWindow(focusBeforeDeactivation_)) {
        ::SetFocus(focusBeforeDeactivation_);
    } else if (!controls_.empty()) {
        ::SetFocus(controls_.front()->Handle());
    }
}

// A press arms a click and its release raises it; a double click raises its
// own event instead, so that the release ending it is no second click.
void MainWindow::OnTrayMouse(UINT mouseMsg) noexcept {
    if (shutDown_) return;
    switch (mouseMsg) {
        case WM_LBUTTONDOWN:
            trayClickArmed_ = true;
            break;
        case WM_LBUTTONUP:
            if (!trayClickArmed_) break;
            trayClickArmed_ = false;
            Call([this] { form_.theTrayIcon.Click(); });
            break;
        case WM_LBUTTONDBLCLK:
            trayClickArmed_ = false;
            Call([this] { form_.theTrayIcon.DblClick(); });
            break;
        case WM_RBUTTONUP:
            ShowTrayMenu();
            break;
        default:
            break;
    }
}

// The menu closes when the user clicks elsewhere only if its owner is the
// foreground window, and only once another message follows.
void MainWindow::ShowTrayMenu() noexcept {
    if (trayMenu_ == nullptr) return;
    POINT at{};
    ::GetCursorPos(&at);
    ::SetForegroundWindow(window_);
    const auto command = static_cast<UINT>(::TrackPopupMenu(
        trayMenu_, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, window_, nullptr));
    ::PostMessageA(window_, WM_NULL, 0, 0);
    MenuItem* item = command == kMenuPauseId  ? &form_.CollectWindows1
                     : command == kMenuShowId ? &form_.ShowKorvalune1
                     : command == kMenuExitId ? &form_.Exit1
                                              : nullptr;
    if (item != nullptr) Call([item] { item->Click(); });
}

void MainWindow::Rescale(UINT dpi, const RECT& suggested) noexcept {
    dpi_ = dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
    ::SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    const HFONT oldFont = font_, oldBold = boldFont_;
    CreateFonts();
    for (const auto& control : controls_) control->Place();
    if (oldFont != nullptr) ::DeleteObject(oldFont);
    if (oldBold != nullptr) ::DeleteObject(oldBold);
}

}  // namespace kvl::win32
