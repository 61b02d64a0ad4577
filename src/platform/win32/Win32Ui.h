// The main window on Win32: the native window, its child controls and the
// tray icon behind one TPowerCtrlForm, and the message loop that drives it.
#pragma once

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "KorvaluneUnit.h"

namespace kvl::win32 {

// The tray icon's callback message and identifier. Clear of the three
// private messages, which the form's hook takes by number whatever the target.
inline constexpr UINT kTrayCallbackMessage = WM_APP + 16;  // 0x8010
inline constexpr UINT kTrayIconId = 1;
inline constexpr UINT_PTR kRefreshTimerId = 1;
// Child control identifiers: the row's index in the layout plus this. Clear
// of IDOK and IDCANCEL, which the dialog keyboard interface sends for
// Enter and Esc.
inline constexpr int kFirstControlId = 100;
// The popup menu's commands, top to bottom.
inline constexpr UINT kMenuPauseId = 201;
inline constexpr UINT kMenuShowId = 202;
inline constexpr UINT kMenuExitId = 203;

// The state of the three tray pictures, loaded once and only swapped after.
struct TrayIcons {
    HICON icon[3] = {};  // indexed by TrayIconKind
    bool owned[3] = {};
    HICON For(TrayIconKind kind) const noexcept { return icon[static_cast<int>(kind)]; }
};

class TrayIconPeer final : public ITrayPeer {
public:
    void Bind(HWND window, const TrayIcons& icons) noexcept;
    void Add() noexcept;     // NIM_ADD, or NIM_MODIFY when the icon is still there
    void Remove() noexcept;  // NIM_DELETE
    void SetHint(std::string_view hint) override;
    void SetIcon(TrayIconKind icon) override;

private:
    void Modify(UINT flags) noexcept;
    NOTIFYICONDATAA data_{};
    const TrayIcons* icons_ = nullptr;
    bool added_ = false;
};

class RefreshTimerPeer final : public ITimerPeer {
public:
    void Bind(HWND window) noexcept { window_ = window; }
    void Start(int intervalMs) override;
    void Stop() override;

private:
    HWND window_ = nullptr;
};

class MenuItemPeer final : public IMenuItemPeer {
public:
    void Bind(HMENU menu, UINT id) noexcept { menu_ = menu, id_ = id; }
    void SetChecked(bool checked) override;

private:
    HMENU menu_ = nullptr;
    UINT id_ = 0;
};

// Registers the common control classes the window's controls use; before
// any window is created.
void InitialiseApplication() noexcept;

class ChildControl;

class MainWindow final : public IWindowHost {
public:
    MainWindow(HINSTANCE instance, FormPorts ports);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The start, in the order the entry calls it: the hidden window with its
    // controls, the tray icon, the form's creation sequence, the timer, the
    // first showing, the message loop.
    bool Create();
    void AddTrayIcon() noexcept { tray_.Add(); }
    void RunFormCreate() noexcept;
    void AttachTimer();
    int Run();

    // Runs a call into the form through its error guard; false when it
    // raised an error (already shown).
    template <typename F>
    bool Call(F&& call) noexcept {
        bool completed = false;
        form_.Guarded([&] {
            call();
            completed = true;
        });
        return completed;
    }

    // What the child controls need of their window.
    UINT Dpi() const noexcept { return dpi_; }
    int Scale(int pixels) const noexcept;
    HFONT Font(bool bold) const noexcept { return bold ? boldFont_ : font_; }
    HICON Icon(TrayIconKind kind) const noexcept { return trayIcons_.For(kind); }
    HINSTANCE Instance() const noexcept { return instance_; }

    // IWindowHost
    bool IsWindowVisible() const override;
    void ShowWindow() override;
    void HideWindow() override;
    void PostToSelf(std::uint32_t msg) override;
    void Terminate() override;
    void NoticeBox(const std::string& text, const std::string& caption) override;
    void ErrorBox(const std::string& text, const std::string& caption) override;
    bool ConfirmBox(const std::string& text, const std::string& caption) override;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

    void LoadIcons() noexcept;
    bool CreateControls();
    void BuildTrayMenu();
    void CreateFonts() noexcept;
    void Rescale(UINT dpi, const RECT& suggested) noexcept;
    void OnTrayMouse(UINT mouseMsg) noexcept;
    void ShowTrayMenu() noexcept;
    void OnCommand(WPARAM wParam, LPARAM lParam) noexcept;
    void OnActivate(WPARAM wParam) noexcept;
    void Shutdown() noexcept;
    ChildControl* ControlOf(HWND child) const noexcept;

    HINSTANCE instance_;
    HWND window_ = nullptr;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    UINT taskbarCreated_ = 0;
    bool shownOnce_ = false;
    bool trayClickArmed_ = false;
    bool shutDown_ = false;
    HWND focusBeforeDeactivation_ = nullptr;
    HFONT font_ = nullptr;
    HFONT boldFont_ = nullptr;
    HICON classIcon_ = nullptr;
    HICON classIconSmall_ = nullptr;
    bool classIconsOwned_ = false;
    bool classRegistered_ = false;
    TrayIcons trayIcons_;
    HMENU trayMenu_ = nullptr;
    TrayIconPeer tray_;
    RefreshTimerPeer timer_;
    MenuItemPeer menuItems_[3];
    std::vector<std::unique_ptr<ChildControl>> controls_;
    // Last: destroyed first, while the peers its components point to still exist.
    TPowerCtrlForm form_;
};

}  // namespace kvl::win32
