// How the native halves run the handlers of the window's owner: through its
// error guard, so that nothing raised crosses a Win32 callback.
#pragma once

#include <functional>

namespace kvl::win32 {

class IEventGuard {
public:
    virtual ~IEventGuard() = default;
    // Runs `handler`; an error it raises is reported by the owner. False
    // when it raised one.
    virtual bool Call(const std::function<void()>& handler) noexcept = 0;
};

}  // namespace kvl::win32
