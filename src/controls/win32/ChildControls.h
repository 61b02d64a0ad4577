// The rows of a window's layout as native child windows: labels, combo
// boxes, track bars, buttons and icon holders. Each is the peer of its
// component and turns the control's notifications into the component's events.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "controls/Layout.h"
#include "controls/win32/EventGuard.h"

namespace kvl::win32 {

// Registers the common control classes the child controls use; before any
// window is created.
void RegisterControlClasses() noexcept;

// What a child control needs of the window it lives in.
class IControlOwner : public IEventGuard {
public:
    virtual HINSTANCE Instance() const noexcept = 0;
    virtual int Scale(int pixels) const noexcept = 0;  // 96-DPI pixels at the window's DPI
    virtual HFONT Font(bool bold) const noexcept = 0;
    virtual HICON Icon(TrayIconKind kind) const noexcept = 0;
    // The width of one line of text in the font, at the window's DPI.
    virtual int TextWidth(std::string_view text, bool bold) const noexcept = 0;
};

class ChildControl {
public:
    ChildControl(IControlOwner& owner, const ControlLayout& row, int id) noexcept
        : owner_(owner), row_(row), id_(id) {}
    // Detaches from the component; the window goes with its parent.
    virtual ~ChildControl() = default;
    ChildControl(const ChildControl&) = delete;
    ChildControl& operator=(const ChildControl&) = delete;

    // Made at its place and with its text and font, so that nothing is
    // moved or drawn twice while the window is built.
    bool Create(HWND parent);
    // Font, position and size at the window's current DPI.
    void Place() noexcept;
    HWND Handle() const noexcept { return window_; }
    // Its own style's bit: a control stays shown while its window is hidden.
    bool Shown() const noexcept;
    // WM_COMMAND notifications and WM_HSCROLL codes.
    virtual void Command(WORD) noexcept {}
    virtual void Scroll(WORD) noexcept {}

protected:
    virtual const char* ClassName() const noexcept = 0;
    virtual const char* InitialText() const noexcept { return ""; }
    // Its width at the window's DPI: the row's, unless the kind knows better.
    virtual int Width() const noexcept;
    virtual DWORD Style() const noexcept = 0;
    virtual void Attach() = 0;
    virtual void Placed() noexcept {}
    // Shows or hides the control, without activating anything; a hidden one
    // gives up the keyboard focus to the window's next control.
    void ShowControl(bool visible) noexcept;

    IControlOwner& owner_;
    const ControlLayout row_;
    const int id_;
    HWND window_ = nullptr;
};

// Whether `window` and every window between it and `top` have their own
// style's visible bit: what `top` shows, whether or not `top` is shown. The
// edit field of a combo box keeps its bit while the box is hidden.
bool ShownWithin(HWND window, HWND top) noexcept;

// The native control for one row; null for a kind it does not know.
std::unique_ptr<ChildControl> MakeControl(IControlOwner& owner, const ControlLayout& row, int id);

}  // namespace kvl::win32
