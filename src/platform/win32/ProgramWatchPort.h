// The programs the user's rules name, as Windows tells them: the window in
// front through a WinEvent hook of EVENT_SYSTEM_FOREGROUND, out of context
// (no library goes into other processes; the system calls the hook on the
// thread that set it, from within that thread's message loop), the running
// processes through kernel32's K32EnumProcesses (Windows 7 and later), and
// each program's file through QueryFullProcessImageNameW.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SystemPorts.h"
#include "platform/win32/Handles.h"

namespace kvl::win32 {

class ProgramWatchPort final : public IProgramWatchPort {
public:
    // `firstIds`: how many process ids the first listing has room for; the
    // room grows until a listing does not fill it.
    explicit ProgramWatchPort(std::size_t firstIds = 512) noexcept : firstIds_(firstIds) {}
    // Unhooks, when it follows the window in front.
    ~ProgramWatchPort() override;

    bool FrontKnown() override { return true; }
    // Hooks at the first call with a function, from the thread whose loop
    // is to call it; an empty function unhooks. Eight ports of a process
    // may follow at once; a ninth is not hooked. The program's own windows
    // count as any other: when one comes to the front, the program in front
    // is this one.
    void FollowFront(std::function<void()> changed) override;
    Image Front() override;
    // A process that runs but could not tell its file, as one that is still
    // starting (Wine's, until its loader has mapped the program), is left out
    // of the next listing, so that the watch, which names each id once, asks
    // again when it comes back; three times at most.
    bool Processes(std::vector<std::uint32_t>& ids) override;
    // An empty name for a process that ended, or that this user may not ask
    // (PROCESS_QUERY_LIMITED_INFORMATION), or the idle and system processes.
    Image ImageOf(std::uint32_t id) override;
    // Ordinal, without case as the file system compares names
    // (CompareStringOrdinal on UTF-16); text that is not UTF-8 is the same
    // only as itself, byte by byte.
    bool SameName(std::string_view a, std::string_view b) override;

    // Whether the hook is set.
    bool FollowsFront() const noexcept { return static_cast<bool>(hook_); }

private:
    static void CALLBACK FrontEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                                    DWORD thread, DWORD time) noexcept;

    void LeaveOutUnnamed(std::vector<std::uint32_t>& ids) noexcept;
    // Whether the process told its file when it was asked.
    void Named(std::uint32_t id, bool named) noexcept;

    std::size_t firstIds_;
    UniqueWinEventHook hook_;
    std::function<void()> changed_;
    // A process that runs but did not tell its file, and how often.
    struct Unnamed {
        DWORD id;
        int times;
        bool asked;  // since it was last left out
    };
    std::vector<Unnamed> unnamed_;
    std::vector<DWORD> listed_;  // K32EnumProcesses's buffer, its storage kept
    std::wstring path_;          // QueryFullProcessImageNameW's buffer, its storage kept
};

}  // namespace kvl::win32
