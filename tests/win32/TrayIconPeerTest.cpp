// The tray icon's native half against a notification area that refuses the
// add a number of times first, as the shell does at logon when a program
// started from the Run key reaches it before it is ready: the add is tried
// again on the retry timer, with a growing delay up to a cap, until the shell
// takes it, and the icon it finally adds is the one the program last set.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/Components.h"
#include "controls/win32/TrayIconPeer.h"

namespace kvl::test {
namespace {

using win32::kTrayRetryTimerId;

constexpr UINT kAllFields = NIF_MESSAGE | NIF_ICON | NIF_TIP;

// The shell as the peer sees it: an icon that is shown or not, adds it
// refuses while it is not ready (the fallback modify too, as there is no
// icon to modify), and the one retry timer of the window.
class FakeNotificationArea final : public win32::INotificationArea {
public:
    struct Call {
        DWORD message;
        UINT flags;
        std::string tip;
        HICON icon;
        HWND window;
        UINT id, callback;
        bool accepted;
    };

    bool Notify(DWORD message, NOTIFYICONDATAA& data) noexcept override {
        bool accepted = false;
        switch (message) {
            case NIM_ADD:
                if (refusals > 0) {
                    --refusals;
                    notReady = true;
                } else {
                    notReady = false;
                    accepted = !shown;
                    shown = true;
                }
                break;
            case NIM_MODIFY:
                accepted = shown && !notReady;
                break;
            case NIM_DELETE:
                accepted = shown;
                shown = false;
                break;
            default:
                break;
        }
        calls.push_back(Call{message, data.uFlags, data.szTip, data.hIcon, data.hWnd, data.uID,
                             data.uCallbackMessage, accepted});
        return accepted;
    }
    void SetTimer(UINT_PTR id, UINT delayMs) noexcept override {
        if (id != kTrayRetryTimerId) foreignTimers.push_back(id);
        timer = delayMs;
        delays.push_back(delayMs);
    }
    void KillTimer(UINT_PTR id) noexcept override {
        if (id != kTrayRetryTimerId) foreignTimers.push_back(id);
        timer.reset();
    }

    // The calls of one kind.
    std::vector<Call> Sent(DWORD message) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.message == message) out.push_back(c);
        return out;
    }

    int refusals = 0;  // adds still to refuse
    bool shown = false;
    bool notReady = false;  // the last add was refused
    std::optional<UINT> timer;
    std::vector<UINT> delays;  // of every setting of the timer, in order
    std::vector<UINT_PTR> foreignTimers;
    std::vector<Call> calls;
};

class PassingGuard final : public IEventGuard {
public:
    bool Call(const std::function<void()>& handler) noexcept override {
        handler();
        return true;
    }
};

// What the peer needs around it: three distinct pictures, a window handle it
// only passes on, the component, and the fake shell.
class TrayRig {
public:
    TrayRig() {
        for (win32::UniqueIcon& icon : pictures)
            icon.reset(::CopyIcon(::LoadIconA(nullptr, IDI_APPLICATION)));
    }
    void Make() {
        peer = std::make_unique<win32::TrayIconPeer>(tray, window, pictures, area, guard, nullptr);
    }
    HICON Picture(TrayIconKind kind) const { return pictures[static_cast<int>(kind)].get(); }
    // The retry timer's tick, as the window hands it on; false when no retry was pending.
    bool Fire() {
        if (!area.timer) return false;
        peer->HandleMessage(WM_TIMER, kTrayRetryTimerId, 0);
        return true;
    }

    win32::UniqueIcon pictures[3];
    HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));
    TrayIcon tray{"Korvalune Power Control"};
    FakeNotificationArea area;
    PassingGuard guard;
    std::unique_ptr<win32::TrayIconPeer> peer;
};

// The delay before the n-th retry (from 0): 1 s, doubling, at most 30 s.
UINT ExpectedDelay(std::size_t n) {
    static const UINT kSchedule[] = {1000, 2000, 4000, 8000, 16000, 30000};
    return n < std::size(kSchedule) ? kSchedule[n] : 30000;
}

struct RetryCase {
    const char* label;
    int refusals;      // adds the shell refuses before it takes one
    bool announced;    // the shell takes the add after "TaskbarCreated" instead of on a retry
    bool endsRefused;  // the program ends while the shell still refuses
};

TEST(TrayIconRetry, TheIconAppearsAsLastSetOnceTheShellTakesIt) {
    const RetryCase cases[] = {
        {"taken_at_once", 0, false, false},
        {"refused_once", 1, false, false},
        {"refused_three_times", 3, false, false},
        {"refused_past_the_cap", 12, false, false},
        {"announced_while_a_retry_waits", 3, true, false},
        {"ends_while_refused", 8, false, true},
    };
    const UINT taskbarCreated = ::RegisterWindowMessageA("TaskbarCreated");
    ASSERT_NE(taskbarCreated, 0u);
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(c.label);
        TrayRig rig;
        rig.area.refusals = c.endsRefused ? 1000 : c.refusals;
        rig.Make();
        rig.peer->Add();

        // The program goes on: a tooltip each tick, a picture at each switch.
        const TrayIconKind kinds[] = {TrayIconKind::Low, TrayIconKind::High};
        std::string lastHint = rig.tray.Hint();
        HICON lastIcon = rig.Picture(TrayIconKind::Application);
        for (int step = 0; step < c.refusals; ++step) {
            ASSERT_TRUE(rig.area.timer.has_value()) << "a refused add leaves a retry pending, step " << step;
            lastHint = "CPU: " + std::to_string(10 + step) + "%";
            rig.tray.SetHint(lastHint);
            rig.tray.SetIcon(kinds[step % 2]);
            lastIcon = rig.Picture(kinds[step % 2]);
            if (c.announced && step == c.refusals - 1)
                rig.peer->HandleMessage(taskbarCreated, 0, 0);
            else
                rig.Fire();
        }

        const auto adds = rig.area.Sent(NIM_ADD);
        ASSERT_EQ(adds.size(), static_cast<std::size_t>(c.refusals + 1));
        // Before the shell takes the add, only adds and the modify that
        // follows each refused one: no change is sent to an icon that is not there.
        for (const auto& call : rig.area.calls) {
            if (call.accepted) break;
            EXPECT_TRUE(call.message == NIM_ADD || call.message == NIM_MODIFY) << call.message;
            EXPECT_EQ(call.flags, kAllFields) << "message " << call.message << " with flags " << call.flags;
        }

        // Each retry waits longer than the one before, up to the cap; one
        // that "TaskbarCreated" overtook is not waited for.
        const std::size_t timed = static_cast<std::size_t>(c.refusals + (c.endsRefused ? 1 : 0));
        ASSERT_EQ(rig.area.delays.size(), timed);
        for (std::size_t n = 0; n < timed; ++n) {
            EXPECT_EQ(rig.area.delays[n], ExpectedDelay(n)) << "retry " << n;
            EXPECT_LE(rig.area.delays[n], win32::kTrayRetryMaxMs);
            if (n > 0) {
                EXPECT_GE(rig.area.delays[n], rig.area.delays[n - 1]);
            }
        }
        EXPECT_TRUE(rig.area.foreignTimers.empty()) << "only the retry timer is set or killed";

        if (c.endsRefused) {
            EXPECT_FALSE(rig.peer->Added());
            rig.peer.reset();
            EXPECT_TRUE(rig.area.Sent(NIM_DELETE).empty()) << "no icon was added, none is removed";
            EXPECT_FALSE(rig.area.timer.has_value()) << "the retry timer goes with the peer";
            continue;
        }

        const auto& taken = adds.back();
        ASSERT_TRUE(taken.accepted);
        EXPECT_EQ(taken.flags, kAllFields);
        EXPECT_EQ(taken.tip, lastHint);
        EXPECT_EQ(taken.icon, lastIcon);
        EXPECT_EQ(taken.window, rig.window);
        EXPECT_EQ(taken.id, win32::kTrayIconId);
        EXPECT_EQ(taken.callback, win32::kTrayCallbackMessage);
        EXPECT_TRUE(rig.peer->Added());
        EXPECT_FALSE(rig.area.timer.has_value()) << "no retry is left once the icon is there";

        // A tick that was queued before the retry stopped adds nothing.
        const std::size_t before = rig.area.calls.size();
        rig.peer->HandleMessage(WM_TIMER, kTrayRetryTimerId, 0);
        EXPECT_EQ(rig.area.calls.size(), before);

        // From now on a change goes to the icon as it happens.
        rig.tray.SetHint("CPU: 99%");
        ASSERT_EQ(rig.area.calls.size(), before + 1);
        EXPECT_EQ(rig.area.calls.back().message, static_cast<DWORD>(NIM_MODIFY));
        EXPECT_EQ(rig.area.calls.back().flags, static_cast<UINT>(NIF_TIP));
        EXPECT_EQ(rig.area.calls.back().tip, "CPU: 99%");

        rig.peer.reset();
        ASSERT_EQ(rig.area.Sent(NIM_DELETE).size(), 1u);
        EXPECT_TRUE(rig.area.Sent(NIM_DELETE).front().accepted);
        EXPECT_FALSE(rig.area.shown);
    }
}

// "TaskbarCreated" also comes from a shell that still shows the icon (a DPI
// change), and from a new shell after a restart, which may not be ready yet.
TEST(TrayIconRetry, ANewShellThatRefusesTheIconGetsRetriesAnewAndAnOldOneItsUpdate) {
    const UINT taskbarCreated = ::RegisterWindowMessageA("TaskbarCreated");
    TrayRig rig;
    rig.Make();
    rig.peer->Add();
    ASSERT_TRUE(rig.peer->Added());
    rig.tray.SetHint("CPU: 5%");  // a change of one field between the adds

    rig.peer->HandleMessage(taskbarCreated, 0, 0);
    EXPECT_TRUE(rig.peer->Added()) << "the icon still there takes the refused add as an update";
    EXPECT_FALSE(rig.area.timer.has_value());
    ASSERT_GE(rig.area.calls.size(), 2u);
    EXPECT_EQ(rig.area.calls.back().message, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_TRUE(rig.area.calls.back().accepted);

    // The shell restarts and refuses the add three times.
    rig.area.shown = false;
    rig.area.refusals = 3;
    rig.peer->HandleMessage(taskbarCreated, 0, 0);
    EXPECT_FALSE(rig.peer->Added());
    rig.tray.SetIcon(TrayIconKind::High);
    EXPECT_EQ(rig.area.calls.back().message, static_cast<DWORD>(NIM_MODIFY)) << "nothing sent for the change";
    EXPECT_EQ(rig.area.calls.back().flags, kAllFields);
    ASSERT_TRUE(rig.Fire());
    ASSERT_TRUE(rig.Fire());
    ASSERT_TRUE(rig.Fire());
    EXPECT_TRUE(rig.peer->Added());
    EXPECT_EQ(rig.area.delays, (std::vector<UINT>{1000, 2000, 4000}));
    const auto taken = rig.area.Sent(NIM_ADD).back();
    EXPECT_EQ(taken.flags, kAllFields);
    EXPECT_EQ(taken.tip, "CPU: 5%");
    EXPECT_EQ(taken.icon, rig.Picture(TrayIconKind::High));

    rig.peer.reset();
    EXPECT_EQ(rig.area.Sent(NIM_DELETE).size(), 1u);
}

}  // namespace
}  // namespace kvl::test
