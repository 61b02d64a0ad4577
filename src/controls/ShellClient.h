// What a window shell asks of the owner of the window it hosts, whatever the
// backend: its creation sequence, its message hook, the close, the wake and
// the end; and a guard that runs the owner's handlers so that nothing they
// raise crosses a native callback.
#pragma once

#include <cstdint>
#include <functional>

#include "controls/WindowHost.h"

namespace kvl {

class IEventGuard {
public:
    virtual ~IEventGuard() = default;
    // Runs `handler`; an error it raises is reported by the owner. False
    // when it raised one.
    virtual bool Call(const std::function<void()>& handler) noexcept = 0;
};

class IShellClient : public IEventGuard {
public:
    // The creation sequence, with the window hidden and its tray icon shown;
    // the timer starts after it.
    virtual void Create() = 0;
    // The application-wide hook, for every message taken from the queue (also
    // inside modal boxes); true when the message was taken.
    virtual bool HookMessage(const Message& msg) = 0;
    // A system command; true when it was taken instead of the standard handling.
    virtual bool SysCommand(std::uintptr_t command) = 0;
    virtual bool CloseQuery() = 0;
    // Once each time the machine wakes from sleep or hibernation.
    virtual void Resumed() = 0;
    // The end, once: after the loop, or at the end of the session.
    virtual void Destroy() = 0;
};

}  // namespace kvl
