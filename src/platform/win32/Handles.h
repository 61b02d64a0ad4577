// Owners of Windows handles: each releases its handle once, when it goes or
// takes another, and moves but never copies. Nothing else releases a handle.
#pragma once

#include <windows.h>

#include <utility>

#include "platform/win32/RuntimeFunctions.h"

namespace kvl::win32 {

template <typename Handle, auto Release>
class Unique {
public:
    Unique() noexcept = default;
    explicit Unique(Handle handle) noexcept : handle_(handle) {}
    ~Unique() { reset(); }
    Unique(Unique&& other) noexcept : handle_(other.release()) {}
    Unique& operator=(Unique&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }
    // Releases the handle held before; the one given is owned from now on.
    void reset(Handle handle = nullptr) noexcept {
        const Handle old = std::exchange(handle_, handle);
        if (old != nullptr) Release(old);
    }
    // Gives the handle up without releasing it (the system released it).
    Handle release() noexcept { return std::exchange(handle_, nullptr); }

private:
    Handle handle_ = nullptr;
};

namespace detail {
inline void DestroyIcon(HICON icon) noexcept {
    ::DestroyIcon(icon);
}
inline void DeleteFont(HFONT font) noexcept {
    ::DeleteObject(font);
}
// Pens, brushes and bitmaps: never while selected into a device context.
template <typename Object>
inline void DeleteGdiObject(Object object) noexcept {
    ::DeleteObject(object);
}
inline void DestroyMenu(HMENU menu) noexcept {
    ::DestroyMenu(menu);
}
inline void Unhook(HHOOK hook) noexcept {
    ::UnhookWindowsHookEx(hook);
}
inline void DestroyWindow(HWND window) noexcept {
    ::DestroyWindow(window);
}
inline void DeleteDC(HDC dc) noexcept {
    ::DeleteDC(dc);
}
inline void CloseHandle(HANDLE handle) noexcept {
    ::CloseHandle(handle);
}
inline void UnhookWinEvent(HWINEVENTHOOK hook) noexcept {
    ::UnhookWinEvent(hook);
}
}  // namespace detail

using UniqueIcon = Unique<HICON, &detail::DestroyIcon>;
using UniqueFont = Unique<HFONT, &detail::DeleteFont>;
using UniqueMenu = Unique<HMENU, &detail::DestroyMenu>;
using UniqueHook = Unique<HHOOK, &detail::Unhook>;
using UniqueWindow = Unique<HWND, &detail::DestroyWindow>;
using UniqueDC = Unique<HDC, &detail::DeleteDC>;  // a memory device context
using UniquePen = Unique<HPEN, &detail::DeleteGdiObject<HPEN>>;
using UniqueBrush = Unique<HBRUSH, &detail::DeleteGdiObject<HBRUSH>>;
using UniqueBitmap = Unique<HBITMAP, &detail::DeleteGdiObject<HBITMAP>>;
// A kernel object's handle that is null when it failed (OpenProcess), not
// INVALID_HANDLE_VALUE.
using UniqueHandle = Unique<HANDLE, &detail::CloseHandle>;
using UniqueWinEventHook = Unique<HWINEVENTHOOK, &detail::UnhookWinEvent>;

// A registered window class, unregistered when it goes.
class WindowClass {
public:
    WindowClass() noexcept = default;
    // Registers `wc`; false when the system refused it.
    bool Register(const WNDCLASSEXA& wc) noexcept {
        Unregister();
        if (::RegisterClassExA(&wc) == 0) return false;
        name_ = wc.lpszClassName;
        instance_ = wc.hInstance;
        return true;
    }
    ~WindowClass() { Unregister(); }
    WindowClass(WindowClass&& other) noexcept
        : name_(std::exchange(other.name_, nullptr)), instance_(other.instance_) {}
    WindowClass& operator=(WindowClass&& other) noexcept {
        if (this != &other) {
            Unregister();
            name_ = std::exchange(other.name_, nullptr);
            instance_ = other.instance_;
        }
        return *this;
    }
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;

private:
    void Unregister() noexcept {
        if (name_ != nullptr) ::UnregisterClassA(std::exchange(name_, nullptr), instance_);
    }
    const char* name_ = nullptr;  // the caller's text, which outlives the class
    HINSTANCE instance_ = nullptr;
};

// A window's device context, released when it goes; it selects one object
// and puts the one it replaced back before the release.
class WindowDC {
public:
    explicit WindowDC(HWND window) noexcept : window_(window), dc_(::GetDC(window)) {}
    ~WindowDC() {
        if (dc_ == nullptr) return;
        if (old_ != nullptr) ::SelectObject(dc_, old_);
        ::ReleaseDC(window_, dc_);
    }
    WindowDC(WindowDC&& other) noexcept
        : window_(other.window_),
          dc_(std::exchange(other.dc_, nullptr)),
          old_(std::exchange(other.old_, nullptr)) {}
    WindowDC& operator=(WindowDC&&) = delete;
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;

    HDC get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }
    void Select(HGDIOBJ object) noexcept {
        if (dc_ == nullptr) return;
        const HGDIOBJ replaced = ::SelectObject(dc_, object);
        if (old_ == nullptr) old_ = replaced;
    }

private:
    HWND window_;
    HDC dc_;
    HGDIOBJ old_ = nullptr;
};

// A registration for the changes of one power setting, which the system
// hands a callback on a thread of its own, the current value first
// (powrprof's PowerSettingRegisterNotification with DEVICE_NOTIFY_CALLBACK,
// Windows 8 and later; looked up). Unregistered when it goes, or by
// Unregister. Neither copied nor moved: the system is handed the address of
// its parameters, which it may keep.
class PowerSettingRegistration {
public:
    PowerSettingRegistration() noexcept = default;
    ~PowerSettingRegistration() { Unregister(); }
    PowerSettingRegistration(const PowerSettingRegistration&) = delete;
    PowerSettingRegistration& operator=(const PowerSettingRegistration&) = delete;

    // False, with nothing registered, where the functions are missing or the
    // system refused.
    bool Register(const ::GUID& setting, fn::DeviceNotifyCallbackRoutine callback, void* context) noexcept {
        const HMODULE library = PowerLibrary();
        return Register(setting, callback, context, KVL_LOOKUP(library, PowerSettingRegisterNotification),
                        KVL_LOOKUP(library, PowerSettingUnregisterNotification));
    }
    // Through these two in place of the system's; either may be null.
    bool Register(const ::GUID& setting, fn::DeviceNotifyCallbackRoutine callback, void* context,
                  fn::PowerSettingRegisterNotification subscribe,
                  fn::PowerSettingUnregisterNotification unsubscribe) noexcept {
        Unregister();
        unsubscribe_ = unsubscribe;
        if (subscribe == nullptr || unsubscribe_ == nullptr) return false;
        parameters_ = {callback, context};
        HPOWERNOTIFY handle = nullptr;
        if (subscribe(&setting, fn::kDeviceNotifyCallback, &parameters_, &handle) != ERROR_SUCCESS)
            return false;
        handle_ = handle;
        return true;
    }
    void Unregister() noexcept {
        if (handle_ != nullptr) unsubscribe_(std::exchange(handle_, nullptr));
    }
    explicit operator bool() const noexcept { return handle_ != nullptr; }

private:
    fn::DeviceNotifySubscribeParameters parameters_{};
    fn::PowerSettingUnregisterNotification unsubscribe_ = nullptr;
    HPOWERNOTIFY handle_ = nullptr;
};

// A registration of a window for the changes of one power setting, which the
// system sends the window as WM_POWERBROADCAST with PBT_POWERSETTINGCHANGE,
// the current value first (user32's RegisterPowerSettingNotification with
// DEVICE_NOTIFY_WINDOW_HANDLE, Windows Vista and later; looked up): what a
// system offers where powrprof cannot call back. Unregistered when it goes,
// or by Unregister, which must come before the window goes.
class WindowPowerSettingRegistration {
public:
    WindowPowerSettingRegistration() noexcept = default;
    ~WindowPowerSettingRegistration() { Unregister(); }
    WindowPowerSettingRegistration(const WindowPowerSettingRegistration&) = delete;
    WindowPowerSettingRegistration& operator=(const WindowPowerSettingRegistration&) = delete;

    // False, with nothing registered, where the functions are missing or the
    // system refused.
    bool Register(const ::GUID& setting, HWND window) noexcept {
        const HMODULE library = ::GetModuleHandleA("user32.dll");
        return Register(setting, window, KVL_LOOKUP(library, RegisterPowerSettingNotification),
                        KVL_LOOKUP(library, UnregisterPowerSettingNotification));
    }
    // Through these two in place of the system's; either may be null.
    bool Register(const ::GUID& setting, HWND window, fn::RegisterPowerSettingNotification subscribe,
                  fn::UnregisterPowerSettingNotification unsubscribe) noexcept {
        Unregister();
        unsubscribe_ = unsubscribe;
        if (window == nullptr || subscribe == nullptr || unsubscribe_ == nullptr) return false;
        handle_ = subscribe(window, &setting, fn::kDeviceNotifyWindowHandle);
        return handle_ != nullptr;
    }
    void Unregister() noexcept {
        if (handle_ != nullptr) unsubscribe_(std::exchange(handle_, nullptr));
    }
    explicit operator bool() const noexcept { return handle_ != nullptr; }

private:
    fn::UnregisterPowerSettingNotification unsubscribe_ = nullptr;
    HPOWERNOTIFY handle_ = nullptr;
};

// A registration for the changes of the effective power mode, which the
// system hands a callback on a thread of its own, the current mode soon
// after the registration (powrprof's
// PowerRegisterForEffectivePowerModeNotifications, Windows 10 1809 and
// later; looked up). Unregistered when it goes, or by Unregister.
class EffectivePowerModeRegistration {
public:
    EffectivePowerModeRegistration() noexcept = default;
    ~EffectivePowerModeRegistration() { Unregister(); }
    EffectivePowerModeRegistration(const EffectivePowerModeRegistration&) = delete;
    EffectivePowerModeRegistration& operator=(const EffectivePowerModeRegistration&) = delete;

    // False, with nothing registered, where the functions are missing or the
    // system refused.
    bool Register(fn::EffectivePowerModeCallback callback, void* context) noexcept {
        Unregister();
        const HMODULE library = PowerLibrary();
        const auto subscribe = KVL_LOOKUP(library, PowerRegisterForEffectivePowerModeNotifications);
        unsubscribe_ = KVL_LOOKUP(library, PowerUnregisterFromEffectivePowerModeNotifications);
        if (subscribe == nullptr || unsubscribe_ == nullptr) return false;
        void* handle = nullptr;
        if (FAILED(subscribe(fn::kEffectivePowerModeV1, callback, context, &handle)) || handle == nullptr)
            return false;
        handle_ = handle;
        return true;
    }
    void Unregister() noexcept {
        if (handle_ != nullptr) unsubscribe_(std::exchange(handle_, nullptr));
    }
    explicit operator bool() const noexcept { return handle_ != nullptr; }

private:
    fn::PowerUnregisterFromEffectivePowerModeNotifications unsubscribe_ = nullptr;
    void* handle_ = nullptr;
};

}  // namespace kvl::win32
