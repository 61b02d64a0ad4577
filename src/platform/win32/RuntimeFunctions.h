// The functions the program looks up in a loaded system library instead of
// importing them: they are missing from older systems (or from Wine), and an
// import of a missing function stops the program from loading at all.
//
// Each type is declared from Microsoft's documentation, since the headers of
// this toolchain lack most of them. Every one is WINAPI, which is __stdcall
// on i686: the callee pops its arguments, so a type whose arguments differ in
// size from the real function's unbalances the stack of the 32-bit program.
// The native test stdcall_sizes compares the bytes each type pops with the
// decorated name (_Name@N) of the same function in the toolchain's i686
// import libraries, which are made from the system's own DLLs.
#pragma once

#include <windows.h>

namespace kvl::win32 {

// One row a function: the library it lives in and its name, which is also
// the name of its type in namespace fn.
#define KVL_RUNTIME_FUNCTIONS(X)                                    \
    X(powrprof, PowerGetActiveScheme)                               \
    X(powrprof, PowerReadACValue)                                   \
    X(powrprof, PowerSettingAccessCheck)                            \
    X(powrprof, PowerGetUserConfiguredACPowerMode)                  \
    X(powrprof, PowerGetUserConfiguredDCPowerMode)                  \
    X(powrprof, PowerSetUserConfiguredACPowerMode)                  \
    X(powrprof, PowerSetUserConfiguredDCPowerMode)                  \
    X(powrprof, PowerGetEffectiveOverlayScheme)                     \
    X(powrprof, PowerGetActualOverlayScheme)                        \
    X(powrprof, PowerSetActiveOverlayScheme)                        \
    X(powrprof, CallNtPowerInformation)                             \
    X(powrprof, PowerSettingRegisterNotification)                   \
    X(powrprof, PowerSettingUnregisterNotification)                 \
    X(powrprof, PowerRegisterForEffectivePowerModeNotifications)    \
    X(powrprof, PowerUnregisterFromEffectivePowerModeNotifications) \
    X(user32, ChangeWindowMessageFilterEx)                          \
    X(user32, RegisterPowerSettingNotification)                     \
    X(user32, UnregisterPowerSettingNotification)

namespace fn {

// The caller frees *activePolicyGuid with LocalFree.
using PowerGetActiveScheme = DWORD(WINAPI*)(HKEY userRootPowerKey, ::GUID** activePolicyGuid);
using PowerReadACValue = DWORD(WINAPI*)(HKEY rootPowerKey, const ::GUID* schemeGuid,
                                        const ::GUID* subGroupOfPowerSettingsGuid,
                                        const ::GUID* powerSettingGuid, ULONG* type, UCHAR* buffer,
                                        DWORD* bufferSize);
// POWER_DATA_ACCESSOR is an enumeration, passed as a 4-byte value.
using PowerSettingAccessCheck = DWORD(WINAPI*)(int accessFlags, const ::GUID* powerGuid);
using PowerGetUserConfiguredACPowerMode = DWORD(WINAPI*)(::GUID* powerModeGuid);
using PowerGetUserConfiguredDCPowerMode = DWORD(WINAPI*)(::GUID* powerModeGuid);
using PowerSetUserConfiguredACPowerMode = DWORD(WINAPI*)(const ::GUID* powerModeGuid);
using PowerSetUserConfiguredDCPowerMode = DWORD(WINAPI*)(const ::GUID* powerModeGuid);
using PowerGetEffectiveOverlayScheme = DWORD(WINAPI*)(::GUID* effectiveOverlayGuid);
// The overlay the user chose, where the effective one may be another that
// the system put on top for the time being (battery saver, for one).
// Undocumented beside the other two; its bytes (4 on i686) are the import
// library's.
using PowerGetActualOverlayScheme = DWORD(WINAPI*)(::GUID* actualOverlayGuid);
// Takes the identifier by address, as every other function here does.
using PowerSetActiveOverlayScheme = DWORD(WINAPI*)(const ::GUID* overlaySchemeGuid);

// NTSTATUS: zero (STATUS_SUCCESS) when it answered. POWER_INFORMATION_LEVEL
// is an enumeration, passed as a 4-byte value.
using CallNtPowerInformation = LONG(WINAPI*)(POWER_INFORMATION_LEVEL informationLevel, PVOID inputBuffer,
                                             ULONG inputBufferLength, PVOID outputBuffer,
                                             ULONG outputBufferLength);

// DEVICE_NOTIFY_CALLBACK_ROUTINE, called on a thread of the system's. The
// import libraries say nothing of a callback: its bytes (12 on i686) rest
// on this declaration alone.
using DeviceNotifyCallbackRoutine = ULONG(CALLBACK*)(PVOID context, ULONG type, PVOID setting);
// DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS, the recipient of a registration with
// DEVICE_NOTIFY_CALLBACK (Windows 8 and later).
struct DeviceNotifySubscribeParameters {
    DeviceNotifyCallbackRoutine callback;
    PVOID context;
};
inline constexpr DWORD kDeviceNotifyCallback = 2;  // DEVICE_NOTIFY_CALLBACK

// Its recipient is a DeviceNotifySubscribeParameters with the flag
// DEVICE_NOTIFY_CALLBACK; ERROR_SUCCESS when registered.
using PowerSettingRegisterNotification = DWORD(WINAPI*)(LPCGUID settingGuid, DWORD flags, HANDLE recipient,
                                                        PHPOWERNOTIFY registrationHandle);
using PowerSettingUnregisterNotification = DWORD(WINAPI*)(HPOWERNOTIFY registrationHandle);

// EFFECTIVE_POWER_MODE_CALLBACK (Windows 10 1809 and later), called on a
// thread of the system's with the effective power mode, an enumeration
// passed as a 4-byte value. Its bytes (8 on i686) rest on this declaration.
using EffectivePowerModeCallback = VOID(WINAPI*)(int mode, PVOID context);
inline constexpr ULONG kEffectivePowerModeV1 = 1;  // EFFECTIVE_POWER_MODE_V1
// An HRESULT: S_OK when registered. The callback is called with the current
// mode soon after the registration, and at each change.
using PowerRegisterForEffectivePowerModeNotifications = HRESULT(WINAPI*)(ULONG version,
                                                                         EffectivePowerModeCallback callback,
                                                                         PVOID context,
                                                                         PVOID* registrationHandle);
using PowerUnregisterFromEffectivePowerModeNotifications = HRESULT(WINAPI*)(PVOID registrationHandle);

// Windows 7 and later.
using ChangeWindowMessageFilterEx = BOOL(WINAPI*)(HWND window, UINT message, DWORD action,
                                                  PCHANGEFILTERSTRUCT changeInfo);

// Windows Vista and later. With DEVICE_NOTIFY_WINDOW_HANDLE the recipient is
// a window, which the system then sends WM_POWERBROADCAST with
// PBT_POWERSETTINGCHANGE, the current value first; null when refused.
using RegisterPowerSettingNotification = HPOWERNOTIFY(WINAPI*)(HANDLE recipient, LPCGUID powerSettingGuid,
                                                               DWORD flags);
using UnregisterPowerSettingNotification = BOOL(WINAPI*)(HPOWERNOTIFY handle);
inline constexpr DWORD kDeviceNotifyWindowHandle = 0;  // DEVICE_NOTIFY_WINDOW_HANDLE

}  // namespace fn

// The function `name` of a loaded library as its type in namespace fn; null
// when the library or the function is not there.
#define KVL_LOOKUP(library, name) \
    (reinterpret_cast<::kvl::win32::fn::name>(::kvl::win32::LookupFunction(library, #name)))

inline void* LookupFunction(HMODULE library, const char* name) noexcept {
    if (library == nullptr) return nullptr;
    // FARPROC stands for any function; the caller casts it back to its own type.
    return reinterpret_cast<void*>(::GetProcAddress(library, name));
}

// The power library the program's own imports bound to (under test, a
// stand-in); the program never loads another.
inline HMODULE PowerLibrary() noexcept {
    return ::GetModuleHandleA("powrprof.dll");
}

}  // namespace kvl::win32
