#include "platform/win32/ProgramWatchPort.h"

#include <windows.h>
// After windows.h, whose types it uses. With _WIN32_WINNT at Windows 7 it
// names kernel32's K32EnumProcesses, which Windows 7 exports.
#include <psapi.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "platform/win32/WideText.h"

namespace kvl::win32 {
namespace {

// The hook procedure has no context: each hook set finds its port here. The
// system calls a hook out of context on the thread that set it; the table
// is shared by the threads that follow, under its lock.
struct Follower {
    HWINEVENTHOOK hook;
    ProgramWatchPort* port;
};
constexpr std::size_t kMostFollowers = 8;
Follower followers[kMostFollowers] = {};
SRWLOCK followersLock = SRWLOCK_INIT;

bool Remember(HWINEVENTHOOK hook, ProgramWatchPort* port) noexcept {
    bool kept = false;
    ::AcquireSRWLockExclusive(&followersLock);
    for (Follower& f : followers)
        if (!kept && f.hook == nullptr) {
            f = {hook, port};
            kept = true;
        }
    ::ReleaseSRWLockExclusive(&followersLock);
    return kept;
}

void Forget(HWINEVENTHOOK hook) noexcept {
    ::AcquireSRWLockExclusive(&followersLock);
    for (Follower& f : followers)
        if (f.hook == hook) f = {};
    ::ReleaseSRWLockExclusive(&followersLock);
}

ProgramWatchPort* PortOf(HWINEVENTHOOK hook) noexcept {
    ProgramWatchPort* port = nullptr;
    ::AcquireSRWLockShared(&followersLock);
    for (const Follower& f : followers)
        if (f.hook == hook) port = f.port;
    ::ReleaseSRWLockShared(&followersLock);
    return port;
}

// The longest path the system hands out, in UTF-16 units with its NUL.
constexpr DWORD kLongestPath = 32768;
// How often a process that runs may leave its file untold before it stays
// unnamed.
constexpr int kMostUnnamed = 3;
// The most process ids a listing takes: beyond that, something is wrong.
constexpr std::size_t kMostIds = std::size_t{1} << 22;

}  // namespace

ProgramWatchPort::~ProgramWatchPort() {
    FollowFront({});
}

void ProgramWatchPort::FollowFront(std::function<void()> changed) {
    if (!changed) {
        if (hook_) Forget(hook_.get());
        hook_.reset();
        changed_ = nullptr;
        return;
    }
    changed_ = std::move(changed);
    if (hook_) return;
    // The hook's events wait in the thread's queue until its loop runs, so
    // that the table has the hook before the first one is handed out.
    const HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                                 &ProgramWatchPort::FrontEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
    if (hook == nullptr) return;
    if (!Remember(hook, this)) {
        ::UnhookWinEvent(hook);
        return;
    }
    hook_.reset(hook);
}

void CALLBACK ProgramWatchPort::FrontEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object,
                                           LONG child, DWORD thread, DWORD time) noexcept {
    static_cast<void>(window);
    static_cast<void>(object);
    static_cast<void>(child);
    static_cast<void>(thread);
    static_cast<void>(time);
    if (event != EVENT_SYSTEM_FOREGROUND) return;
    ProgramWatchPort* port = PortOf(hook);
    if (port == nullptr || !port->changed_) return;
    // A copy: the function may stop the following, which drops the port's own.
    try {
        const std::function<void()> changed = port->changed_;
        changed();
    } catch (...) {
        // The caller's function keeps its errors to itself; nothing may leave a hook procedure.
    }
}

IProgramWatchPort::Image ProgramWatchPort::Front() {
    const HWND window = ::GetForegroundWindow();
    if (window == nullptr) return {};
    DWORD id = 0;
    if (::GetWindowThreadProcessId(window, &id) == 0 || id == 0) return {};
    return ImageOf(id);
}

// The call does not say when the buffer was too small: a listing that
// fills it may have left ids out, and is asked again with twice the room.
bool ProgramWatchPort::Processes(std::vector<std::uint32_t>& ids) {
    ids.clear();
    try {
        std::size_t room = std::max<std::size_t>({firstIds_, listed_.size(), 1});
        for (;;) {
            listed_.resize(room);
            const DWORD bytes = static_cast<DWORD>(room * sizeof(DWORD));
            DWORD needed = 0;
            if (!::K32EnumProcesses(listed_.data(), bytes, &needed)) return false;
            if (needed < bytes) {
                ids.assign(listed_.begin(), listed_.begin() + needed / sizeof(DWORD));
                LeaveOutUnnamed(ids);
                return true;
            }
            if (room >= kMostIds) return false;
            room *= 2;
        }
    } catch (...) {
        ids.clear();
        return false;
    }
}

// An unnamed process is left out of one listing after each time it was not
// named: back in the next one, it is new to the watch, which names it
// again. One gone from the listing is forgotten.
void ProgramWatchPort::LeaveOutUnnamed(std::vector<std::uint32_t>& ids) noexcept {
    for (Unnamed& u : unnamed_) {
        const auto at = std::find(ids.begin(), ids.end(), u.id);
        if (at == ids.end()) {
            u.id = 0;  // no process's id: ImageOf names no process 0
            continue;
        }
        if (u.asked && u.times <= kMostUnnamed) {
            ids.erase(at);
            u.asked = false;
        }
    }
    unnamed_.erase(
        std::remove_if(unnamed_.begin(), unnamed_.end(), [](const Unnamed& u) { return u.id == 0; }),
        unnamed_.end());
}

void ProgramWatchPort::Named(std::uint32_t id, bool named) noexcept {
    const auto at =
        std::find_if(unnamed_.begin(), unnamed_.end(), [id](const Unnamed& u) { return u.id == id; });
    if (named) {
        if (at != unnamed_.end()) unnamed_.erase(at);
        return;
    }
    if (at != unnamed_.end()) {
        ++at->times;
        at->asked = true;
        return;
    }
    try {
        unnamed_.push_back({id, 1, true});
    } catch (...) {
        // Then it stays unnamed.
    }
}

IProgramWatchPort::Image ProgramWatchPort::ImageOf(std::uint32_t id) {
    if (id == 0) return {};  // the idle process, which is no program
    const UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    if (!process) return {};
    // A process that ended lives on while another holds a handle of it, and
    // still names its file. (An exit code of 259 reads as running.)
    DWORD exitCode = 0;
    if (!::GetExitCodeProcess(process.get(), &exitCode) || exitCode != STILL_ACTIVE) return {};
    try {
        if (path_.size() < MAX_PATH) path_.resize(MAX_PATH);
        for (;;) {
            auto units = static_cast<DWORD>(path_.size());
            if (::QueryFullProcessImageNameW(process.get(), 0, path_.data(), &units)) {
                Image image;
                image.path = Utf8FromWide(path_.data(), units);
                const std::size_t slash = image.path.find_last_of('\\');
                image.name = slash == std::string::npos ? image.path : image.path.substr(slash + 1);
                Named(id, true);
                return image;
            }
            const DWORD error = ::GetLastError();
            if (error != ERROR_INSUFFICIENT_BUFFER || path_.size() >= kLongestPath) {
                // A refusal stays one; anything else may pass once it has started.
                if (error != ERROR_ACCESS_DENIED) Named(id, false);
                return {};
            }
            path_.resize(std::min<std::size_t>(path_.size() * 2, kLongestPath));
        }
    } catch (...) {
        return {};
    }
}

bool ProgramWatchPort::SameName(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return a == b;
    std::wstring wideA, wideB;
    if (!WideFromUtf8(a, wideA) || !WideFromUtf8(b, wideB)) return a == b;
    if (wideA.size() > INT_MAX || wideB.size() > INT_MAX) return false;
    return ::CompareStringOrdinal(wideA.data(), static_cast<int>(wideA.size()), wideB.data(),
                                  static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace kvl::win32
