// The Win32 window shell with an owner that writes down what it is told: the
// system's messages it turns into the owner's events, and the tasks posted
// to it, which come from the loop in the order of the thread's queue.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "RecordingOwner.h"
#include "controls/win32/WindowShell.h"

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
    EXPECT_EQ(owner.log,
              (std::vector<std::string>{"creation", "woke", "-", "woke", "creation returns", "end"}));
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
    EXPECT_EQ(owner.log, (std::vector<std::string>{"creation", "creation returns", "task 1", "hook", "task 2",
                                                   "error in task 2", "task 3", "end"}));
}

}  // namespace
}  // namespace kvl::test
