// What a window shell asks of the owner of the window it hosts, whatever the
// backend: its creation sequence, the requests and events of the system in
// words of no system, the close and the end; and a guard that runs the
// owner's handlers so that nothing they raise crosses a native callback.
#pragma once

#include <cstdint>
#include <functional>

namespace kvl {

class IEventGuard {
public:
    virtual ~IEventGuard() = default;
    // Runs `handler`; an error it raises is reported by the owner. False
    // when it raised one.
    virtual bool Call(const std::function<void()>& handler) noexcept = 0;
};

// The requests and events a shell hands the owner of its window. Each native
// shell turns what its system says into these; the owner's handler of each
// is named in FormClient.
enum class ShellEvent : std::uint8_t {
    CloseRequested,  // the title bar's close, or its keyboard shortcut
    // A later copy's requests. Between copies on Windows they are messages of
    // the owner's own, which its message hook takes.
    ShowRequested,  // the window to the front
    QuitRequested,  // the program to end, without asking
    Woke,           // the machine woke from sleep or hibernation; once a wake
    // The system says the power source may have changed (also when only the
    // battery's charge did); the owner reads it again.
    PowerSourceChanged,
    // The system says the scheme in force may have changed, by this program
    // or another, or a hold of one came or went; the owner reads it again.
    ActiveSchemeChanged,
    // The desktop's tray came or went; the owner asks the host again
    // (IWindowHost::TrayShown).
    TrayChanged,
};

class IShellClient : public IEventGuard {
public:
    // The creation sequence, with the window hidden and its tray icon shown;
    // the timer starts after it.
    virtual void Create() = 0;
    // True when the owner took it. A close not taken closes the window, as
    // the system's own handling does: CloseQuery first.
    virtual bool Handle(ShellEvent event) = 0;
    virtual bool CloseQuery() = 0;
    // The end, once: after the loop, or at the end of the session.
    virtual void Destroy() = 0;
};

}  // namespace kvl
