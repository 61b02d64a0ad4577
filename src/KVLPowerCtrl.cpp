// Program entry: one copy per session. A second copy started without
// arguments brings the running one to the front; with any argument it asks
// the running one to end. Either way it ends itself without a window.
// The only place that knows both the main form and the Win32 shell: it
// describes the form's window to the shell and answers the shell for it.
#include <windows.h>

#include <cstdlib>

#include "FormClient.h"
#include "KorvaluneUnit.h"
#include "controls/win32/WindowShell.h"
#include "platform/win32/Win32SystemPorts.h"
#include "resource.h"

namespace {

using kvl::TPowerCtrlForm;

// The form reads the scheme in force from `active`, which the shell tells.
kvl::win32::WindowDescription Describe(TPowerCtrlForm& form, kvl::win32::ActiveSchemePort& active) {
    return {
        kvl::DescribeWindow(form),
        kvl::kWindowClass,
        {IDI_APP, IDI_LOW, IDI_HIGH},  // in TrayIconKind order
        {kvl::WM_POWERCTRL_HIDE, kvl::WM_POWERCTRL_QUIT, kvl::WM_POWERCTRL_SHOW},
        {kvl::WM_POWERCTRL_QUIT, kvl::WM_POWERCTRL_SHOW},  // what WinMain posts to a running copy
        &active,
    };
}

// The form's message hook, which takes the messages of its protocol; the
// form knows which of them it takes before its creation has installed it.
class FormMessages final : public kvl::win32::IMessageHook {
public:
    explicit FormMessages(TPowerCtrlForm& form) noexcept : form_(form) {}
    bool HookMessage(const kvl::Message& msg) override {
        bool handled = false;
        form_.AppMessage(msg, handled);
        return handled;
    }

private:
    TPowerCtrlForm& form_;
};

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
    kvl::win32::RegisterControlClasses();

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

    kvl::win32::SystemPortSet s;
    // The shell and the form outlive each other's use: the shell's peers are
    // gone when Run returns or Create fails, before either goes.
    kvl::win32::WindowShell shell(instance);
    TPowerCtrlForm form(s.Ports(), shell);
    kvl::FormClient client(form);
    FormMessages messages(form);
    if (!shell.Create(Describe(form, s.active), client, messages)) return 1;
    return shell.Run();
}
