// A top-level Qt window built from a description: its title, its client
// size, the layout rows of its child controls, and the tray icon, popup menu
// and timer it hosts. It runs the event loop and routes what the user does
// to the components; what only the window's owner can decide (its creation
// sequence, the close, the requests of later copies, the changes of the
// desktop's tray, the end) it asks of an IShellClient. It knows no particular
// window. Needs a QApplication.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "controls/ShellClient.h"
#include "controls/WindowDescription.h"
#include "controls/WindowHost.h"

class QWidget;
class QSystemTrayIcon;

namespace kvl::qt {

// The owner's description, and what only Qt needs beside it.
struct WindowDescription : kvl::WindowDescription {
    IconsByKind<std::string> iconFiles;  // files or resources
};

class QtShell final : public IWindowHost {
public:
    // Whether the desktop shows the tray icon is Qt's answer, unless the
    // shell's maker gives one (a test's desktop).
    explicit QtShell(std::function<bool()> trayShown = {});
    ~QtShell() override;
    QtShell(const QtShell&) = delete;
    QtShell& operator=(const QtShell&) = delete;

    // The hidden window with its controls and menu; false when the
    // description names a control kind the shell does not know.
    bool Create(WindowDescription description, IShellClient& client);
    // The window's life in the order of ShellSequence; at its end the
    // client's end has run and the tray icon is gone.
    int Run();
    // Ends the loop as Terminate does, for a signal or a request from outside.
    void RequestEnd() { Terminate(); }
    // Hands `event` to the client from the loop, after what the loop holds
    // already: the requests of later copies arrive so.
    void Post(ShellEvent event);

    // The window and the tray icon, for whoever drives them from outside.
    QWidget* Window() const noexcept;
    QSystemTrayIcon* Tray() const noexcept;

    // IWindowHost
    bool IsWindowVisible() const override;
    void ShowWindow() override;
    void HideWindow() override;
    bool TrayShown() const override;
    void MinimizeWindow() override;
    void PostTask(std::function<void()> task) override;
    void Terminate() override;
    bool Ending() const override;
    void NoticeBox(const std::string& text, const std::string& caption) override;
    void ErrorBox(const std::string& text, const std::string& caption) override;
    bool ConfirmBox(const std::string& text, const std::string& caption) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kvl::qt
