// Program entry: one copy per session. A second copy started without
// arguments brings the running one to the front; with any argument it asks
// the running one to end. Either way it ends itself without a window.
#include <windows.h>

#include <cstdlib>

#include "KorvaluneUnit.h"
#include "platform/win32/Win32SystemPorts.h"
#include "platform/win32/Win32Ui.h"

namespace {

// Whether the command line holds anything after the program's path. The path
// ends at the first blank outside quotes, as the C runtime reads it.
bool HasArguments(const char* line) noexcept {
    if (line == nullptr) return false;
    bool quoted = false;
    for (; *line != '\0'; ++line) {
        if (*line == '"')
            quoted = !quoted;
        else if (!quoted && (*line == ' ' || *line == '\t'))
            break;
    }
    while (*line == ' ' || *line == '\t') ++line;
    return *line != '\0';
}

}  // namespace

// The runtime's own handler for an uncaught error names its type on the
// standard error stream, which a windowed program lacks, and brings the
// demangler with it: a fifth of the code. Ending at once is all it could do.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
}  // namespace __gnu_cxx

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // First of all, so that the window found is never this copy's own.
    const HWND running = ::FindWindowExA(nullptr, nullptr, kvl::kWindowClass, kvl::kAppTitle);
    kvl::win32::InitialiseApplication();

    if (HasArguments(::GetCommandLineA())) {
        if (running != nullptr) ::PostMessageA(running, kvl::WM_POWERCTRL_QUIT, 0, 0);
        ::Sleep(100);  // gives a running copy the time to take the request
        return 0;
    }
    if (running != nullptr) {
        // The running copy is not in the foreground and may not take it by itself.
        ::AllowSetForegroundWindow(ASFW_ANY);
        ::PostMessageA(running, kvl::WM_POWERCTRL_SHOW, 0, 0);
        return 0;
    }

    kvl::win32::SystemTimes times;
    kvl::win32::PowerSchemes power;
    kvl::win32::AnsiCodePage codePage;
    kvl::win32::CurrentUserRegistry registry;
    kvl::win32::UserLocale locale;
    kvl::win32::MainWindow window(instance, kvl::FormPorts{times, power, codePage, registry, locale});
    if (!window.Create()) return 1;
    window.AddTrayIcon();  // present from the start, before the settings are read
    window.RunFormCreate();
    window.AttachTimer();
    window.ShowWindow();
    return window.Run();
}
