// The programs port's window in front on a real X server (Xvfb, started by
// with-display.sh). The test plays the window manager: it makes windows of
// its own, gives them the properties a client sets, and names one of them in
// the root window's _NET_ACTIVE_WINDOW, as a manager does when it activates
// a window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <unistd.h>
#include <xcb/xcb.h>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "platform/linux/ProgramWatchPort.h"

namespace kvl::test {
namespace {

using linux_port::ProgramWatchPort;

// Spins the loop until `done`, for 5 s at most.
bool LoopUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

std::string Display() {
    const char* display = std::getenv("DISPLAY");
    return display ? display : "";
}

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// The window manager's side: a connection, its windows and the root's
// properties.
class Manager {
public:
    Manager() {
        c_ = xcb_connect(nullptr, nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        active_ = Atom("_NET_ACTIVE_WINDOW");
        pid_ = Atom("_NET_WM_PID");
    }
    ~Manager() { xcb_disconnect(c_); }
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    bool Connected() { return xcb_connection_has_error(c_) == 0; }
    // A window with these properties; pid 0 and an empty host leave them out.
    xcb_window_t Window(std::uint32_t pid, const std::string& host) {
        const xcb_window_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        if (pid != 0) xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, pid_, XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (!host.empty())
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(host.size()), host.data());
        xcb_map_window(c_, w);
        Sync();
        return w;
    }
    void Activate(xcb_window_t w) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, active_, XCB_ATOM_WINDOW, 32, 1, &w);
        Sync();
    }
    // Whether some client selects the root window's property changes.
    bool RootWatched() {
        xcb_get_window_attributes_reply_t* reply =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, root_), nullptr);
        const bool watched = reply && (reply->all_event_masks & XCB_EVENT_MASK_PROPERTY_CHANGE) != 0;
        std::free(reply);
        return watched;
    }
    // Once it answers, the server has done all asked before.
    void Sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

private:
    xcb_atom_t Atom(std::string_view name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    xcb_connection_t* c_;
    xcb_window_t root_;
    xcb_atom_t active_, pid_;
};

class FrontWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Display().empty()) << "run under with-display.sh";
        ASSERT_TRUE(manager_.Connected());
    }
    Manager manager_;
};

// The follower holds the root's selection from its first call to its stop,
// and no longer: nothing before, nothing after.
TEST_F(FrontWindow, SelectsTheRootsChangesOnlyWhileItFollows) {
    ProgramWatchPort port(Display());
    ASSERT_TRUE(port.FrontKnown());
    EXPECT_FALSE(manager_.RootWatched()) << "selected before the first call";
    port.FollowFront([] {});
    EXPECT_TRUE(LoopUntil([&] { return manager_.RootWatched(); })) << "not selected while it follows";
    port.FollowFront({});
    EXPECT_TRUE(LoopUntil([&] { return !manager_.RootWatched(); })) << "still selected after the stop";
}

// Each activation is told, and the window in front names its program where
// the window names a process of this machine.
TEST_F(FrontWindow, TellsEachActivationAndNamesTheProgramInFront) {
    const auto self = static_cast<std::uint32_t>(::getpid());
    struct Row {
        const char* label;
        std::uint32_t pid;
        std::string host;
        const char* name;
    };
    const Row rows[] = {
        {"a_window_of_this_test", self, HostName(), "linux_front_tests"},
        {"a_window_that_names_no_machine", self, "", "linux_front_tests"},
        {"a_window_without_a_process_id", 0, HostName(), ""},
        {"a_window_of_another_machine", self, "elsewhere.example", ""},
    };
    ProgramWatchPort port(Display());
    int told = 0;
    port.FollowFront([&told] { ++told; });
    ASSERT_TRUE(LoopUntil([&] { return manager_.RootWatched(); }));
    for (const Row& row : rows) {
        const int before = told;
        manager_.Activate(manager_.Window(row.pid, row.host));
        EXPECT_TRUE(LoopUntil([&] { return told > before; })) << row.label << ": the activation was not told";
        EXPECT_EQ(port.Front().name, row.name) << row.label;
    }
    manager_.Activate(XCB_WINDOW_NONE);
    EXPECT_TRUE(LoopUntil([&] { return told > 4; })) << "no window in front was not told";
    EXPECT_EQ(port.Front().name, "");
    const IProgramWatchPort::Image self_image = port.ImageOf(self);
    manager_.Activate(manager_.Window(self, HostName()));
    EXPECT_TRUE(LoopUntil([&] { return told > 5; }));
    const IProgramWatchPort::Image front = port.Front();
    EXPECT_EQ(front.path, self_image.path);
    EXPECT_NE(front.path, "");
    port.FollowFront({});
}

// An activation whose event comes in with the answers to the owner's
// question about the window before is told all the same, from the loop.
TEST_F(FrontWindow, TellsAnActivationThatArrivedWithAnAnswer) {
    const xcb_window_t first = manager_.Window(static_cast<std::uint32_t>(::getpid()), HostName());
    const xcb_window_t second = manager_.Window(0, "");
    ProgramWatchPort port(Display());
    int told = 0;
    std::string firstName;
    port.FollowFront([&] {
        if (++told != 1) return;
        manager_.Activate(second);  // the server has sent its event before it answers the port's question
        firstName = port.Front().name;
    });
    ASSERT_TRUE(LoopUntil([&] { return manager_.RootWatched(); }));
    manager_.Activate(first);
    EXPECT_TRUE(LoopUntil([&] { return told == 2; })) << "the second activation was not told";
    EXPECT_EQ(port.Front().name, "");
    port.FollowFront({});
}

// The owner may stop following from within the call that tells a change.
TEST_F(FrontWindow, StopsFromWithinTheCallThatTells) {
    ProgramWatchPort port(Display());
    int told = 0;
    port.FollowFront([&] {
        ++told;
        port.FollowFront({});
    });
    ASSERT_TRUE(LoopUntil([&] { return manager_.RootWatched(); }));
    manager_.Activate(manager_.Window(0, ""));
    EXPECT_TRUE(LoopUntil([&] { return told == 1; }));
    EXPECT_TRUE(LoopUntil([&] { return !manager_.RootWatched(); }));
    EXPECT_EQ(port.Front().name, "");
}

// A display that cannot be opened follows nothing and names nothing.
TEST(FrontWindowElsewhere, ADisplayThatCannotBeOpenedFollowsNothing) {
    ProgramWatchPort port(":4093");
    EXPECT_TRUE(port.FrontKnown());
    port.FollowFront([] {});
    EXPECT_EQ(port.Front().name, "");
    port.FollowFront({});
}

}  // namespace
}  // namespace kvl::test

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Xvfb starts over when its last client leaves, and refuses connections
    // meanwhile: one stays for the whole run.
    xcb_connection_t* stay = xcb_connect(nullptr, nullptr);
    const int result = RUN_ALL_TESTS();
    xcb_disconnect(stay);
    return result;
}
