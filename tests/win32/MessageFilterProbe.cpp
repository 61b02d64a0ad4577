// Builds the window shell's window from a description with a tray icon and
// two messages from other processes, writes the window's handle and the
// shell's "TaskbarCreated" message to standard output as two hexadecimal
// numbers, and ends, the shell's window gone with it: message-filter.sh runs
// it under Wine's relay channel. With the argument "powrprof" it loads the
// power library first (the stand-in, under scripts/wine-env.sh); without it
// no power library is loaded, as on a system whose powrprof lacks the
// functions the shell looks up.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "controls/win32/WindowShell.h"

namespace {

class NoClient final : public kvl::IShellClient, public kvl::win32::IMessageHook {
public:
    bool Call(const std::function<void()>& handler) noexcept override {
        handler();
        return true;
    }
    void Create() override {}
    bool Handle(kvl::ShellEvent) override { return false; }
    bool CloseQuery() override { return true; }
    void Destroy() override {}
    bool HookMessage(const kvl::Message&) override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "powrprof") == 0 && ::LoadLibraryA("powrprof.dll") == nullptr)
        return 1;
    kvl::TrayIcon tray("probe");
    NoClient client;
    kvl::win32::WindowShell shell(::GetModuleHandleA(nullptr));
    if (!shell.Create(kvl::win32::WindowDescription{{"probe", 100, 50, {}, &tray, nullptr, nullptr},
                                                    "KVLMessageFilterProbe",
                                                    {1, 2, 3},
                                                    {0x8004, 0x8005, 0x8006},
                                                    {0x8004, 0x8005}},
                      client, client))
        return 1;
    const HWND window = ::FindWindowExA(nullptr, nullptr, "KVLMessageFilterProbe", "probe");
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%llx %x\n",
                                     static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)),
                                     ::RegisterWindowMessageA("TaskbarCreated"));
    DWORD written = 0;
    return window != nullptr && ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line,
                                            static_cast<DWORD>(length), &written, nullptr)
               ? 0
               : 1;
}
