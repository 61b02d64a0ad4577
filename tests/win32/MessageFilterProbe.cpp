// Builds the window shell's window from a description with a tray icon and
// two messages from other processes, writes the window's handle and the
// shell's "TaskbarCreated" message to standard output as two hexadecimal
// numbers, and ends: message-filter.sh runs it under Wine's relay channel.
#include <windows.h>

#include <cstdio>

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

int main() {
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
