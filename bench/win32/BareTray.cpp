// The least a tray program can be: a hidden window with a one-second window
// timer, a tray icon, the common controls loaded, and a message loop. The
// benchmark holds KVLPowerCtrl's waiting and switching costs against it, so
// it takes the same clicks through the same callback message and does
// nothing with them.
//
// Built twice. BareTray's tick does nothing. JobTray's tick does the least
// the job itself needs: one reading of the system times, and a new tooltip
// when the rounded load differs from the last one shown; it is the floor the
// program's idle cost is held against.
#include <windows.h>
// After windows.h, whose types they use.
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>

namespace {

constexpr UINT kTrayCallbackMessage = WM_APP + 16;
constexpr char kClass[] = "KvlBareTray";

NOTIFYICONDATAA icon{};

#ifdef KVL_TRAY_MEASURES
ULONGLONG Whole(const FILETIME& t) {
    return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

void Measure() {
    static ULONGLONG lastIdle = 0, lastTotal = 0;
    static int shown = -1;
    FILETIME idle, kernel, user;
    GetSystemTimes(&idle, &kernel, &user);
    const ULONGLONG total = Whole(kernel) + Whole(user), idleNow = Whole(idle);
    const ULONGLONG totalDelta = total - lastTotal, idleDelta = idleNow - lastIdle;
    lastIdle = idleNow;
    lastTotal = total;
    if (totalDelta == 0) return;
    const int load = static_cast<int>((100 * (totalDelta - idleDelta) + totalDelta / 2) / totalDelta);
    if (load == shown) return;
    shown = load;
    std::snprintf(icon.szTip, sizeof icon.szTip, "CPU: %d%%", load);
    icon.uFlags = NIF_TIP;
    Shell_NotifyIconA(NIM_MODIFY, &icon);
}
#else
void Measure() {}
#endif

LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_TIMER:
            Measure();
            return 0;
        case kTrayCallbackMessage:
            return 0;
        case WM_DESTROY:
            Shell_NotifyIconA(NIM_DELETE, &icon);
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(window, msg, wParam, lParam);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_BAR_CLASSES | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);

    WNDCLASSA wc{};
    wc.lpfnWndProc = &WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClass;
    if (RegisterClassA(&wc) == 0) return 1;
    HWND window = CreateWindowExA(0, kClass, "Bare tray", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  200, 100, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;
    SetTimer(window, 1, 1000, nullptr);

    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    icon.uCallbackMessage = kTrayCallbackMessage;
    icon.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    lstrcpynA(icon.szTip, "Bare tray", sizeof icon.szTip);
    Shell_NotifyIconA(NIM_ADD, &icon);

    MSG msg{};
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
