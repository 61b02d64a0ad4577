// The Win32 window shell with an owner that writes down what it is told: the
// system's messages it turns into the owner's events, the stand-in power
// library's calls of the power source and of the scheme in force, the power
// setting broadcasts a window registered with user32 gets where powrprof
// cannot call back, the port of the scheme in force that the shell tells of
// the plan, and the tasks posted to it, which come from the loop in the
// order of the thread's queue. Last, the owner of user32's registration of a
// window, through functions of the test's own.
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
#include "platform/win32/Win32SystemPorts.h"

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

// `port` is told the system's word of the active plan.
win32::WindowDescription Description(win32::ActiveSchemePort* port = nullptr) {
    return {{"shell test", 200, 100, {}, nullptr, nullptr, nullptr},
            kClassName,
            {1, 2, 3},
            {kOwnersMessage},
            {},
            port};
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
    // The power source and the active plan the registrations are sent at
    // once come from the loop.
    EXPECT_EQ(owner.log, (std::vector<std::string>{"creation", "woke", "-", "woke", "creation returns",
                                                   "power source", "active scheme", "end"}));
}

// A control the owner hides takes the keyboard no longer: the focus in it
// (in a combo box, in its edit field) moves on, and an activation gives it
// neither the focus it had before nor the first place in the tab order.
TEST(WindowShell, AHiddenControlTakesNoFocus) {
    ComboBox first, second;
    win32::WindowDescription d = Description();
    d.rows = {{"first", ControlKind::ComboBox, 10, 10, 80, 21, nullptr, &first},
              {"second", ControlKind::ComboBox, 10, 40, 80, 21, nullptr, &second}};
    HookedOwner owner;
    win32::WindowShell shell(::GetModuleHandleA(nullptr));
    first.SetVisible(false);  // before its control is made, as the owner does at its creation
    ASSERT_TRUE(shell.Create(d, owner, owner));
    const HWND window = WindowOf();
    const HWND firstBox = ::FindWindowExA(window, nullptr, "ComboBox", nullptr);
    const HWND secondBox = ::FindWindowExA(window, firstBox, "ComboBox", nullptr);
    ASSERT_NE(secondBox, nullptr);
    EXPECT_FALSE(::GetWindowLongA(firstBox, GWL_STYLE) & WS_VISIBLE);
    const auto focusIn = [](HWND box) {
        const HWND focus = ::GetFocus();
        return focus != nullptr && (focus == box || ::IsChild(box, focus));
    };

    ::SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_TRUE(focusIn(secondBox)) << "the first shown control in the tab order";

    first.SetVisible(true);
    ::SetFocus(firstBox);
    ASSERT_TRUE(focusIn(firstBox));
    first.SetVisible(false);
    EXPECT_FALSE(focusIn(firstBox)) << "the focus stayed in the hidden box";

    first.SetVisible(true);
    ::SetFocus(firstBox);
    ::SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
    first.SetVisible(false);
    ::SetFocus(nullptr);
    ::SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_TRUE(focusIn(secondBox)) << "the focus went back into the hidden box";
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
    // The power source's and the active plan's first words were posted with
    // the window, before the tasks.
    EXPECT_EQ(owner.log,
              (std::vector<std::string>{"creation", "creation returns", "power source", "active scheme",
                                        "task 1", "hook", "task 2", "error in task 2", "task 3", "end"}));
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

// The shell's loop until it ends, which must come before a deadline of 10 s.
template <typename Shell>
void RunWithinADeadline(Shell& shell) {
    gDeadlinePassed = false;
    const UINT_PTR deadline = ::SetTimer(nullptr, 0, 10000, &DeadlinePassed);
    EXPECT_EQ(shell.Run(), 0);
    ::KillTimer(nullptr, deadline);
    EXPECT_FALSE(gDeadlinePassed) << "ended by the deadline";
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
    RunWithinADeadline(shell);
    EXPECT_EQ(owner.log,
              (std::vector<std::string>{"creation", "creation returns", "power source", "active scheme",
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

constexpr Guid kHighPerformance = {
    0x8c5e7fda, 0xe8bf, 0x4a96, {0x9a, 0x85, 0xa6, 0xe2, 0x3a, 0x8c, 0x63, 0x5c}};
constexpr Guid kSaver = {0xa1841308, 0x3541, 0x4fab, {0xbc, 0x81, 0xf7, 0x15, 0x56, 0xf2, 0x0b, 0x4a}};
constexpr Guid kBestEfficiency = {
    0x961cc777, 0x2547, 0x4f9d, {0x81, 0x74, 0x7d, 0x86, 0x18, 0x1b, 0x8a, 0x7a}};
constexpr ::GUID kActivePowerScheme = {
    0x31f9f286, 0x5084, 0x42fe, {0xb7, 0x20, 0x2b, 0x02, 0x64, 0x99, 0x37, 0x63}};

// The stand-in's active plan and effective mode, with the log of their
// registrations and calls.
class WindowShellScheme : public StandInTest {
protected:
    WindowShellScheme() : StandInTest("kvl-shell-scheme-") {}
    void SetUp() override {
        StandInTest::SetUp();
        LogScheme();
        ::SetEnvironmentVariableA("KVL_POWRPROF_MODES", "documented");
        ::SetEnvironmentVariableA("KVL_POWRPROF_MODE_LOG", ScratchFile("modes.log").c_str());
        UseSource("mains");
    }
    // The numbers of the registrations, in the order the log names them.
    std::vector<std::string> Registrations() const {
        std::vector<std::string> numbers;
        for (const std::string& line : SchemeLog())
            if (line.rfind("register ", 0) == 0) numbers.push_back(line.substr(9));
        return numbers;
    }
};

// Each call of either callback, the first ones at registration, another
// program's activation and a change of the user's mode, reaches the owner
// from the loop as a change of the scheme in force; at the end both
// registrations are undone, and no call follows.
TEST_F(WindowShellScheme, ThePlansAndTheModesCallsAreToldOnTheWindowsThreadUntilTheEnd) {
    SourceOwner owner;
    win32::WindowShell shell(::GetModuleHandleA(nullptr));
    ASSERT_TRUE(shell.Create(Description(), owner, owner));
    const std::vector<std::string> numbers = Registrations();
    ASSERT_EQ(numbers.size(), 2u) << "the shell registered for the plan and the mode";
    const std::string& plan = numbers[0];
    const std::string& mode = numbers[1];

    int told = 0;
    owner.onEvent = [&](ShellEvent event) {
        if (event != ShellEvent::ActiveSchemeChanged) return;
        switch (++told) {
            case 2:  // the plan's and the mode's first words
                ActivatedElsewhere(kHighPerformance);
                break;
            case 3: {
                win32::PowerModes modes;
                EXPECT_EQ(modes.SetMode(kBestEfficiency), 0u);
                break;
            }
            case 4:
                shell.Terminate();
                break;
            default:
                break;
        }
    };
    RunWithinADeadline(shell);
    EXPECT_EQ(owner.log,
              (std::vector<std::string>{"creation", "creation returns", "power source", "active scheme",
                                        "active scheme", "active scheme", "active scheme", "end"}));
    for (const DWORD thread : owner.threads) EXPECT_EQ(thread, ::GetCurrentThreadId());
    EXPECT_EQ(SchemeLog(),
              (std::vector<std::string>{
                  "register " + plan, "deliver " + plan + " {381b4222-f694-41f0-9685-ff5bb260df2e}",
                  "register " + mode, "deliver " + mode + " mode 2",
                  "deliver " + plan + " " + GuidText(kHighPerformance), "deliver " + mode + " mode 1",
                  "unregister " + plan, "unregister " + mode}));

    // A registration of the test's own hears the next activation; the
    // shell's, undone, is not called in the same round.
    SettingCalls calls;
    win32::PowerSettingRegistration own;
    ASSERT_TRUE(own.Register(kActivePowerScheme, &SettingCalls::Callback, &calls));
    ActivatedElsewhere(kSaver);
    ASSERT_TRUE(calls.Await(2));
    own.Unregister();
    const std::vector<std::string> lines = SchemeLog();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [&](const std::string& line) { return line.rfind("deliver " + plan + " ", 0) == 0; }),
        2)
        << "the shell's callback was called after the end";
}

// The plan the stand-in tells a registration at once reaches the port on
// the registering thread, before the owner's creation reads it: the
// creation's reading is known, and so are those of the words that follow
// from the loop.
TEST_F(WindowShellScheme, ThePlanToldAtRegistrationIsKnownToTheCreationsReading) {
    win32::PowerModes modes;
    win32::PowerSource source;
    win32::ActiveSchemePort port(modes, source);
    SourceOwner owner;
    win32::WindowShell shell(::GetModuleHandleA(nullptr));
    ASSERT_TRUE(shell.Create(Description(&port), owner, owner));
    std::vector<ActiveScheme> readings;
    owner.duringCreation = [&] { readings.push_back(port.Read()); };
    owner.onEvent = [&](ShellEvent event) {
        if (event != ShellEvent::ActiveSchemeChanged) return;
        readings.push_back(port.Read());
        shell.Terminate();
    };
    RunWithinADeadline(shell);
    // The creation's, then the plan's first word and the mode's, queued before the end.
    ASSERT_EQ(readings.size(), 3u);
    for (const ActiveScheme& reading : readings) {
        EXPECT_TRUE(reading.known);
        EXPECT_EQ(GuidText(reading.plan), "{381b4222-f694-41f0-9685-ff5bb260df2e}");  // Balanced
    }
}

// ---- the power settings as broadcasts -----------------------------------

// A system before Windows 8: the stand-in refuses every callback, so the
// shell registers its window, and nothing tells the port at registration.
class WindowShellBroadcast : public StandInTest {
protected:
    WindowShellBroadcast() : StandInTest("kvl-shell-broadcast-") {}
    void SetUp() override {
        StandInTest::SetUp();
        LogSource();
        LogScheme();
        ::SetEnvironmentVariableA("KVL_POWRPROF_CALLBACKS", "refused");
    }
};

constexpr ::GUID kOtherSetting = {
    0x245d8541, 0x3943, 0x4422, {0xb0, 0x25, 0x13, 0xa7, 0x84, 0xf6, 0x79, 0xb7}};

// Each setting the window hears is told as its event; the plan's marks the
// port told first, also before the owner's creation, when the owner is told
// nothing. What names no setting of the two is nothing.
TEST_F(WindowShellBroadcast, ASettingsBroadcastIsToldAsItsEventAndThePlansMarksThePort) {
    struct Case {
        const char* name;
        const ::GUID* setting;  // null: no POWERBROADCAST_SETTING
        bool beforeTheCreation;
        std::vector<std::string> want;
        bool portTold;
    } cases[] = {
        {"the power source",
         &kAcDcPowerSource,
         false,
         {"creation", "power source", "creation returns", "end"},
         false},
        {"the active plan",
         &kActivePowerScheme,
         false,
         {"creation", "active scheme", "creation returns", "end"},
         true},
        {"the active plan before the creation",
         &kActivePowerScheme,
         true,
         {"creation", "creation returns", "end"},
         true},
        {"another setting", &kOtherSetting, false, {"creation", "creation returns", "end"}, false},
        {"no setting", nullptr, false, {"creation", "creation returns", "end"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win32::PowerModes modes;
        win32::PowerSource source;
        win32::ActiveSchemePort port(modes, source);
        SourceOwner owner;
        win32::WindowShell shell(::GetModuleHandleA(nullptr));
        ASSERT_TRUE(shell.Create(Description(&port), owner, owner));
        const HWND window = WindowOf();
        // As the system sends it: the setting and its value, a GUID at most.
        struct {
            POWERBROADCAST_SETTING head;
            UCHAR rest[sizeof(::GUID) - 1];
        } broadcast{};
        if (c.setting != nullptr) {
            broadcast.head.PowerSetting = *c.setting;
            broadcast.head.DataLength = c.setting == &kAcDcPowerSource ? sizeof(DWORD) : sizeof(::GUID);
        }
        const LPARAM data = c.setting != nullptr ? reinterpret_cast<LPARAM>(&broadcast.head) : 0;
        auto send = [&] {
            EXPECT_FALSE(port.Read().known) << "told before the broadcast";
            EXPECT_EQ(::SendMessageA(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, data), TRUE);
        };
        if (c.beforeTheCreation) send();
        owner.duringCreation = [&] {
            if (!c.beforeTheCreation) send();
            shell.Terminate();
        };
        EXPECT_EQ(shell.Run(), 0);
        EXPECT_EQ(owner.log, c.want);
        EXPECT_EQ(port.Read().known, c.portTold);
    }
    EXPECT_EQ(SourceLog(), std::vector<std::string>{}) << "a callback of the power source was registered";
    EXPECT_EQ(SchemeLog(), std::vector<std::string>{}) << "a callback of the active plan was registered";
}

// user32's registration of a window, through functions of the test's own.
struct WindowSystem {
    bool refuses = false;
    struct Registration {
        HANDLE recipient;
        ::GUID setting;
        DWORD flags;
    };
    std::vector<Registration> registrations;
    std::vector<HPOWERNOTIFY> unregistrations;
};
WindowSystem gWindowSystem;

HPOWERNOTIFY WINAPI RegisterWindow(HANDLE recipient, LPCGUID setting, DWORD flags) {
    gWindowSystem.registrations.push_back({recipient, *setting, flags});
    if (gWindowSystem.refuses) return nullptr;
    return reinterpret_cast<HPOWERNOTIFY>(
        static_cast<ULONG_PTR>(0xbee0 + gWindowSystem.registrations.size()));
}

BOOL WINAPI UnregisterWindow(HPOWERNOTIFY handle) {
    gWindowSystem.unregistrations.push_back(handle);
    return TRUE;
}

HPOWERNOTIFY NotifyHandle(ULONG_PTR n) {
    return reinterpret_cast<HPOWERNOTIFY>(static_cast<ULONG_PTR>(0xbee0 + n));
}

// The window itself with DEVICE_NOTIFY_WINDOW_HANDLE, each registration
// undone once: by the next, by Unregister, never again when it goes; and
// nothing to undo where the system refused or lacks a function.
TEST(WindowPowerSettingRegistration, RegistersTheWindowAndUndoesEachRegistrationOnce) {
    struct Case {
        const char* name;
        bool refuses, subscribeMissing, unsubscribeMissing;
        std::size_t wantRegistrations;
        std::vector<HPOWERNOTIFY> wantUnregistrations;
    } cases[] = {
        {"registered", false, false, false, 2, {NotifyHandle(1), NotifyHandle(2)}},
        {"refused", true, false, false, 2, {}},
        {"without the registration", false, true, false, 0, {}},
        {"without the unregistration", false, false, true, 0, {}},
    };
    const HWND window = ::CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gWindowSystem = WindowSystem{c.refuses, {}, {}};
        const auto subscribe = c.subscribeMissing ? nullptr : &RegisterWindow;
        const auto unsubscribe = c.unsubscribeMissing ? nullptr : &UnregisterWindow;
        {
            win32::WindowPowerSettingRegistration registration;
            const bool registered = !c.refuses && !c.subscribeMissing && !c.unsubscribeMissing;
            EXPECT_EQ(registration.Register(kAcDcPowerSource, window, subscribe, unsubscribe), registered);
            EXPECT_EQ(static_cast<bool>(registration), registered);
            EXPECT_EQ(registration.Register(kActivePowerScheme, window, subscribe, unsubscribe), registered);
            registration.Unregister();
            EXPECT_FALSE(registration);
        }
        ASSERT_EQ(gWindowSystem.registrations.size(), c.wantRegistrations);
        const ::GUID* settings[] = {&kAcDcPowerSource, &kActivePowerScheme};
        for (std::size_t i = 0; i < gWindowSystem.registrations.size(); ++i) {
            const WindowSystem::Registration& r = gWindowSystem.registrations[i];
            EXPECT_EQ(r.recipient, window);
            EXPECT_TRUE(::IsEqualGUID(r.setting, *settings[i])) << "registration " << i;
            EXPECT_EQ(r.flags, 0u) << "DEVICE_NOTIFY_WINDOW_HANDLE";
        }
        EXPECT_EQ(gWindowSystem.unregistrations, c.wantUnregistrations);
    }
    ::DestroyWindow(window);
}

}  // namespace
}  // namespace kvl::test
