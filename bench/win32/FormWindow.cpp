// The least the program's start must do before its window shows, written as
// plainly as Win32 allows: the program's DLLs and resources, its window with
// the form's controls at their places, in their fonts and with their texts,
// and the tray icon; no settings, no scheme list, no logic. The benchmark
// times KVLPowerCtrl's start against it beside BareWindow, so that the part
// of the start the window itself costs shows apart from the program's own.
// WM_CLOSE ends it.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <string>

#include "KorvaluneUnit.h"
#include "platform/win32/Win32SystemPorts.h"
#include "resource.h"

namespace {

constexpr char kClass[] = "KvlFormWindow";
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_TOPMOST;

NOTIFYICONDATAA icon{};

// The form is built only for its layout rows; nothing calls on its window.
class NoHost final : public kvl::IWindowHost {
public:
    bool IsWindowVisible() const override { return false; }
    void ShowWindow() override {}
    void HideWindow() override {}
    void PostTask(std::function<void()>) override {}
    void Terminate() override {}
    bool Ending() const override { return false; }
    void NoticeBox(const std::string&, const std::string&) override {}
    void ErrorBox(const std::string&, const std::string&) override {}
    bool ConfirmBox(const std::string&, const std::string&) override { return false; }
};

LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) {
        Shell_NotifyIconA(NIM_DELETE, &icon);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

HWND MakeChild(HWND parent, const kvl::ControlLayout& row, int id, HFONT font, HFONT bold, HICON picture) {
    using K = kvl::ControlKind;
    const char* cls = "STATIC";
    std::string text;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    switch (row.kind) {
        case K::Label:
        case K::BoldLabel:
        case K::ClickLabel:
            text = row.label->Caption();
            style |= SS_LEFT | SS_NOPREFIX | (row.kind == K::ClickLabel ? SS_NOTIFY : 0);
            break;
        case K::ComboBox:
            cls = "COMBOBOX";
            style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL;
            break;
        case K::TrackBar:
            cls = TRACKBAR_CLASSA;
            style |= WS_TABSTOP | TBS_HORZ | TBS_AUTOTICKS;
            break;
        case K::Button:
            cls = "BUTTON";
            text = row.button->Caption();
            style |= WS_TABSTOP | BS_PUSHBUTTON;
            break;
        case K::Image:
            style |= SS_ICON;
            break;
    }
    HWND child = CreateWindowExA(0, cls, text.c_str(), style, row.left, row.top, row.width, row.height,
                                 parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (child == nullptr) return nullptr;
    SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(row.kind == K::BoldLabel ? bold : font), FALSE);
    if (row.kind == K::Image) SendMessageA(child, STM_SETICON, reinterpret_cast<WPARAM>(picture), 0);
    return child;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    // Made as the program makes them, though nothing here asks them anything.
    kvl::win32::SystemPortSet s;
    NoHost host;
    kvl::TPowerCtrlForm form(s.Ports(), host);

    const int smallX = GetSystemMetrics(SM_CXSMICON), smallY = GetSystemMetrics(SM_CYSMICON);
    auto load = [instance](int id, int cx, int cy) {
        return static_cast<HICON>(
            LoadImageA(instance, MAKEINTRESOURCEA(id), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR));
    };
    const HICON trayApp = load(IDI_APP, smallX, smallY), low = load(IDI_LOW, smallX, smallY),
                high = load(IDI_HIGH, smallX, smallY);

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &WindowProc;
    wc.hInstance = instance;
    wc.hIcon = load(IDI_APP, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    wc.hIconSm = load(IDI_APP, smallX, smallY);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kClass;
    if (RegisterClassExA(&wc) == 0) return 1;
    RECT r{0, 0, kvl::kClientWidth, kvl::kClientHeight};
    AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
    HWND window = CreateWindowExA(kExStyle, kClass, "Form window", kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                  r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;

    const auto font = [](int weight) {
        return CreateFontA(-11, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Tahoma");
    };
    const HFONT normal = font(FW_NORMAL), bold = font(FW_BOLD);
    HWND first = nullptr;
    int id = 100;
    for (const kvl::ControlLayout& row : form.Layout()) {
        const HICON picture = row.image == kvl::TrayIconKind::Low ? low : high;
        HWND child = MakeChild(window, row, id++, normal, bold, picture);
        if (child == nullptr) return 1;
        if (first == nullptr) first = child;
    }

    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    icon.uCallbackMessage = WM_APP + 16;
    icon.hIcon = trayApp;
    lstrcpynA(icon.szTip, "Form window", sizeof icon.szTip);
    Shell_NotifyIconA(NIM_ADD, &icon);

    ShowWindow(window, SW_SHOW);
    SetFocus(first);

    MSG msg{};
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (IsDialogMessageA(window, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
