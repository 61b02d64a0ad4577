// The programs on Linux: the processes are the numeric entries of /proc,
// each named by the file its "exe" link points to; the window in front is
// the one the window manager names in the root window's _NET_ACTIVE_WINDOW
// (X11 only: a Wayland session tells no client which window is in front),
// and its program is the process its _NET_WM_PID names.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/SystemPorts.h"

namespace kvl::linux_port {

// The executable file of the process `id` under `procRoot` (/proc).
// Its "exe" link gives the path and the name after the last '/'; a file
// replaced or removed since it started still names it (the kernel adds
// " (deleted)", which is taken off). Where the link is refused (another
// user's process) the name comes from "comm" if it is shorter than the 15
// bytes the kernel cuts it to, or else from the first argument's file name
// where that begins with all 15; the path then is that argument when it is
// absolute and ends in the name. A process that ended, a kernel thread and
// a zombie have no link: an empty name.
IProgramWatchPort::Image ImageUnder(const std::string& procRoot, std::uint32_t id);

class ProgramWatchPort final : public IProgramWatchPort {
public:
    // `display` is the X display to follow the window in front on, empty
    // where the session is no X11 one: then no window in front is known.
    // Nothing is opened before the first FollowFront.
    explicit ProgramWatchPort(std::string display, std::string procRoot = "/proc");
    ~ProgramWatchPort() override;

    bool FrontKnown() override { return !display_.empty(); }
    // Selects the root window's property changes on a connection of its own,
    // which the Qt loop watches: `changed` is called once for the events of
    // one reading that change _NET_ACTIVE_WINDOW. An empty function closes
    // the connection. A display that cannot be opened follows nothing.
    void FollowFront(std::function<void()> changed) override;
    // Empty while nothing is followed.
    Image Front() override;
    bool Processes(std::vector<std::uint32_t>& ids) override;
    Image ImageOf(std::uint32_t id) override { return ImageUnder(procRoot_, id); }

private:
    class Connection;

    std::string display_;
    std::string procRoot_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace kvl::linux_port
