// What a window's owner asks of the window and the application around it:
// visibility, whether the desktop shows its tray icon, work for after the
// handler that runs, the end of the loop and modal boxes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kvl {

// A message of the system's queue, as the owner's message hook sees it: on
// Windows the requests of a later copy arrive so.
struct Message {
    std::uint32_t msg = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

class IWindowHost {
public:
    virtual ~IWindowHost() = default;
    virtual bool IsWindowVisible() const = 0;
    virtual void ShowWindow() = 0;  // make visible and bring to the front
    virtual void HideWindow() = 0;
    // Whether the desktop shows the tray icon now: a desktop without a tray
    // has nowhere to show it, and a window hidden there could not be reached.
    // A host that tells a change says it with ShellEvent::TrayChanged.
    virtual bool TrayShown() const { return true; }
    // To the taskbar or the dock, where the user finds it again. Asked only
    // of a host whose tray is not shown.
    virtual void MinimizeWindow() {}
    // Runs `task` from the loop once the handler running now has returned,
    // after what the loop holds already, through the owner's error guard.
    virtual void PostTask(std::function<void()> task) = 0;
    virtual void Terminate() = 0;  // ends the message loop
    // Whether the end was asked for: a box that returns then was closed by
    // the end, not answered by the user.
    virtual bool Ending() const = 0;
    // Modal boxes, captioned with the application title unless given.
    virtual void NoticeBox(const std::string& text, const std::string& caption) = 0;  // no icon, OK
    virtual void ErrorBox(const std::string& text, const std::string& caption) = 0;   // stop icon, OK
    // Question icon, "&Yes" (default) and "Cancel" (also Esc); true for "&Yes".
    virtual bool ConfirmBox(const std::string& text, const std::string& caption) = 0;
};

}  // namespace kvl
