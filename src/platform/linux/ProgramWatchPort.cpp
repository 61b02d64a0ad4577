#include "platform/linux/ProgramWatchPort.h"

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace kvl::linux_port {
namespace {

// The kernel keeps a task's name in 16 bytes with its NUL.
constexpr std::size_t kCommBytes = 15;
constexpr std::string_view kDeleted = " (deleted)";

// At most `limit` bytes from the file's start; empty when it cannot be read.
std::string ReadStart(const std::string& path, std::size_t limit) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    text.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, text.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    return text;
}

std::string FileName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The naming of a process whose "exe" link may not be read: its task name
// where it is whole, else the first argument's file name where that agrees.
IProgramWatchPort::Image NameWithoutLink(const std::string& dir) {
    std::string comm = ReadStart(dir + "/comm", kCommBytes + 2);
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm.empty() || comm.size() > kCommBytes) return {};
    std::string argument = ReadStart(dir + "/cmdline", PATH_MAX);
    if (const std::size_t end = argument.find('\0'); end != std::string::npos) argument.resize(end);
    const std::string argumentName = FileName(argument);
    IProgramWatchPort::Image image;
    if (comm.size() < kCommBytes)
        image.name = comm;
    else if (argumentName.size() >= kCommBytes && argumentName.compare(0, kCommBytes, comm) == 0)
        image.name = argumentName;
    else
        return {};
    if (!argument.empty() && argument.front() == '/' && argumentName == image.name) image.path = argument;
    return image;
}

}  // namespace

IProgramWatchPort::Image ImageUnder(const std::string& procRoot, std::uint32_t id) {
    const std::string dir = procRoot + "/" + std::to_string(id);
    char link[PATH_MAX + 1];
    const ssize_t n = ::readlink((dir + "/exe").c_str(), link, sizeof link);
    if (n < 0) {
        // No link: the process ended, or never ran a file of its own.
        if (errno == ENOENT || errno == ESRCH) return {};
        return NameWithoutLink(dir);  // refused
    }
    if (static_cast<std::size_t>(n) >= sizeof link) return {};  // cut: no name to trust
    std::string_view path(link, static_cast<std::size_t>(n));
    if (path.size() > kDeleted.size() && path.substr(path.size() - kDeleted.size()) == kDeleted)
        path.remove_suffix(kDeleted.size());
    return {std::string(path), FileName(path)};
}

// One connection to the X server of its own, whose root window's property
// changes it selects; its events are read in the Qt loop as they come.
class ProgramWatchPort::Connection {
public:
    Connection(const std::string& display, std::function<void()> changed) : changed_(std::move(changed)) {
        int screen = 0;
        c_ = xcb_connect(display.c_str(), &screen);
        if (xcb_connection_has_error(c_)) return;
        xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (; roots.rem > 0 && screen > 0; --screen) xcb_screen_next(&roots);
        if (roots.rem == 0) return;
        root_ = roots.data->root;
        const xcb_intern_atom_cookie_t active = Intern("_NET_ACTIVE_WINDOW");
        const xcb_intern_atom_cookie_t pid = Intern("_NET_WM_PID");
        activeAtom_ = AtomOf(active);
        pidAtom_ = AtomOf(pid);
        if (activeAtom_ == XCB_ATOM_NONE || pidAtom_ == XCB_ATOM_NONE) return;
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, &context_, [this] { Read(); });
    }
    // Also from within the owner's `changed`: the notifier that called goes
    // later, once disabled; the slot and a posted reading go with context_.
    ~Connection() {
        if (notifier_) {
            notifier_->setEnabled(false);
            notifier_.release()->deleteLater();
        }
        xcb_disconnect(c_);  // the server drops the selection with the connection
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The window in front's process, or 0.
    std::uint32_t FrontProcess() {
        if (!notifier_ || xcb_connection_has_error(c_)) return 0;
        std::uint32_t window = 0;
        if (!Cardinal(root_, activeAtom_, XCB_ATOM_WINDOW, window) || window == XCB_WINDOW_NONE) return 0;
        const xcb_get_property_cookie_t pid =
            xcb_get_property(c_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1);
        const xcb_get_property_cookie_t machine =
            xcb_get_property(c_, 0, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 0, 64);
        std::uint32_t id = 0;
        const bool hasPid = CardinalOf(pid, id);
        std::string host;
        const bool hasHost = TextOf(machine, host);
        // The replies may have brought events along, which the socket no
        // longer tells of.
        Queued();
        if (!hasPid) return 0;
        // A process id counts on the machine the client runs on only.
        if (hasHost && host != LocalHost()) return 0;
        return id;
    }

private:
    xcb_intern_atom_cookie_t Intern(std::string_view name) {
        return xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.data());
    }
    xcb_atom_t AtomOf(xcb_intern_atom_cookie_t cookie) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c_, cookie, nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }
    bool Cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint32_t& value) {
        return CardinalOf(xcb_get_property(c_, 0, window, property, type, 0, 1), value);
    }
    bool CardinalOf(xcb_get_property_cookie_t cookie, std::uint32_t& value) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(c_, cookie, nullptr);
        const bool ok = reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4;
        if (ok) value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return ok;
    }
    bool TextOf(xcb_get_property_cookie_t cookie, std::string& text) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(c_, cookie, nullptr);
        const bool ok = reply && reply->format == 8 && reply->type != XCB_ATOM_NONE;
        if (ok) {
            text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
        }
        std::free(reply);
        return ok;
    }
    static std::string LocalHost() {
        char name[HOST_NAME_MAX + 1] = {};
        if (::gethostname(name, sizeof name - 1) != 0) return {};
        return name;
    }
    bool Changes(xcb_generic_event_t* event) const {
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        return property->window == root_ && property->atom == activeAtom_;
    }
    // Takes the events already read off the socket: a change among them is
    // told from the loop, never from within a question of the owner's.
    void Queued() {
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c_)) {
            pending_ = pending_ || Changes(event);
            std::free(event);
        }
        if (pending_ && !posted_) {
            posted_ = true;
            QMetaObject::invokeMethod(
                &context_, [this] { Read(); }, Qt::QueuedConnection);
        }
    }
    void Read() {
        posted_ = false;
        bool changed = std::exchange(pending_, false);
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            changed = changed || Changes(event);
            std::free(event);
        }
        if (xcb_connection_has_error(c_)) notifier_->setEnabled(false);  // the server went
        // Last, and through a copy: the owner may stop following, which ends
        // this connection and its function.
        if (changed) {
            const std::function<void()> tell = changed_;
            tell();
        }
    }

    std::function<void()> changed_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t activeAtom_ = XCB_ATOM_NONE, pidAtom_ = XCB_ATOM_NONE;
    QObject context_;                            // of the slot and a posted reading
    std::unique_ptr<QSocketNotifier> notifier_;  // none: nothing is followed
    bool pending_ = false;                       // a change among the events taken with replies
    bool posted_ = false;                        // its reading is posted to the loop
};

ProgramWatchPort::ProgramWatchPort(std::string display, std::string procRoot)
    : display_(std::move(display)), procRoot_(std::move(procRoot)) {}

ProgramWatchPort::~ProgramWatchPort() = default;

void ProgramWatchPort::FollowFront(std::function<void()> changed) {
    connection_.reset();
    if (changed && !display_.empty())
        connection_ = std::make_unique<Connection>(display_, std::move(changed));
}

IProgramWatchPort::Image ProgramWatchPort::Front() {
    const std::uint32_t id = connection_ ? connection_->FrontProcess() : 0;
    return id == 0 ? Image{} : ImageOf(id);
}

bool ProgramWatchPort::Processes(std::vector<std::uint32_t>& ids) {
    ids.clear();
    DIR* dir = ::opendir(procRoot_.c_str());
    if (dir == nullptr) return false;
    while (const dirent* entry = ::readdir(dir)) {
        std::uint64_t id = 0;
        const char* c = entry->d_name;
        for (; *c >= '0' && *c <= '9' && id <= UINT32_MAX; ++c)
            id = id * 10 + static_cast<std::uint64_t>(*c - '0');
        if (*c == '\0' && c != entry->d_name && id <= UINT32_MAX)
            ids.push_back(static_cast<std::uint32_t>(id));
    }
    ::closedir(dir);
    return true;
}

}  // namespace kvl::linux_port
