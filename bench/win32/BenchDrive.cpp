// Drives the running KVLPowerCtrl for the benchmark where the end-to-end
// probe has no command for it:
//
//   BenchDrive checks-time MS   sets the check interval as a user does: moves
//                               its slider, then tells the window as the
//                               slider itself would
//   BenchDrive clicks N         N tray clicks sent straight to the window's
//                               tray callback, each waiting until handled
//
// Wine's tray passes clicks on without waiting for the program, and drops
// some when they come faster than the program handles them; sent one after
// the other, every click reaches the program at the speed it can follow, as
// a sent message, the way the tray delivers it. Prints the clicks that were
// handled and their rate. Exit code 1 when the window (or the slider) is not
// there or a click was not handled.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT kTrayCallbackMessage = WM_APP + 16;
constexpr WPARAM kTrayIconId = 1;
// The check interval's range, which no other slider of the window has.
constexpr LRESULT kMinMs = 500, kMaxMs = 2000;
constexpr UINT kWaitMs = 10000;

bool Send(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD_PTR* result = nullptr) {
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutA(window, msg, wParam, lParam, SMTO_ABORTIFHUNG, kWaitMs,
                               result != nullptr ? result : &ignored) != 0;
}

BOOL CALLBACK FindChecksSlider(HWND child, LPARAM param) {
    char cls[64] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (std::strcmp(cls, TRACKBAR_CLASSA) != 0) return TRUE;
    DWORD_PTR low = 0, high = 0;
    if (!Send(child, TBM_GETRANGEMIN, 0, 0, &low) || !Send(child, TBM_GETRANGEMAX, 0, 0, &high)) return TRUE;
    if (static_cast<LRESULT>(low) != kMinMs || static_cast<LRESULT>(high) != kMaxMs) return TRUE;
    *reinterpret_cast<HWND*>(param) = child;
    return FALSE;
}

int ChecksTime(HWND main, long ms) {
    HWND slider = nullptr;
    EnumChildWindows(main, &FindChecksSlider, reinterpret_cast<LPARAM>(&slider));
    if (slider == nullptr) {
        std::fprintf(stderr, "BenchDrive: no check interval slider\n");
        return 1;
    }
    if (!Send(slider, TBM_SETPOS, TRUE, ms)) return 1;
    const WPARAM scroll = MAKEWPARAM(TB_THUMBPOSITION, static_cast<WORD>(ms));
    return PostMessageA(main, WM_HSCROLL, scroll, reinterpret_cast<LPARAM>(slider)) ? 0 : 1;
}

int Clicks(HWND main, long count) {
    LARGE_INTEGER frequency, started, ended;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&started);
    long handled = 0;
    for (; handled < count; ++handled) {
        if (!Send(main, kTrayCallbackMessage, kTrayIconId, WM_LBUTTONDOWN) ||
            !Send(main, kTrayCallbackMessage, kTrayIconId, WM_LBUTTONUP))
            break;
    }
    QueryPerformanceCounter(&ended);
    const double seconds =
        static_cast<double>(ended.QuadPart - started.QuadPart) / static_cast<double>(frequency.QuadPart);
    std::printf("clicks %ld seconds %.3f per_second %.0f\n", handled, seconds,
                seconds > 0 ? static_cast<double>(handled) / seconds : 0.0);
    return handled == count ? 0 : 1;
}

int Usage() {
    std::fprintf(stderr, "usage: BenchDrive checks-time MS | clicks N\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Usage();
    HWND main = FindWindowExA(nullptr, nullptr, "TPowerCtrlForm", "Korvalune Power Control");
    if (main == nullptr) {
        std::fprintf(stderr, "BenchDrive: KVLPowerCtrl's window is not there\n");
        return 1;
    }
    if (std::strcmp(argv[1], "checks-time") == 0) return ChecksTime(main, std::atol(argv[2]));
    if (std::strcmp(argv[1], "clicks") == 0) return Clicks(main, std::atol(argv[2]));
    return Usage();
}
