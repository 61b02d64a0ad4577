// A top-level Qt window built from a description: its title, its client
// size, the layout rows of its child controls, and the tray icon, popup menu
// and timer it hosts. It routes what the user does to the components and
// asks the window's owner (an IShellClient) what only the owner can decide.
// It knows no particular window. Needs a QApplication.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/Components.h"
#include "controls/Layout.h"
#include "controls/ShellClient.h"
#include "controls/WindowHost.h"

class QWidget;
class QSystemTrayIcon;

namespace kvl::qt {

// The system command of the title bar's close button, as the owner knows it.
inline constexpr std::uintptr_t kCloseCommand = 0xF060;

struct WindowDescription {
    const char* title;
    int clientWidth, clientHeight;    // device-independent pixels
    std::vector<ControlLayout> rows;  // creation order, which is the tab order
    TrayIcon* trayIcon;
    // Icon files (or resources) indexed by TrayIconKind; the Application one is also the window's.
    std::string iconFiles[3];
    PopupMenu* trayMenu;  // the tray icon's popup menu, or none
    Timer* timer;
};

class QtShell final : public IWindowHost {
public:
    QtShell();
    ~QtShell() override;
    QtShell(const QtShell&) = delete;
    QtShell& operator=(const QtShell&) = delete;

    // The hidden window with its controls and menu; false when the
    // description names a control kind the shell does not know.
    bool Create(WindowDescription description, IShellClient& client);
    // Shows the tray icon, runs the client's creation, starts the timer,
    // shows the window and runs the event loop; at its end the client's end
    // has run and the tray icon is gone.
    int Run();
    // Ends the loop as Terminate does, for a signal or a request from outside.
    void RequestEnd() { Terminate(); }

    // The window and the tray icon, for whoever drives them from outside.
    QWidget* Window() const noexcept;
    QSystemTrayIcon* Tray() const noexcept;

    // IWindowHost
    bool IsWindowVisible() const override;
    void ShowWindow() override;
    void HideWindow() override;
    void PostToSelf(std::uint32_t msg) override;
    void Terminate() override;
    void NoticeBox(const std::string& text, const std::string& caption) override;
    void ErrorBox(const std::string& text, const std::string& caption) override;
    bool ConfirmBox(const std::string& text, const std::string& caption) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kvl::qt
