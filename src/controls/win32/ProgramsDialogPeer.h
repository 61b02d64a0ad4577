// The native half of the dialog of the program rules: a top-level window of
// its own class with the rules in a standard list box (program, side and
// when, separated by tabs), which screen readers and other programs read as
// any list; the buttons Add... (the system's Open dialog, for a program
// file), Add running... (a menu of the programs that run now) and Remove;
// and two drop-down lists for the side and the "when" of the rule selected.
// It is made at its first showing; Esc, Enter (its Close, the default
// button) and the title bar's close hide it. Each edit goes to the
// component, which fills the dialog again.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "controls/ProgramsDialog.h"
#include "controls/win32/EventGuard.h"
#include "platform/win32/Handles.h"

namespace kvl::win32 {

class ProgramsDialogPeer final : public IProgramsPeer {
public:
    // The component, the guard, the instance and the two icons outlive the
    // peer; the window's class is `className`. The component's handlers run
    // through `guard`.
    ProgramsDialogPeer(ProgramsDialog& component, IEventGuard& guard, HINSTANCE instance,
                       std::string className, HICON icon, HICON smallIcon);
    // Detaches from the component, then the window goes.
    ~ProgramsDialogPeer() override;
    ProgramsDialogPeer(const ProgramsDialogPeer&) = delete;
    ProgramsDialogPeer& operator=(const ProgramsDialogPeer&) = delete;

    void Show() override;
    // Shown and not minimised.
    bool Visible() const override;
    void Fill(const std::vector<ProgramRule>& rules, int selected) override;

    // The dialog keyboard interface of its window (Tab, the mnemonics, Esc
    // and Enter), for a message of the loop; true when it took the message.
    bool TakesDialogMessage(MSG& msg) noexcept;

    // The title of the system's Open dialog that Add... brings.
    static constexpr char kPickTitle[] = "Add a program";

private:
    enum Control {
        kListLabel,
        kList,
        kAdd,
        kAddRunning,
        kRemove,
        kPath,
        kSideLabel,
        kSide,
        kWhenLabel,
        kWhen,
        kClose,
        kControls
    };

    static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
    LRESULT HandleMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
    bool Make() noexcept;
    int Scale(int pixels) const noexcept;
    // Font and places at the window's DPI.
    void Place() noexcept;
    void Rescale(UINT dpi, const RECT& suggested) noexcept;
    void OnCommand(int id, int code) noexcept;
    void PickFile() noexcept;
    void PickRunning() noexcept;
    void Hide() noexcept;
    int Selected() const noexcept;

    ProgramsDialog& component_;
    IEventGuard& guard_;
    HINSTANCE instance_;
    std::string className_;  // the class keeps its address
    HICON icon_, smallIcon_;
    WindowClass class_;
    UniqueWindow window_;
    HWND controls_[kControls] = {};  // children: they go with the window
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    UniqueFont font_;
    std::vector<ProgramRule> shown_;  // what the list holds
};

}  // namespace kvl::win32
