// The order of a window's life, written once for every shell: the tray icon
// is there before the owner's creation reads anything; the timer starts only
// once the creation has returned, so that no tick arrives while it runs (for
// instance while it shows an error); the window shows; the loop runs; and the
// end comes once, whichever of the loop's end and the session's reaches it
// first. A shell fills in the native steps and keeps the sequence.
#pragma once

#include <functional>

#include "controls/ShellClient.h"

namespace kvl {

class IShellSteps {
public:
    virtual ~IShellSteps() = default;
    virtual bool HasWindow() const noexcept = 0;  // the shell's creation built it
    virtual void AddTrayIcon() = 0;               // each step does nothing where the window has none
    virtual void StartTimer() = 0;
    virtual void Show() = 0;
    virtual int RunLoop() = 0;  // its result is the program's
    // The end's: the timer stops before the owner's end, the tray icon goes after it.
    virtual void StopTimer() noexcept = 0;
    virtual void RemoveTrayIcon() noexcept = 0;
};

class ShellSequence final : public IEventGuard {
public:
    explicit ShellSequence(IShellSteps& steps) noexcept : steps_(steps) {}
    ShellSequence(const ShellSequence&) = delete;
    ShellSequence& operator=(const ShellSequence&) = delete;

    // The owner the window's handlers are asked of; none detaches it.
    void Attach(IShellClient* client) noexcept { client_ = client; }
    IShellClient* Client() const noexcept { return client_; }

    // The life from the tray icon to the end; 1 without a window.
    int Run();
    // The end, once, and only after a start: the loop's end and the
    // session's both come here.
    void End() noexcept;
    // Between the start of the owner's creation and the end.
    bool Running() const noexcept { return started_ && !ended_; }

    // Through the owner's error guard; false without an owner.
    bool Call(const std::function<void()>& handler) noexcept override {
        return client_ != nullptr && client_->Call(handler);
    }
    // Tells the owner; true when it took the event. A handler that raised an
    // error counts as taken, for it had begun, and so does a window without
    // an owner: nothing else handles what it said.
    bool Tell(ShellEvent event) noexcept;

private:
    IShellSteps& steps_;
    IShellClient* client_ = nullptr;
    bool started_ = false;  // the owner's creation has begun
    bool ended_ = false;
};

}  // namespace kvl
