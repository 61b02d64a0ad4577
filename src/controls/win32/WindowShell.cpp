#include "controls/win32/WindowShell.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "controls/win32/Boxes.h"
#include "controls/win32/Dpi.h"
#include "controls/win32/MessageFilter.h"

namespace kvl::win32 {
namespace {

// Fixed single border, system menu only. The window never paints over its
// children: a label that grows each tick would otherwise be partly erased by
// the repaint of the area it uncovered when it last shrank.
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_TOPMOST;
constexpr int kFontHeight96 = 11;  // Tahoma 8 at 96 DPI
constexpr UINT_PTR kTimerId = 1;
static_assert(kTimerId != kTrayRetryTimerId, "each timer of the window has an identifier of its own");
// The shell's own message, posted for each task: beside the tray icon's
// callback, clear of the owner's private messages at the start of the range.
constexpr UINT kTaskMessage = WM_APP + 17;  // 0x8011
static_assert(kTaskMessage != kTrayCallbackMessage, "each message of the window means one thing");
// The shell's own message for the system's word that the power source may
// have changed, posted from the system's thread.
constexpr UINT kPowerSourceMessage = WM_APP + 18;  // 0x8012
static_assert(kPowerSourceMessage != kTaskMessage && kPowerSourceMessage != kTrayCallbackMessage,
              "each message of the window means one thing");
// The shell's own message for the system's word that the scheme in force
// may have changed (the active plan or the effective power mode), posted
// from the system's thread.
constexpr UINT kActiveSchemeMessage = WM_APP + 19;  // 0x8013
static_assert(kActiveSchemeMessage != kPowerSourceMessage && kActiveSchemeMessage != kTaskMessage &&
                  kActiveSchemeMessage != kTrayCallbackMessage,
              "each message of the window means one thing");
// GUID_ACTIVE_POWERSCHEME: its value is the active plan's identifier.
constexpr ::GUID kActivePowerScheme = {
    0x31f9f286, 0x5084, 0x42fe, {0xb7, 0x20, 0x2b, 0x02, 0x64, 0x99, 0x37, 0x63}};
// GUID_ACDC_POWER_SOURCE: its value is a SYSTEM_POWER_CONDITION, AC, DC or a
// short-term source (a UPS).
constexpr ::GUID kAcDcPowerSource = {
    0x5d3e9a59, 0xe9d5, 0x4b00, {0xa6, 0xbd, 0xff, 0x34, 0xff, 0x51, 0x65, 0x48}};
// The toolchain's own declarations, never called, agree, convention included.
static_assert(
    std::is_same_v<fn::RegisterPowerSettingNotification, decltype(&::RegisterPowerSettingNotification)>);
static_assert(
    std::is_same_v<fn::UnregisterPowerSettingNotification, decltype(&::UnregisterPowerSettingNotification)>);
// Child control identifiers: the row's index in the layout plus this. Clear
// of IDOK and IDCANCEL, which the dialog keyboard interface sends for Enter
// and Esc.
constexpr int kFirstControlId = 100;

// An icon of the executable at the given size; none when it cannot be loaded.
UniqueIcon LoadProgramIcon(HINSTANCE instance, int id, int cx, int cy) noexcept {
    return UniqueIcon(static_cast<HICON>(
        ::LoadImageA(instance, MAKEINTRESOURCEA(id), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR)));
}

// On a thread of the system's, which may touch nothing of the shell: the
// message alone, to the window whose handle is the context. Each call is the
// system saying the source may have changed; the owner reads it again.
ULONG CALLBACK PowerSourceNotified(PVOID context, ULONG type, PVOID setting) noexcept {
    static_cast<void>(type);
    static_cast<void>(setting);
    ::PostMessageW(static_cast<HWND>(context), kPowerSourceMessage, 0, 0);
    return ERROR_SUCCESS;
}

// As PowerSourceNotified, for the effective power mode.
VOID WINAPI EffectiveModeNotified(int mode, PVOID context) noexcept {
    static_cast<void>(mode);
    ::PostMessageW(static_cast<HWND>(context), kActiveSchemeMessage, 0, 0);
}

// The system's application icon, as an icon of the program's own: the shared
// original is never destroyed, the copy is.
UniqueIcon SystemIcon() noexcept {
    return UniqueIcon(::CopyIcon(::LoadIconA(nullptr, IDI_APPLICATION)));
}

}  // namespace

// As PowerSourceNotified, for the active plan; the port is told first, for
// the form may read it before the message arrives (its creation does), and
// any reading after the system's word must find the plan known.
ULONG CALLBACK WindowShell::ActiveSchemeNotified(PVOID context, ULONG type, PVOID setting) noexcept {
    static_cast<void>(type);
    static_cast<void>(setting);
    const auto* recipient = static_cast<const PlanRecipient*>(context);
    if (recipient->port != nullptr) recipient->port->Told();
    ::PostMessageW(recipient->window, kActiveSchemeMessage, 0, 0);
    return ERROR_SUCCESS;
}

int WindowShell::Scale(int pixels) const noexcept {
    return ScaleTo(pixels, dpi_);
}

// As the label draws it: one line, no prefix characters.
int WindowShell::TextWidth(std::string_view text, bool bold) const noexcept {
    if (!measure_) return 0;
    const HGDIOBJ old = ::SelectObject(measure_.get(), Font(bold));
    RECT r{0, 0, 0, 0};
    ::DrawTextA(measure_.get(), text.data(), static_cast<int>(text.size()), &r,
                DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(measure_.get(), old);
    return r.right - r.left;
}

// The tray shows its icons at the system DPI, which is what the system
// metrics of a DPI-aware process already give; the images are made once, and
// a switch only swaps them.
void WindowShell::LoadIcons() noexcept {
    const int smallX = ::GetSystemMetrics(SM_CXSMICON), smallY = ::GetSystemMetrics(SM_CYSMICON);
    for (int i = 0; i < 3; ++i) {
        trayIcons_[i] = LoadProgramIcon(instance_, description_->iconIds[i], smallX, smallY);
        if (!trayIcons_[i]) trayIcons_[i] = SystemIcon();
    }
    const int app = description_->iconIds[static_cast<int>(TrayIconKind::Application)];
    classIcon_ =
        LoadProgramIcon(instance_, app, ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON));
    classIconSmall_ = LoadProgramIcon(instance_, app, smallX, smallY);
    if (!classIcon_ || !classIconSmall_) {  // the two sizes show one picture
        classIcon_ = SystemIcon();
        classIconSmall_ = SystemIcon();
    }
}

bool WindowShell::Create(WindowDescription description, IShellClient& client, IMessageHook& hook) {
    description_.emplace(std::move(description));
    sequence_.Attach(&client);
    hook_ = &hook;
    if (Build()) return true;
    Teardown();
    return false;
}

bool WindowShell::Build() {
    const WindowDescription& d = *description_;
    LoadIcons();

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &WindowShell::WindowProc;
    wc.hInstance = instance_;
    wc.hIcon = classIcon_.get();
    wc.hIconSm = classIconSmall_.get();
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = d.className;
    if (!class_.Register(wc)) return false;

    // Created on the primary work area, so that it takes that monitor's DPI;
    // centred when first shown.
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const SIZE size96 =
        WindowSizeFor(d.clientWidth, d.clientHeight, kWindowStyle, kWindowExStyle, USER_DEFAULT_SCREEN_DPI);
    // WM_NCCREATE hands the new window to window_.
    if (::CreateWindowExA(kWindowExStyle, d.className, d.title, kWindowStyle, work.left, work.top, size96.cx,
                          size96.cy, nullptr, nullptr, instance_, this) == nullptr)
        return false;
    dpi_ = WindowDpi(window_.get());
    if (dpi_ != USER_DEFAULT_SCREEN_DPI) {
        const SIZE size = WindowSizeFor(d.clientWidth, d.clientHeight, kWindowStyle, kWindowExStyle, dpi_);
        ::SetWindowPos(window_.get(), nullptr, 0, 0, size.cx, size.cy,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    MakeFonts();

    controls_.reserve(d.rows.size());
    int id = kFirstControlId;
    for (const ControlLayout& row : d.rows) {
        std::unique_ptr<ChildControl> control = MakeControl(*this, row, id++);
        if (control == nullptr || !control->Create(window_.get())) return false;
        controls_.push_back(std::move(control));
    }
    IEventGuard& guard = *this;
    if (d.trayMenu != nullptr) menu_ = std::make_unique<PopupMenuPeer>(*d.trayMenu, guard);
    if (d.trayIcon != nullptr) {
        notificationArea_ = std::make_unique<ShellNotificationArea>(window_.get());
        tray_ = std::make_unique<TrayIconPeer>(*d.trayIcon, window_.get(), trayIcons_, *notificationArea_,
                                               guard, [this] {
                                                   if (menu_) menu_->Show(window_.get());
                                               });
    }
    if (d.history != nullptr)
        history_ =
            std::make_unique<HistoryWindowPeer>(*d.history, instance_, std::string(d.className) + "History",
                                                classIcon_.get(), classIconSmall_.get());
    if (d.programs != nullptr)
        programs_ = std::make_unique<ProgramsDialogPeer>(*d.programs, static_cast<IEventGuard&>(*this),
                                                         instance_, std::string(d.className) + "Programs",
                                                         classIcon_.get(), classIconSmall_.get());
    AllowFromLowerIntegrity(window_.get(), d.fromOtherProcesses);
    if (tray_) {
        const UINT taskbarCreated = tray_->TaskbarCreatedMessage();
        AllowFromLowerIntegrity(window_.get(), std::span<const UINT>(&taskbarCreated, 1));
    }
    // powrprof calls back from Windows 8 on; where it cannot, the window
    // hears the same settings as power broadcasts (Windows Vista and later),
    // and the broadcast's status change tells of the source besides.
    // Registered before the owner's creation, so that the plan told at
    // registration has reached the port by the creation's reading where the
    // system tells it at once.
    if (!powerSource_.Register(kAcDcPowerSource, &PowerSourceNotified, window_.get()))
        windowPowerSource_.Register(kAcDcPowerSource, window_.get());
    planRecipient_ = {window_.get(), d.activeScheme};
    if (!activeScheme_.Register(kActivePowerScheme, &ActiveSchemeNotified, &planRecipient_))
        windowActiveScheme_.Register(kActivePowerScheme, window_.get());
    // The mode's own notification where the system has it (Windows 10 1809
    // and later).
    effectiveMode_.Register(&EffectiveModeNotified, window_.get());
    return true;
}

void WindowShell::MakeFonts() noexcept {
    const int height = -Scale(kFontHeight96);
    auto make = [height](int weight) {
        return UniqueFont(::CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                        DEFAULT_PITCH | FF_DONTCARE, "Tahoma"));
    };
    font_ = make(FW_NORMAL);
    boldFont_ = make(FW_BOLD);
    if (!measure_) measure_.reset(::CreateCompatibleDC(nullptr));
}

int WindowShell::Run() {
    const int result = sequence_.Run();
    Teardown();
    return result;
}

bool WindowShell::Steps::HasWindow() const noexcept {
    return shell_.window_.get() != nullptr;
}

void WindowShell::Steps::AddTrayIcon() {
    if (shell_.tray_) shell_.tray_->Add();
}

void WindowShell::Steps::StartTimer() {
    if (shell_.description_->timer != nullptr)
        shell_.timer_ = std::make_unique<TimerPeer>(*shell_.description_->timer, shell_.window_.get(),
                                                    kTimerId, static_cast<IEventGuard&>(shell_));
}

void WindowShell::Steps::Show() {
    shell_.ShowWindow();
}

int WindowShell::Steps::RunLoop() {
    MSG msg{};
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        bool taken = false;
        const Message m{msg.message, msg.wParam, msg.lParam};
        // A hook that raised an error was handling the message: it goes no further.
        if (!shell_.Call([&] { taken = shell_.hook_->HookMessage(m); }) || taken) continue;
        if (shell_.history_ && shell_.history_->TakesDialogMessage(msg)) continue;
        if (shell_.programs_ && shell_.programs_->TakesDialogMessage(msg)) continue;
        if (::IsDialogMessageA(shell_.window_.get(), &msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return 0;
}

void WindowShell::Steps::StopTimer() noexcept {
    shell_.timer_.reset();
}

void WindowShell::Steps::RemoveTrayIcon() noexcept {
    shell_.tray_.reset();
}

// In the order the pieces depend on each other: the owner's end while all
// is there; the peers before the window their handles live in; the window
// before its class, fonts and icons.
void WindowShell::Teardown() noexcept {
    sequence_.End();
    // Before the window: no call of the system's may post to a window that
    // is gone.
    powerSource_.Unregister();
    activeScheme_.Unregister();
    effectiveMode_.Unregister();
    windowPowerSource_.Unregister();
    windowActiveScheme_.Unregister();
    timer_.reset();
    tray_.reset();
    notificationArea_.reset();
    menu_.reset();
    history_.reset();   // before the window, and the icons its class shows
    programs_.reset();  // the same
    controls_.clear();
    window_.reset();
    class_ = WindowClass();
    measure_.reset();
    font_.reset();
    boldFont_.reset();
    classIcon_.reset();
    classIconSmall_.reset();
    for (UniqueIcon& icon : trayIcons_) icon.reset();
    tasks_.clear();
    sequence_.Attach(nullptr);
    hook_ = nullptr;
}

ChildControl* WindowShell::ControlOf(HWND child) const noexcept {
    if (child == nullptr || ::GetParent(child) != window_.get()) return nullptr;
    const int index = ::GetDlgCtrlID(child) - kFirstControlId;
    if (index < 0 || static_cast<std::size_t>(index) >= controls_.size()) return nullptr;
    ChildControl* control = controls_[static_cast<std::size_t>(index)].get();
    return control->Handle() == child ? control : nullptr;
}

// ---- IWindowHost ----

bool WindowShell::IsWindowVisible() const {
    return ::IsWindowVisible(window_.get()) != FALSE;
}

void WindowShell::ShowWindow() {
    const HWND window = window_.get();
    if (!shownOnce_) {
        shownOnce_ = true;
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (::GetMonitorInfoA(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
            RECT r{};
            ::GetWindowRect(window, &r);
            const RECT& work = monitor.rcWork;
            const int x = work.left + (work.right - work.left - (r.right - r.left)) / 2;
            const int y = work.top + (work.bottom - work.top - (r.bottom - r.top)) / 2;
            ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    ::ShowWindow(window, ::IsIconic(window) ? SW_RESTORE : SW_SHOW);
    ::SetForegroundWindow(window);
}

void WindowShell::HideWindow() {
    ::ShowWindow(window_.get(), SW_HIDE);
}

// The message only says that a task is due: the tasks keep their order in
// the queue of the thread, among the messages posted before and after.
void WindowShell::PostTask(std::function<void()> task) {
    tasks_.push_back(std::move(task));
    if (::PostMessageA(window_.get(), kTaskMessage, 0, 0) == FALSE) tasks_.pop_back();
}

void WindowShell::RunTask() noexcept {
    if (tasks_.empty()) return;
    const std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    Call(task);
}

// A box open at the time gets the quit message in its own loop, closes and
// passes it on to the loop below it. An open menu's loop does not end for
// it, so the menu is closed: the end does not wait for the user.
void WindowShell::Terminate() {
    ending_ = true;
    ::PostQuitMessage(0);
    ::EndMenu();
}

void WindowShell::NoticeBox(const std::string& text, const std::string& caption) {
    win32::NoticeBox(window_.get(), text.c_str(), caption.c_str());
}

void WindowShell::ErrorBox(const std::string& text, const std::string& caption) {
    win32::ErrorBox(window_.get(), text.c_str(), caption.c_str());
}

bool WindowShell::ConfirmBox(const std::string& text, const std::string& caption) {
    return win32::ConfirmBox(window_.get(), text.c_str(), caption.c_str());
}

// ---- messages ----

LRESULT CALLBACK WindowShell::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<WindowShell*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        self->window_.reset(window);
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<WindowShell*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcA(window, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        // Gone by now, whoever destroyed it.
        ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        self->window_.release();
        return ::DefWindowProcA(window, msg, wParam, lParam);
    }
    return self->HandleMessage(window, msg, wParam, lParam);
}

// The message loop's hook takes the owner's private messages; here arrive
// those that a box's or a menu's own loop dispatches.
bool WindowShell::HookTakes(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    const auto& own = description_->privateMessages;
    if (hook_ == nullptr || std::find(own.begin(), own.end(), msg) == own.end()) return false;
    bool taken = false;
    const Message m{msg, wParam, lParam};
    return !Call([&] { taken = hook_->HookMessage(m); }) || taken;
}

// `window` rather than window_, which no longer holds it while it is destroyed.
LRESULT WindowShell::HandleMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    if (HookTakes(msg, wParam, lParam)) return 0;
    if (tray_ && tray_->HandleMessage(msg, wParam, lParam)) return 0;
    if (timer_ && timer_->HandleMessage(msg, wParam)) return 0;
    switch (msg) {
        case WM_COMMAND:
            OnCommand(wParam, lParam);
            return 0;
        case WM_HSCROLL:
            if (ChildControl* control = ControlOf(reinterpret_cast<HWND>(lParam)))
                control->Scroll(LOWORD(wParam));
            return 0;
        case WM_TIMER:
            return 0;  // a tick that outlived its timer
        case WM_CTLCOLORSTATIC: {
            const auto dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
            ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_ACTIVATE:
            OnActivate(wParam);
            return 0;
        case WM_SYSCOMMAND:
            // The close itself, to the letter; what the owner takes, or what
            // raised an error in its handler (it had begun), is not passed on,
            // or the standard handling would end the program.
            if (wParam == SC_CLOSE && sequence_.Tell(ShellEvent::CloseRequested)) return 0;
            break;
        case WM_CLOSE:
            if (CloseQuery()) Terminate();
            return 0;
        case WM_QUERYENDSESSION:
            return CloseQuery() ? TRUE : FALSE;
        case WM_ENDSESSION:
            // The system ends the process after it without destroying the window.
            if (wParam != FALSE) {
                ending_ = true;
                sequence_.End();
            }
            return 0;
        case kTaskMessage:
            RunTask();
            return 0;
        case kPowerSourceMessage:
            if (sequence_.Running()) sequence_.Tell(ShellEvent::PowerSourceChanged);
            return 0;
        case kActiveSchemeMessage:
            if (sequence_.Running()) sequence_.Tell(ShellEvent::ActiveSchemeChanged);
            return 0;
        case WM_POWERBROADCAST:
            OnPowerBroadcast(wParam, lParam);
            return TRUE;
        case WM_DPICHANGED:
            Rescale(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        default:
            break;
    }
    return ::DefWindowProcA(window, msg, wParam, lParam);
}

void WindowShell::OnCommand(WPARAM wParam, LPARAM lParam) noexcept {
    // Without a control it is Enter or Esc from the keyboard interface, which
    // the window has no use for.
    if (ChildControl* control = ControlOf(reinterpret_cast<HWND>(lParam))) control->Command(HIWORD(wParam));
}

// Keyboard focus returns to the control that had it, or the first in the
// tab order, as in a dialog.
void WindowShell::OnActivate(WPARAM wParam) noexcept {
    const HWND window = window_.get();
    if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = ::GetFocus();
        focusBeforeDeactivation_ = focus != nullptr && ::IsChild(window, focus) ? focus : nullptr;
        return;
    }
    if (focusBeforeDeactivation_ != nullptr && ::IsWindow(focusBeforeDeactivation_) &&
        ShownWithin(focusBeforeDeactivation_, window)) {
        ::SetFocus(focusBeforeDeactivation_);
        return;
    }
    for (const auto& control : controls_) {
        if (!control->Shown()) continue;  // a control the owner hid takes no keys
        ::SetFocus(control->Handle());
        return;
    }
}

// Every wake sends the automatic resume; a wake by the user sends the user's
// resume after it, and some systems send only that one. Each wake is told
// once. Every system sends the status change to top-level windows when the
// mains or a battery comes or goes (also when only the charge changed).
void WindowShell::OnPowerBroadcast(WPARAM event, LPARAM data) noexcept {
    if (event == PBT_POWERSETTINGCHANGE) {
        OnPowerSetting(reinterpret_cast<const POWERBROADCAST_SETTING*>(data));
        return;
    }
    if (!sequence_.Running()) return;
    switch (event) {
        case PBT_APMSUSPEND:
            resumeSeen_ = false;
            break;
        case PBT_APMRESUMEAUTOMATIC:
            resumeSeen_ = true;
            sequence_.Tell(ShellEvent::Woke);
            break;
        case PBT_APMRESUMESUSPEND:
            if (std::exchange(resumeSeen_, false)) break;
            sequence_.Tell(ShellEvent::Woke);
            break;
        case PBT_APMPOWERSTATUSCHANGE:
            sequence_.Tell(ShellEvent::PowerSourceChanged);
            break;
        default:
            break;
    }
}

// A setting the window is registered for. Only which one counts: the owner
// reads the value again. The port hears of the plan whether or not the
// owner's creation has begun, since the creation's reading must then find it
// known.
void WindowShell::OnPowerSetting(const POWERBROADCAST_SETTING* setting) noexcept {
    if (setting == nullptr) return;
    if (::IsEqualGUID(setting->PowerSetting, kActivePowerScheme)) {
        if (description_->activeScheme != nullptr) description_->activeScheme->Told();
        if (sequence_.Running()) sequence_.Tell(ShellEvent::ActiveSchemeChanged);
    } else if (::IsEqualGUID(setting->PowerSetting, kAcDcPowerSource)) {
        if (sequence_.Running()) sequence_.Tell(ShellEvent::PowerSourceChanged);
    }
}

// Children keep the fonts they were given until they are placed again: the
// old fonts go only after every child has the new ones.
void WindowShell::Rescale(UINT dpi, const RECT& suggested) noexcept {
    dpi_ = dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
    ::SetWindowPos(window_.get(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    const UniqueFont oldFont = std::move(font_), oldBold = std::move(boldFont_);
    MakeFonts();
    for (const auto& control : controls_) control->Place();
}

}  // namespace kvl::win32
