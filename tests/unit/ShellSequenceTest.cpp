// The one order of a window's life, on a shell whose native steps write down
// that they ran, in the log of an owner that writes down what it is asked.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "RecordingOwner.h"
#include "controls/ShellSequence.h"

namespace kvl::test {
namespace {

using Log = std::vector<std::string>;

class RecordingSteps final : public IShellSteps {
public:
    explicit RecordingSteps(Log& log) : log_(log) {}
    bool HasWindow() const noexcept override { return window; }
    void AddTrayIcon() override { log_.push_back("tray added"); }
    void StartTimer() override { log_.push_back("timer started"); }
    void Show() override { log_.push_back("shown"); }
    int RunLoop() override {
        log_.push_back("loop");
        if (duringLoop) duringLoop();
        log_.push_back("loop ends");
        return 7;
    }
    void StopTimer() noexcept override { log_.push_back("timer stopped"); }
    void RemoveTrayIcon() noexcept override { log_.push_back("tray removed"); }

    bool window = true;
    std::function<void()> duringLoop;

private:
    Log& log_;
};

// A sequence over the two, its owner attached, writing to one log.
struct Rig {
    Rig() { sequence.Attach(&client); }
    RecordingOwner client;
    Log& log = client.log;
    RecordingSteps steps{log};
    ShellSequence sequence{steps};
};

// Each life, and the teardown's end after it (which the shell calls once
// Run returns), end the same way: once.
TEST(ShellSequence, RunsTheStepsInOneOrderAndEndsOnce) {
    const Log life = {"tray added", "creation",  "creation returns", "timer started", "shown",
                      "loop",       "loop ends", "timer stopped",    "end",           "tray removed"};
    // The timer still starts after the creation; the end still comes.
    const Log afterAnError = {"tray added", "creation",    "error in creation", "timer started",
                              "shown",      "loop",        "loop ends",         "timer stopped",
                              "end",        "tray removed"};
    // The system may end the process after it: the end runs there, and not
    // again when the loop ends.
    const Log endedInTheLoop = {"tray added",   "creation", "creation returns", "timer started",
                                "shown",        "loop",     "timer stopped",    "end",
                                "tray removed", "loop ends"};
    const Log nothing;
    struct Case {
        const char* name;
        bool window, creationFails, sessionEndsInTheLoop;
        int result;
        const Log& want;
    } cases[] = {
        {"a whole life", true, false, false, 7, life},
        {"a creation that raised an error", true, true, false, 7, afterAnError},
        {"the session's end during the loop", true, false, true, 7, endedInTheLoop},
        {"no window", false, false, false, 1, nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.steps.window = c.window;
        r.client.creationFails = c.creationFails;
        if (c.sessionEndsInTheLoop) r.steps.duringLoop = [&r] { r.sequence.End(); };

        EXPECT_EQ(r.sequence.Run(), c.result);
        r.sequence.End();
        EXPECT_EQ(r.log, c.want);
        EXPECT_FALSE(r.sequence.Running());
    }
}

// A shell whose window could not be built tears down, and so ends, before
// anything started: the owner, whose creation never ran, is not ended.
TEST(ShellSequence, AnEndBeforeTheStartDoesNothing) {
    Rig r;
    r.sequence.End();
    EXPECT_TRUE(r.log.empty());
    EXPECT_FALSE(r.sequence.Running());
}

// What the owner is told, and what the shell makes of its answer: only a
// close the owner declines goes on to the system's own handling.
TEST(ShellSequence, TellsTheOwnerAndCountsARaisedErrorAsTaken) {
    struct Case {
        const char* name;
        bool attached, takes, handlerFails, taken;
        Log want;
    } cases[] = {
        {"taken", true, true, false, true, {"close"}},
        {"declined", true, false, false, false, {"close"}},
        {"raised an error, having begun", true, false, true, true, {"close", "error in handler"}},
        {"no owner", false, false, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        if (!c.attached) r.sequence.Attach(nullptr);
        r.client.takes = c.takes;
        r.client.handlerFails = c.handlerFails;
        EXPECT_EQ(r.sequence.Tell(ShellEvent::CloseRequested), c.taken);
        EXPECT_EQ(r.log, c.want);
    }
}

// Events such as a wake reach the owner only from its creation (a box it
// shows runs a loop) to its end.
TEST(ShellSequence, RunsFromTheCreationToTheEnd) {
    Rig r;
    std::vector<bool> running;
    running.push_back(r.sequence.Running());
    r.client.duringCreation = [&] { running.push_back(r.sequence.Running()); };
    r.steps.duringLoop = [&] {
        running.push_back(r.sequence.Running());
        r.sequence.End();
        running.push_back(r.sequence.Running());
    };
    r.sequence.Run();
    EXPECT_EQ(running, (std::vector<bool>{false, true, true, false}));
}

}  // namespace
}  // namespace kvl::test
