// The Win32 window shell with an owner that writes down what it is told: the
// system's messages it turns into the owner's events, the stand-in power
// library's calls of the power source, and the tasks posted to it, which
// come from the loop in the order of the thread's queue.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "RecordingOwner.h"
#include "Win32TestSupport.h"
#include "controls/win32/WindowShell.h"
#include "platform/win32/Handles.h"

namespace kvl::test {
namespace {

constexpr char kClassName[] = "KVLWindowShellTest";
constexpr std::uint32_t kOwnersMessage = 0x8005;

// Its hook takes the one private message of the description.
class HookedOwner final : public RecordingOwner, public win32::IMessageHook {
public:
    bool HookMessage(const Message& msg) override {
        if (msg.msg != kOwnersMessage) return false;
        log.emplace_back("hook");
        return true;
    }
};

win32::WindowDescription Description() {
    return {
        {"shell test", 200, 100, {}, nullptr, nullptr, nullptr}, kClassName, {1, 2, 3}, {kOwnersMessage}, {}};
}

HWND WindowOf() {
    return ::FindWindowExA(nullptr, nullptr, kClassName, "shell test");
}

// Only the close itself, to the letter, is the owner's; the rest goes to the
// system's own handling, which asks whether the window may close.
TEST(WindowShell, OnlyTheCloseItselfIsTheOwners) {
    struct Case {
        const char* name;
        WPARAM command;
        bool takes, handlerFails;
        std::vector<std::string> want;
    } cases[] = {
        {"the close, taken", SC_CLOSE, true, false, {"close"}},
        {"the close, declined", SC_CLOSE, false, false, {"close", "may close?"}},
        {"the close with bits the system keeps", SC_CLOSE | 1, true, false, {"may close?"}},
        // It had begun: handled no further, or the program would end.
        {"a close whose handler raised an error", SC_CLOSE, false, true, {"close", "error in handler"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookedOwner owner;
        owner.takes = c.takes;
        owner.handlerFails = c.handlerFails;
        owner.mayClose = false;  // the window stays, and no loop is told to end
        win32::WindowShell shell(::GetModuleHandleA(nullptr));
        ASSERT_TRUE(shell.Create(Description(), owner, owner));
        ::SendMessageA(WindowOf(), WM_SYSCOMMAND, c.command, 0);
        EXPECT_EQ(owner.log, c.want);
    }
}

// Each wake is told once, whichever of the two resumes the system sends;
// and only while the window lives, from the owner's creation on.
TEST(WindowShell, AWakeIsToldOnceAndOnlyWhileTheWindowLives) {
    HookedOwner owner;
    win32::WindowShell shell(::GetModuleHandleA(nullptr));
    ASSERT_TRUE(shell.Create(Description(), owner, owner));
    const HWND window = WindowOf();
    ::SendMessageA(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    EXPECT_TRUE(owner.log.empty()) << "told before the creation";

    owner.duringCreation = [&] {
        for (const WPARAM event : {PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND})
            ::SendMessageA(window, WM_POWERBROADCAST, event, 0);
        owner.log.emplace_back("-");
        // A wake by the user that the system told without the automatic resume.
        for (const WPARAM event : {PBT_APMSUSPEND, PBT_APMRESUMESUSPEND})
            ::SendMessageA(window, WM_POWERBROADCAST, event, 0);
        shell.Terminate();
    };
    EXPECT_EQ(shell.Run(), 0);
    // The power source the registration is sent at once comes from the loop.
    EXPECT_EQ(owner.log, (std::vector<std::string>{"creation", "woke", "-", "woke", "creation returns",
                                                   "power source", "end"}));
}

// A task waits for the handler that posted it, keeps its place among the
// messages posted around it, and an error it raises ends only itself.
TEST(WindowShell, PostedTasksRunFromTheLoopInTheQueuesOrder) {
    HookedOwner owner;
    win32::WindowShell shell(::GetModuleHandleA(nullptr));
    ASSERT_TRUE(shell.Create(Description(), owner, owner));
    owner.duringCreation = [&] {
        shell.PostTask([&] { owner.log.emplace_back("task 1"); });
        ::PostMessageA(WindowOf(), kOwnersMessage, 0, 0);
        shell.PostTask([&] {
            owner.log.emplace_back("task 2");
            throw std::runtime_error("task 2");
        });
        shell.PostTask([&] {
            owner.log.emplace_back("task 3");
            shell.Terminate();
        });
    };
    EXPECT_EQ(shell.Run(), 0);
    // The power source's first word was posted with the window, before the tasks.
    EXPECT_EQ(owner.log, (std::vector<std::string>{"creation", "creation returns", "power source", "task 1",
                                                   "hook", "task 2", "error in task 2", "task 3", "end"}));
}

// ---- the power source ----------------------------------------------------

// Notes the thread each event is told on, then runs `onEvent`.
class SourceOwner final : public RecordingOwner, public win32::IMessageHook {
public:
    bool HookMessage(const Message&) override { return false; }
    bool Handle(ShellEvent event) override {
        threads.push_back(::GetCurrentThreadId());
        const bool taken = RecordingOwner::Handle(event);
        if (onEvent) onEvent(event);
        return taken;
    }

    std::vector<DWORD> threads;
    std::function<void(ShellEvent)> onEvent;
};

// Ends a loop that waited too long for what a test expects.
bool gDeadlinePassed = false;
void CALLBACK DeadlinePassed(HWND, UINT, UINT_PTR, DWORD) {
    gDeadlinePassed = true;
    ::PostQuitMessage(0);
}

// Every message the thread's queue holds, dispatched.
void DispatchWaiting() {
    MSG msg{};
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
}

// The stand-in's power source, with its log of registrations and calls.
class WindowShellSource : public StandInTest {
protected:
    WindowShellSource() : StandInTest("kvl-shell-") {}
    void SetUp() override {
        StandInTest::SetUp();
        LogSource();
    }
    // The number of the first registration the log names; empty before one.
    std::string FirstRegistration() const {
        for (const std::string& line : SourceLog())
            if (line.rfind("register ", 0) == 0) return line.substr(9);
        return std::string();
    }
};

// The system's calls from its own thread reach the owner from the loop, on
// the window's thread, and so does the power broadcast's status change; at
// the end the registration is undone, and no call follows.
TEST_F(WindowShellSource, TheSystemsWordOfTheSourceIsToldOnTheWindowsThreadUntilTheEnd) {
    UseSource("mains");
    SourceOwner owner;
    win32::WindowShell shell(::GetModuleHandleA(nullptr));
    ASSERT_TRUE(shell.Create(Description(), owner, owner));
    const HWND window = WindowOf();
    const std::string n = FirstRegistration();
    ASSERT_FALSE(n.empty()) << "the shell registered for no power source";

    int told = 0;
    owner.duringCreation = [&] { UseSource("battery"); };
    owner.onEvent = [&](ShellEvent event) {
        if (event != ShellEvent::PowerSourceChanged) return;
        switch (++told) {
            case 2:  // the battery
                UseSource("none");
                break;
            case 3:  // the mains again
                ::SendMessageA(window, WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0);
                break;
            case 4:
                shell.Terminate();
                break;
            default:  // the value the registration is sent at once
                break;
        }
    };
    gDeadlinePassed = false;
    const UINT_PTR deadline = ::SetTimer(nullptr, 0, 10000, &DeadlinePassed);
    EXPECT_EQ(shell.Run(), 0);
    ::KillTimer(nullptr, deadline);
    EXPECT_FALSE(gDeadlinePassed) << "ended by the deadline";
    EXPECT_EQ(owner.log, (std::vector<std::string>{"creation", "creation returns", "power source",
                                                   "power source", "power source", "power source", "end"}));
    for (const DWORD thread : owner.threads) EXPECT_EQ(thread, ::GetCurrentThreadId());
    EXPECT_EQ(SourceLog(),
              (std::vector<std::string>{"register " + n, "deliver " + n + " 0", "deliver " + n + " 1",
                                        "deliver " + n + " 0", "unregister " + n}));

    // A registration of the test's own hears the next change; the shell's,
    // undone, is not called in the same round.
    SettingCalls calls;
    win32::PowerSettingRegistration own;
    ASSERT_TRUE(own.Register(kAcDcPowerSource, &SettingCalls::Callback, &calls));
    UseSource("battery");
    ASSERT_TRUE(calls.Await(2));
    own.Unregister();  // after the round in progress
    const std::vector<std::string> lines = SourceLog();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [&](const std::string& line) { return line.rfind("deliver " + n + " ", 0) == 0; }),
        3)
        << "the shell's callback was called after the end";
}

// Before the owner's creation and after the end, neither the system's call
// nor the broadcast is told.
TEST_F(WindowShellSource, NothingIsToldBeforeTheCreationOrAfterTheEnd) {
    UseSource("mains");
    SourceOwner owner;
    win32::WindowShell shell(::GetModuleHandleA(nullptr));
    ASSERT_TRUE(shell.Create(Description(), owner, owner));
    const HWND window = WindowOf();
    const std::string n = FirstRegistration();
    ASSERT_TRUE(AwaitSourceLog("deliver " + n + " 0"));
    ::SendMessageA(window, WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0);
    DispatchWaiting();  // the registration's first word among them
    EXPECT_TRUE(owner.log.empty()) << "told before the creation";

    owner.duringCreation = [&] {
        ::SendMessageA(window, WM_ENDSESSION, TRUE, 0);  // the end, with the window still there
        UseSource("battery");
        EXPECT_TRUE(AwaitSourceLog("deliver " + n + " 1"));
        DispatchWaiting();
        ::SendMessageA(window, WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0);
        shell.Terminate();
    };
    EXPECT_EQ(shell.Run(), 0);
    EXPECT_EQ(owner.log, (std::vector<std::string>{"creation", "end", "creation returns"}));
}

}  // namespace
}  // namespace kvl::test
