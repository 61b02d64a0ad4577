// A top-level Win32 window built from a description: its class and title,
// its client size, the layout rows of its child controls, and the tray icon,
// popup menu, timer, history window and programs dialog it hosts. It runs the message loop and routes what
// arrives to the components; what only the window's owner can decide (its
// creation sequence, the close, the wake, a change of the power source or
// of the scheme in force, the end) it asks of an IShellClient; the messages
// of the owner's own protocol go to its IMessageHook. It knows no particular
// window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/Components.h"
#include "controls/Layout.h"
#include "controls/ShellClient.h"
#include "controls/ShellSequence.h"
#include "controls/WindowDescription.h"
#include "controls/WindowHost.h"
#include "controls/win32/ChildControls.h"
#include "controls/win32/HistoryWindowPeer.h"
#include "controls/win32/PopupMenuPeer.h"
#include "controls/win32/ProgramsDialogPeer.h"
#include "controls/win32/TimerPeer.h"
#include "controls/win32/TrayIconPeer.h"
#include "platform/win32/Handles.h"
#include "platform/win32/Win32SystemPorts.h"

namespace kvl::win32 {

// The owner's description, and what only Windows needs beside it.
struct WindowDescription : kvl::WindowDescription {
    const char* className;
    IconsByKind<int> iconIds;  // icon resources of the executable
    // The owner's private messages: its hook also sees them when the loop
    // of a box or a menu dispatches them to the window.
    std::vector<std::uint32_t> privateMessages;
    // Those of them that other processes send (another copy's requests).
    // A window started elevated takes these, and the shell's
    // "TaskbarCreated", from processes that are not; nothing else.
    std::vector<std::uint32_t> fromOtherProcesses;
    // Told whenever the system tells the active plan, before the owner is;
    // none: no port is.
    ActiveSchemePort* activeScheme = nullptr;
};

using kvl::IShellClient;

// The owner's hook: every message taken from the queue goes to it first, and
// its private messages also when the loop of a box or a menu dispatches
// them. True when the message was taken.
class IMessageHook {
public:
    virtual ~IMessageHook() = default;
    virtual bool HookMessage(const Message& msg) = 0;
};

class WindowShell final : public IWindowHost, private IControlOwner {
public:
    explicit WindowShell(HINSTANCE instance) noexcept : instance_(instance) {}
    ~WindowShell() override { Teardown(); }
    WindowShell(const WindowShell&) = delete;
    WindowShell& operator=(const WindowShell&) = delete;

    // The hidden window with its controls, menu and tray icon. The described
    // components, the client and the hook stay alive until Run returns;
    // false (with nothing left made) when the window could not be built.
    bool Create(WindowDescription description, IShellClient& client, IMessageHook& hook);
    // The window's life in the order of ShellSequence; at its end everything
    // Create made is gone.
    int Run();

    // IWindowHost
    bool IsWindowVisible() const override;
    void ShowWindow() override;
    void HideWindow() override;
    void PostTask(std::function<void()> task) override;
    void Terminate() override;
    bool Ending() const override { return ending_; }
    void NoticeBox(const std::string& text, const std::string& caption) override;
    void ErrorBox(const std::string& text, const std::string& caption) override;
    bool ConfirmBox(const std::string& text, const std::string& caption) override;

private:
    // IControlOwner
    HINSTANCE Instance() const noexcept override { return instance_; }
    int Scale(int pixels) const noexcept override;
    HFONT Font(bool bold) const noexcept override { return bold ? boldFont_.get() : font_.get(); }
    HICON Icon(TrayIconKind kind) const noexcept override { return trayIcons_[static_cast<int>(kind)].get(); }
    int TextWidth(std::string_view text, bool bold) const noexcept override;
    bool Call(const std::function<void()>& handler) noexcept override { return sequence_.Call(handler); }

    // The native steps of the window's life.
    class Steps final : public IShellSteps {
    public:
        explicit Steps(WindowShell& shell) noexcept : shell_(shell) {}
        bool HasWindow() const noexcept override;
        void AddTrayIcon() override;
        void StartTimer() override;
        void Show() override;
        int RunLoop() override;
        void StopTimer() noexcept override;
        void RemoveTrayIcon() noexcept override;

    private:
        WindowShell& shell_;
    };

    // What the system's calls of the active plan are handed: set before
    // the registration and kept while it lasts.
    struct PlanRecipient {
        HWND window = nullptr;
        ActiveSchemePort* port = nullptr;
    };
    static ULONG CALLBACK ActiveSchemeNotified(PVOID context, ULONG type, PVOID setting) noexcept;

    static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
    LRESULT HandleMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
    bool Build();
    void LoadIcons() noexcept;
    void MakeFonts() noexcept;
    bool HookTakes(UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
    void Rescale(UINT dpi, const RECT& suggested) noexcept;
    void OnCommand(WPARAM wParam, LPARAM lParam) noexcept;
    void OnActivate(WPARAM wParam) noexcept;
    void OnPowerBroadcast(WPARAM event, LPARAM data) noexcept;
    void OnPowerSetting(const POWERBROADCAST_SETTING* setting) noexcept;
    void RunTask() noexcept;
    // Whether the window may close, as the owner says where there is one.
    bool CloseQuery() const {
        IShellClient* client = sequence_.Client();
        return client == nullptr || client->CloseQuery();
    }
    ChildControl* ControlOf(HWND child) const noexcept;
    void Teardown() noexcept;

    HINSTANCE instance_;
    std::optional<WindowDescription> description_;
    Steps steps_{*this};
    ShellSequence sequence_{steps_};  // holds the client
    IMessageHook* hook_ = nullptr;
    UniqueWindow window_;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    bool shownOnce_ = false;
    bool ending_ = false;  // the quit is posted, or the session ends
    bool resumeSeen_ =
        false;  // an automatic resume was told: the user's resume that may follow is the same one
    HWND focusBeforeDeactivation_ = nullptr;
    UniqueIcon classIcon_, classIconSmall_;
    UniqueIcon trayIcons_[3];
    WindowClass class_;
    UniqueFont font_, boldFont_;
    UniqueDC measure_;  // labels measure their texts in it, without a window's DC
    std::vector<std::unique_ptr<ChildControl>> controls_;
    std::unique_ptr<PopupMenuPeer> menu_;
    std::unique_ptr<ShellNotificationArea> notificationArea_;  // the tray peer's, which goes first
    std::unique_ptr<TrayIconPeer> tray_;
    std::unique_ptr<TimerPeer> timer_;
    // Of the class named as the window's with "History" after it.
    std::unique_ptr<HistoryWindowPeer> history_;
    // Of the class named as the window's with "Programs" after it.
    std::unique_ptr<ProgramsDialogPeer> programs_;
    std::list<std::function<void()>> tasks_;        // posted, each with a message of its own
    PlanRecipient planRecipient_;                   // activeScheme_'s context
    PowerSettingRegistration powerSource_;          // the system's word of a change of the source
    PowerSettingRegistration activeScheme_;         // ... of the active plan
    EffectivePowerModeRegistration effectiveMode_;  // ... of the effective power mode
    // The same two settings as power broadcasts, where powrprof cannot call back.
    WindowPowerSettingRegistration windowPowerSource_, windowActiveScheme_;
};

}  // namespace kvl::win32
