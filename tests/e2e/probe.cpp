// A small Windows console program the end-to-end tests use to look at and
// drive the running program from outside, as a user or the shell would.
//
//   probe wait-window MS        wait until the main window exists
//   probe wait-gone MS          wait until it no longer exists
//   probe visible               1 when the main window is visible, else 0
//   probe controls              one line per child control the window shows: class|text|left,top,width,height
//   probe post MSG [W [L]]      post a message to the main window (numbers in any C base)
//   probe ticks N MS            N ticks of the refresh timer, one every MS ms, each handled before the next
//   probe painted MS            repaint the main window and wait until it has painted itself, which
//                               it does only once whatever was posted to it before is handled
//   probe click TEXT            press the button with that caption
//   probe tray EVENT...         mouse events on the tray icon: ldown lup ldbl rdown rup
//   probe tray-clicks N MS      N left clicks on the first tray icon, one every MS ms
//   probe tray-count            how many tray icons there are
//   probe tray-delete           remove the program's tray icon, as a shell restart loses it
//   probe taskbar-created       broadcast the message a restarted shell sends
//   probe toggles N             N tray clicks, each delivered and handled before the next
//   probe dialog MS             wait for a message box of the program: caption, texts, buttons
//   probe answer TEXT           press a button of that message box (TEXT "Esc" cancels it)
//   probe menu MS               wait for the program's popup menu
//   probe menu-close            dismiss the popup menu as a click elsewhere would
//   probe menu-key CHAR         type CHAR in the open popup menu, which picks the item it underlines
//   probe tray-tip MS           the tray icon's tooltip, as the pointer resting on the icon shows it
//   probe pick N TEXT           choose the item TEXT in the N-th combo box (0: the low scheme's), as a user
//   does
//   probe slide N POS           move the N-th slider (0: the low threshold's) to POS, as a user's drag
//                               ends: the position, then the scroll messages it sends its window
//   probe history MS            wait until the history window shows: its title, client size and the lines of
//                               its list, top to bottom (title|TEXT, client|0,0,W,H, line|TEXT)
//   probe history-visible       1 when the history window is shown, 0 when hidden; exit code 1 when there is
//   none probe history-close         close the history window as its title bar does probe settings-rows the
//   program's stored settings, one line each: name, place in a save, default
//                               (tests/common/SettingRowsText.h)
// Exit code 0 on success, 1 when what was awaited did not happen, 2 on misuse.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SettingRowsText.h"

namespace {

const char kClass[] = "TPowerCtrlForm";
const char kTitle[] = "Korvalune Power Control";

// The identifier of the program's refresh timer, the one its window procedure ticks on.
const UINT_PTR kRefreshTimerId = 1;

HWND MainWindow() {
    return FindWindowExA(nullptr, nullptr, kClass, kTitle);
}

// The history window, a top-level window of its own class.
const char kHistoryClass[] = "TPowerCtrlFormHistory";
const char kHistoryTitle[] = "History - Korvalune Power Control";

HWND HistoryWindow() {
    return FindWindowExA(nullptr, nullptr, kHistoryClass, kHistoryTitle);
}

// The dialog of the program rules, a top-level window of its own class.
const char kProgramsClass[] = "TPowerCtrlFormPrograms";
const char kProgramsTitle[] = "Programs - Korvalune Power Control";

HWND ProgramsDialog() {
    return FindWindowExA(nullptr, nullptr, kProgramsClass, kProgramsTitle);
}

// Windows tells every WinEvent hook of a new window in front itself; Wine's
// user32 does not, so the probe tells them in its place, as the system
// would: the event, out of context, for the window now in front.
bool BringToFront(HWND window) {
    SetForegroundWindow(window);
    for (int waited = 0; GetForegroundWindow() != window; waited += 50) {
        if (waited >= 5000) return false;
        Sleep(50);
    }
    NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, window, OBJID_WINDOW, CHILDID_SELF);
    return true;
}

LRESULT CALLBACK TargetProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

// A window of its own in front, until it is closed.
int Target(const char* title) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = TargetProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KVLRuleTarget";
    if (!RegisterClassA(&wc)) return 1;
    HWND window = CreateWindowExA(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300,
                                  200, nullptr, nullptr, wc.hInstance, nullptr);
    if (!window) return 1;
    BringToFront(window);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

// The lines of a standard list box of another process. The system carries
// its texts across processes, as a screen reader's proxy reads them. Asked
// in UTF-16: Wine hands an ANSI caller in another process the UTF-16 text
// unconverted, twice as long as the buffer it sized. Printed in `codePage`.
bool PrintListLines(HWND list, UINT codePage) {
    DWORD_PTR count = 0;
    if (!SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &count)) return false;
    for (DWORD_PTR i = 0; i < count; ++i) {
        DWORD_PTR length = 0;
        if (!SendMessageTimeoutW(list, LB_GETTEXTLEN, i, 0, SMTO_ABORTIFHUNG, 2000, &length) ||
            static_cast<LRESULT>(length) == LB_ERR)
            return false;
        std::wstring wide(length + 1, L'\0');
        DWORD_PTR copied = 0;
        if (!SendMessageTimeoutW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide.data()), SMTO_ABORTIFHUNG,
                                 2000, &copied) ||
            static_cast<LRESULT>(copied) == LB_ERR || copied > length)
            return false;
        char line[1024] = {};
        WideCharToMultiByte(codePage, 0, wide.c_str(), static_cast<int>(copied), line, sizeof line - 1,
                            nullptr, nullptr);
        std::printf("line|%s\n", line);
    }
    return true;
}

// Asked of the control itself: GetWindowText across processes reads only
// the window's caption, which an edit field does not keep its text in.
std::string Text(HWND h) {
    char buffer[1024] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(h, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG,
                        2000, &copied);
    return buffer;
}

std::string ClassOf(HWND h) {
    char buffer[256] = {};
    GetClassNameA(h, buffer, sizeof buffer);
    return buffer;
}

template <typename F>
bool WaitFor(int ms, F done) {
    for (int waited = 0;; waited += 50) {
        if (done()) return true;
        if (waited >= ms) return false;
        Sleep(50);
    }
}

// Top-level windows of a class that belong to the main window's process.
struct WindowSearch {
    DWORD pid;
    const char* cls;
    std::vector<HWND> found;
};

// Enumeration callbacks are called by the system as CALLBACK (stdcall on
// 32 bits), which a lambda's function pointer is not.
BOOL CALLBACK CollectProgramWindow(HWND h, LPARAM p) {
    auto* s = reinterpret_cast<WindowSearch*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == s->pid && IsWindowVisible(h) && ClassOf(h) == s->cls) s->found.push_back(h);
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND h, LPARAM p) {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
}

std::vector<HWND> ProgramWindows(const char* cls) {
    WindowSearch search{0, cls, {}};
    HWND main = MainWindow();
    if (!main) return {};
    GetWindowThreadProcessId(main, &search.pid);
    EnumWindows(CollectProgramWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Whether the control and each window between it and `top` have their own
// style's visible bit: what the window shows, whether or not the window itself
// is shown. A control the program hid is no control of its window.
bool ShownWithin(HWND h, HWND top) {
    for (; h != nullptr && h != top; h = GetParent(h))
        if ((GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE) == 0) return false;
    return true;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> all, out;
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&all));
    for (HWND h : all)
        if (ShownWithin(h, parent)) out.push_back(h);
    return out;
}

HWND ChildWithText(HWND parent, const char* cls, const std::string& text) {
    for (HWND h : Children(parent))
        if (ClassOf(h) == cls && Text(h) == text) return h;
    return nullptr;
}

// The program's icon in the tray window Wine shows when no tray manager runs.
HWND TrayIcon() {
    HWND tray = FindWindowExA(nullptr, nullptr, nullptr, "Wine System Tray");
    for (; tray; tray = FindWindowExA(nullptr, tray, nullptr, "Wine System Tray")) {
        if (HWND icon = FindWindowExA(tray, nullptr, "__winex11_tray_icon", nullptr)) return icon;
    }
    return nullptr;
}

unsigned long Number(const char* s) {
    return std::strtoul(s, nullptr, 0);
}

int Usage() {
    std::fprintf(stderr, "usage: probe COMMAND [ARGS]; see the source for the commands\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    const int ms = argc > 2 ? std::atoi(argv[2]) : 0;

    if (command == "settings-rows")
        return std::fputs(kvl::test::SettingRowsText().c_str(), stdout) < 0 ? 1 : 0;
    if (command == "wait-window") return WaitFor(ms, [] { return MainWindow() != nullptr; }) ? 0 : 1;
    if (command == "wait-gone") return WaitFor(ms, [] { return MainWindow() == nullptr; }) ? 0 : 1;

    // Paced in one process, since a Wine process start costs more than the
    // clicks it would deliver. Any program's icon: no main window needed.
    if (command == "tray-clicks" && argc >= 4) {
        HWND icon = TrayIcon();
        if (!icon) {
            std::fprintf(stderr, "probe: no tray icon\n");
            return 1;
        }
        const long count = std::atol(argv[2]);
        const ULONGLONG interval = std::strtoul(argv[3], nullptr, 0);
        const ULONGLONG start = GetTickCount64();
        for (long i = 0; i < count; ++i) {
            // On a schedule from the start, so that slow posts do not add up.
            const ULONGLONG due = start + interval * static_cast<ULONGLONG>(i);
            const ULONGLONG now = GetTickCount64();
            Sleep(due > now ? static_cast<DWORD>(due - now) : 0);
            if (!PostMessageA(icon, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 8)) ||
                !PostMessageA(icon, WM_LBUTTONUP, 0, MAKELPARAM(8, 8)))
                return 1;
        }
        return 0;
    }

    if (command == "target" && argc >= 3) return Target(argv[2]);
    if ((command == "front" || command == "close-window") && argc >= 3) {
        const std::string title = argv[2];
        HWND window = title == "main" ? MainWindow() : FindWindowExA(nullptr, nullptr, nullptr, argv[2]);
        if (!window) {
            std::fprintf(stderr, "probe: no window titled %s\n", argv[2]);
            return 1;
        }
        if (command == "front") {
            if (!BringToFront(window)) return 1;
            std::printf("%llu\n", static_cast<unsigned long long>(GetTickCount64()));
            return 0;
        }
        return PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
    }

    if (command == "tray-count") {
        int count = 0;
        for (HWND tray = FindWindowExA(nullptr, nullptr, nullptr, "Wine System Tray"); tray;
             tray = FindWindowExA(nullptr, tray, nullptr, "Wine System Tray"))
            for (HWND icon = FindWindowExA(tray, nullptr, "__winex11_tray_icon", nullptr); icon;
                 icon = FindWindowExA(tray, icon, "__winex11_tray_icon", nullptr))
                ++count;
        std::printf("%d\n", count);
        return 0;
    }
    if (command == "taskbar-created") {
        const UINT msg = RegisterWindowMessageA("TaskbarCreated");
        return PostMessageA(HWND_BROADCAST, msg, 0, 0) ? 0 : 1;
    }

    HWND main = MainWindow();
    if (!main) {
        std::fprintf(stderr, "probe: no window of class %s titled %s\n", kClass, kTitle);
        return 1;
    }
    if (command == "visible") {
        std::printf("%d\n", IsWindowVisible(main) ? 1 : 0);
        return 0;
    }
    if (command == "controls") {
        for (HWND h : Children(main)) {
            RECT r{};
            GetWindowRect(h, &r);
            MapWindowPoints(HWND_DESKTOP, main, reinterpret_cast<POINT*>(&r), 2);
            std::printf("%s|%s|%ld,%ld,%ld,%ld\n", ClassOf(h).c_str(), Text(h).c_str(), r.left, r.top,
                        r.right - r.left, r.bottom - r.top);
        }
        RECT c{};
        GetClientRect(main, &c);
        std::printf("client|%s|0,0,%ld,%ld\n", Text(main).c_str(), c.right, c.bottom);
        return 0;
    }
    if (command == "post" && argc >= 3) {
        const WPARAM w = argc > 3 ? Number(argv[3]) : 0;
        const LPARAM l = argc > 4 ? static_cast<LPARAM>(Number(argv[4])) : 0;
        return PostMessageA(main, static_cast<UINT>(Number(argv[2])), w, l) ? 0 : 1;
    }
    if (command == "ticks" && argc >= 4) {
        // Sent, not posted: the answer comes once the window procedure has
        // run the tick, so the caller knows every one was handled.
        const long count = std::atol(argv[2]);
        const DWORD interval = std::strtoul(argv[3], nullptr, 0);
        for (long i = 0; i < count; ++i) {
            if (i > 0) Sleep(interval);
            DWORD_PTR result = 0;
            if (!SendMessageTimeoutA(main, WM_TIMER, kRefreshTimerId, 0, SMTO_NORMAL, 5000, &result))
                return 1;
        }
        return 0;
    }
    if (command == "painted") {
        // The loop takes a paint only when no message is posted and no quit
        // is pending: once the window has painted itself, whatever was posted
        // before has been handled, and a quit would have ended the loop
        // instead. Hiding the window, as its destruction does, also empties
        // the update region; that is no paint.
        if (!IsWindowVisible(main) || !InvalidateRect(main, nullptr, FALSE)) return 1;
        WaitFor(ms, [&] { return !IsWindowVisible(main) || !GetUpdateRect(main, nullptr, FALSE); });
        return IsWindowVisible(main) && !GetUpdateRect(main, nullptr, FALSE) ? 0 : 1;
    }
    if (command == "click" && argc >= 3) {
        HWND button = ChildWithText(main, "Button", argv[2]);
        if (!button) return 1;
        // What the button tells its window when pressed.
        const WPARAM w = MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED);
        return PostMessageA(main, WM_COMMAND, w, reinterpret_cast<LPARAM>(button)) ? 0 : 1;
    }
    if (command == "tray" && argc >= 3) {
        HWND icon = TrayIcon();
        if (!icon) {
            std::fprintf(stderr, "probe: no tray icon\n");
            return 1;
        }
        for (int i = 2; i < argc; ++i) {
            const std::string e = argv[i];
            const UINT msg = e == "ldown"   ? WM_LBUTTONDOWN
                             : e == "lup"   ? WM_LBUTTONUP
                             : e == "ldbl"  ? WM_LBUTTONDBLCLK
                             : e == "rdown" ? WM_RBUTTONDOWN
                             : e == "rup"   ? WM_RBUTTONUP
                                            : 0;
            if (!msg) return Usage();
            PostMessageA(icon, msg, e[0] == 'l' ? MK_LBUTTON : MK_RBUTTON, MAKELPARAM(8, 8));
            Sleep(30);
        }
        return 0;
    }
    if (command == "tray-delete") {
        // The icon is known to the shell by its window and identifier.
        NOTIFYICONDATAA data{};
        data.cbSize = sizeof data;
        data.hWnd = main;
        data.uID = 1;
        return Shell_NotifyIconA(NIM_DELETE, &data) ? 0 : 1;
    }
    if (command == "toggles" && argc >= 3) {
        // The tray's callback, sent: each click is handled before the next one
        // goes, so that ten thousand never overflow the program's queue.
        const UINT callback = WM_APP + 16;
        for (long i = 0, n = std::atol(argv[2]); i < n; ++i) {
            DWORD_PTR result = 0;
            if (!SendMessageTimeoutA(main, callback, 1, WM_LBUTTONDOWN, SMTO_NORMAL, 5000, &result) ||
                !SendMessageTimeoutA(main, callback, 1, WM_LBUTTONUP, SMTO_NORMAL, 5000, &result))
                return 1;
        }
        return 0;
    }
    if (command == "dialog") {
        std::vector<HWND> boxes;
        if (!WaitFor(ms, [&] { return !(boxes = ProgramWindows("#32770")).empty(); })) return 1;
        HWND box = boxes.front();
        std::printf("caption|%s\n", Text(box).c_str());
        for (HWND h : Children(box)) {
            const std::string cls = ClassOf(h);
            if (cls == "Static" && !Text(h).empty()) std::printf("text|%s\n", Text(h).c_str());
            if (cls == "Static" && (GetWindowLongA(h, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
                IsWindowVisible(h))
                std::printf("icon|%d\n", SendMessageA(h, STM_GETICON, 0, 0) != 0 ? 1 : 0);
            if (cls == "Button" && IsWindowVisible(h))
                std::printf("button|%s|%s\n", Text(h).c_str(),
                            (GetWindowLongA(h, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON ? "default" : "");
        }
        return 0;
    }
    if (command == "answer" && argc >= 3) {
        const auto boxes = ProgramWindows("#32770");
        if (boxes.empty()) return 1;
        if (std::string(argv[2]) == "Esc")
            return PostMessageA(boxes.front(), WM_COMMAND, IDCANCEL, 0) ? 0 : 1;
        HWND button = ChildWithText(boxes.front(), "Button", argv[2]);
        if (!button) return 1;
        return PostMessageA(button, BM_CLICK, 0, 0) ? 0 : 1;
    }
    if (command == "menu") return WaitFor(ms, [] { return !ProgramWindows("#32768").empty(); }) ? 0 : 1;
    if (command == "menu-close") {
        const auto menus = ProgramWindows("#32768");
        if (menus.empty()) return 1;
        return PostMessageA(menus.front(), WM_KEYDOWN, VK_ESCAPE, 0) ? 0 : 1;
    }
    if (command == "menu-key" && argc >= 3) {
        const auto menus = ProgramWindows("#32768");
        if (menus.empty()) return 1;
        return PostMessageA(menus.front(), WM_CHAR, static_cast<unsigned char>(argv[2][0]), 0) ? 0 : 1;
    }
    if (command == "tray-tip") {
        // The tooltip belongs to the tray, not to the program: shown once the
        // pointer rests on the icon, it holds the text last set. Away first,
        // so that each call shows it afresh.
        HWND icon = TrayIcon();
        if (!icon) {
            std::fprintf(stderr, "probe: no tray icon\n");
            return 1;
        }
        RECT r{};
        GetWindowRect(icon, &r);
        SetCursorPos(r.right + 200, r.bottom + 200);
        PostMessageA(icon, WM_MOUSEMOVE, 0, MAKELPARAM(300, 300));
        Sleep(300);
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        PostMessageA(icon, WM_MOUSEMOVE, 0, MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2));
        HWND tip = nullptr;
        const bool shown = WaitFor(ms, [&] {
            for (tip = FindWindowExA(nullptr, nullptr, "tooltips_class32", nullptr); tip;
                 tip = FindWindowExA(nullptr, tip, "tooltips_class32", nullptr))
                // A window a child owns is owned by that child's top-level window.
                if (GetWindow(tip, GW_OWNER) == GetAncestor(icon, GA_ROOT) && IsWindowVisible(tip))
                    return true;
            return false;
        });
        if (!shown) return 1;
        std::printf("%s\n", Text(tip).c_str());
        return 0;
    }
    if (command == "history") {
        HWND history = nullptr;
        if (!WaitFor(ms, [&] { return (history = HistoryWindow()) != nullptr && IsWindowVisible(history); }))
            return 1;
        RECT c{};
        GetClientRect(history, &c);
        std::printf("title|%s\nclient|0,0,%ld,%ld\n", Text(history).c_str(), c.right, c.bottom);
        HWND list = FindWindowExA(history, nullptr, "ListBox", nullptr);
        if (!list) return 1;
        return PrintListLines(list, CP_ACP) ? 0 : 1;
    }
    if (command == "history-visible") {
        HWND history = HistoryWindow();
        if (!history) return 1;
        std::printf("%d\n", IsWindowVisible(history) ? 1 : 0);
        return 0;
    }
    if (command == "history-close") {
        HWND history = HistoryWindow();
        return history && PostMessageA(history, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
    }
    if (command == "programs") {
        HWND dialog = nullptr;
        if (!WaitFor(ms, [&] { return (dialog = ProgramsDialog()) != nullptr && IsWindowVisible(dialog); }))
            return 1;
        RECT c{};
        GetClientRect(dialog, &c);
        std::printf("title|%s\nclient|0,0,%ld,%ld\n", Text(dialog).c_str(), c.right, c.bottom);
        HWND list = FindWindowExA(dialog, nullptr, "ListBox", nullptr);
        return list && PrintListLines(list, CP_UTF8) ? 0 : 1;
    }
    if (command == "programs-visible") {
        HWND dialog = ProgramsDialog();
        if (!dialog) return 1;
        std::printf("%d\n", IsWindowVisible(dialog) ? 1 : 0);
        return 0;
    }
    if (command == "pick" && argc >= 4) {
        std::vector<HWND> boxes;
        for (HWND h : Children(main))
            if (ClassOf(h) == "ComboBox") boxes.push_back(h);
        const unsigned long n = Number(argv[2]);
        if (n >= boxes.size()) return 1;
        HWND box = boxes[n];
        const LRESULT item =
            SendMessageA(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(argv[3]));
        if (item == CB_ERR || SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(item), 0) == CB_ERR)
            return 1;
        // What the box tells its window when the user picks an item.
        const WPARAM w = MAKEWPARAM(GetDlgCtrlID(box), CBN_SELCHANGE);
        return PostMessageA(main, WM_COMMAND, w, reinterpret_cast<LPARAM>(box)) ? 0 : 1;
    }
    if (command == "slide" && argc >= 4) {
        std::vector<HWND> bars;
        for (HWND h : Children(main))
            if (ClassOf(h) == TRACKBAR_CLASSA) bars.push_back(h);
        const unsigned long n = Number(argv[2]);
        if (n >= bars.size()) return 1;
        HWND bar = bars[n];
        const auto position = static_cast<LPARAM>(Number(argv[3]));
        SendMessageA(bar, TBM_SETPOS, TRUE, position);
        if (SendMessageA(bar, TBM_GETPOS, 0, 0) != position) return 1;  // outside its range
        // Sent, as the slider sends them: handled once this returns.
        const auto barHandle = reinterpret_cast<LPARAM>(bar);
        SendMessageA(main, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), barHandle);
        SendMessageA(main, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), barHandle);
        return 0;
    }
    return Usage();
}
