// One copy of the program per user session. The first copy holds a lock in
// the user's runtime folder and listens on a socket beside it; a later copy
// finds the lock taken and sends the first one its request ("show" or
// "quit") over the socket. Requests from processes of other users are
// refused, whatever the folder's permissions let through. A request may be
// answered with a line on the same connection ("status" is, for whoever
// watches the running copy from outside, such as the end-to-end tests).
#pragma once

#include <functional>
#include <string>

namespace kvl::linux_port {

class SessionInstance {
public:
    enum class Role { First, Other, Failed };

    // In `folder`; RuntimeFolder() when empty.
    explicit SessionInstance(std::string folder = {});
    ~SessionInstance();
    SessionInstance(const SessionInstance&) = delete;
    SessionInstance& operator=(const SessionInstance&) = delete;

    // $XDG_RUNTIME_DIR, or a folder of this user's own under /tmp when unset;
    // empty when neither is safe to use (not a folder, not the user's own, or
    // open to others).
    static std::string RuntimeFolder();

    // Takes the lock, or finds it held by a running copy.
    Role Claim();
    // Whether this copy holds the lock (Claim said First): until it ends,
    // every later copy of the session finds it taken and ends at once.
    bool HoldsLock() const noexcept { return lock_ >= 0; }
    // A later copy: delivers one request to the first; false when none
    // listens (it may still be starting: tried for about a second).
    bool Send(const std::string& request);
    // The first copy: the socket requests arrive on; -1 on failure.
    int Listen();
    // A request from the connection waiting on the socket; empty when it
    // came from another user or was not a request. What `answer` gives for
    // the request goes back on the connection as a line, unless empty.
    std::string Accept(const std::function<std::string(const std::string&)>& answer = {});

    std::string SocketPath() const { return folder_ + "/KVLPowerCtrl.socket"; }

private:
    std::string folder_;
    int lock_ = -1;
    int listen_ = -1;
};

}  // namespace kvl::linux_port
