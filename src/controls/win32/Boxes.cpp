#include "controls/win32/Boxes.h"

#include <cstring>

#include "platform/win32/Handles.h"

namespace kvl::win32 {
namespace {

constexpr char kConfirmYes[] = "&Yes";  // the OK button's caption in the confirmation box

// A box with OK and Cancel whose OK does not yet read "&Yes": the
// confirmation box, and no other box that may open meanwhile (an error box
// has no Cancel), nor the same box once renamed.
bool IsUnrenamedConfirmation(HWND window) noexcept {
    char className[16] = {};
    ::GetClassNameA(window, className, sizeof className);
    if (std::strcmp(className, "#32770") != 0) return false;
    const HWND ok = ::GetDlgItem(window, IDOK);
    if (ok == nullptr || ::GetDlgItem(window, IDCANCEL) == nullptr) return false;
    char caption[sizeof kConfirmYes] = {};
    ::GetWindowTextA(ok, caption, sizeof caption);
    return std::strcmp(caption, kConfirmYes) != 0;
}

// The box is built with "OK"; it is renamed once it exists and before the
// user sees it, when it is first activated. The next hook in the chain is
// found by the system, so the procedure needs no handle of its own.
LRESULT CALLBACK ConfirmHookProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
    if (code == HCBT_ACTIVATE) {
        const HWND box = reinterpret_cast<HWND>(wParam);
        if (IsUnrenamedConfirmation(box)) ::SetDlgItemTextA(box, IDOK, kConfirmYes);
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void NoticeBox(HWND owner, const char* text, const char* caption) noexcept {
    ::MessageBoxA(owner, text, caption, MB_OK);
}

void ErrorBox(HWND owner, const char* text, const char* caption) noexcept {
    ::MessageBoxA(owner, text, caption, MB_OK | MB_ICONSTOP);
}

bool ConfirmBox(HWND owner, const char* text, const char* caption) noexcept {
    // For this thread alone, and only while the box is open.
    const UniqueHook hook(::SetWindowsHookExA(WH_CBT, &ConfirmHookProc, nullptr, ::GetCurrentThreadId()));
    return ::MessageBoxA(owner, text, caption, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1) == IDOK;
}

}  // namespace kvl::win32
