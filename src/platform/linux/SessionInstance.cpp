#include "platform/linux/SessionInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kvl::linux_port {
namespace {

constexpr std::size_t kMaxRequest = 16;

// A folder that only this user can enter.
bool PrivateFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 077) == 0;
}

bool Address(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

SessionInstance::SessionInstance(std::string folder)
    : folder_(folder.empty() ? RuntimeFolder() : std::move(folder)) {}

SessionInstance::~SessionInstance() {
    if (listen_ >= 0) {
        ::close(listen_);
        ::unlink(SocketPath().c_str());
    }
    if (lock_ >= 0) ::close(lock_);
}

std::string SessionInstance::RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return PrivateFolder(runtime) ? runtime : std::string();
    const std::string own = "/tmp/KVLPowerCtrl-" + std::to_string(::getuid());
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return PrivateFolder(own) ? own : std::string();
}

SessionInstance::Role SessionInstance::Claim() {
    if (folder_.empty()) return Role::Failed;
    const std::string path = folder_ + "/KVLPowerCtrl.lock";
    lock_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_ < 0) return Role::Failed;
    if (::flock(lock_, LOCK_EX | LOCK_NB) == 0) return Role::First;
    const bool held = errno == EWOULDBLOCK;
    ::close(lock_);
    lock_ = -1;
    return held ? Role::Other : Role::Failed;
}

bool SessionInstance::Send(const std::string& request) {
    sockaddr_un address;
    if (request.size() >= kMaxRequest || !Address(SocketPath(), address)) return false;
    const std::string line = request + "\n";
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const bool sent = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
            ::close(fd);
            return sent;
        }
        ::close(fd);
        ::usleep(50'000);  // the first copy may not listen yet
    }
    return false;
}

int SessionInstance::Listen() {
    sockaddr_un address;
    if (lock_ < 0 || !Address(SocketPath(), address)) return -1;
    ::unlink(address.sun_path);  // left by a copy that ended without cleaning up; the lock is ours
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_ < 0) return -1;
    const mode_t old = ::umask(077);
    const bool bound = ::bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(old);
    if (!bound || ::listen(listen_, 4) != 0) {
        ::close(listen_);
        listen_ = -1;
    }
    return listen_;
}

std::string SessionInstance::Accept(const std::function<std::string(const std::string&)>& answer) {
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return {};
    std::string request;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid()) {
        char buffer[kMaxRequest];
        std::size_t got = 0;
        pollfd wait{fd, POLLIN, 0};
        // A short wait: the sender writes its line at once.
        while (got < sizeof buffer && ::poll(&wait, 1, 200) == 1) {
            const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
            if (std::memchr(buffer, '\n', got) != nullptr) break;
        }
        const void* end = std::memchr(buffer, '\n', got);
        if (end != nullptr)
            request.assign(buffer, static_cast<std::size_t>(static_cast<const char*>(end) - buffer));
        const std::string reply = answer && !request.empty() ? answer(request) : std::string();
        // An asker that went away is no error: the answer is only for it.
        if (!reply.empty()) ::send(fd, (reply + "\n").data(), reply.size() + 1, MSG_NOSIGNAL);
    }
    ::close(fd);
    return request;
}

}  // namespace kvl::linux_port
