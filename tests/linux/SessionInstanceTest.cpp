#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/linux/SessionInstance.h"

namespace kvl::test {
namespace {

namespace fs = std::filesystem;
using linux_port::SessionInstance;
using Role = SessionInstance::Role;

class RuntimeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kvl-run-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string folder_;
};

TEST_F(RuntimeFolder, TheFirstCopyHoldsTheLockUntilItEnds) {
    {
        SessionInstance first(folder_);
        ASSERT_EQ(first.Claim(), Role::First);
        SessionInstance second(folder_);
        EXPECT_EQ(second.Claim(), Role::Other);
    }
    SessionInstance after(folder_);
    EXPECT_EQ(after.Claim(), Role::First) << "a copy that ended leaves the lock free";
}

TEST_F(RuntimeFolder, RequestsReachTheFirstCopy) {
    SessionInstance first(folder_);
    ASSERT_EQ(first.Claim(), Role::First);
    ASSERT_GE(first.Listen(), 0);
    struct stat info {};
    ASSERT_EQ(::stat(first.SocketPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "the socket is the user's own";
    for (const char* request : {"show", "quit"}) {
        SessionInstance later(folder_);
        ASSERT_EQ(later.Claim(), Role::Other);
        ASSERT_TRUE(later.Send(request));
        EXPECT_EQ(first.Accept(), request);
    }
}

// A watcher asks over the socket and reads the answer on the same
// connection; a request without an answer gets the connection's end.
TEST_F(RuntimeFolder, ARequestIsAnsweredOnItsConnection) {
    SessionInstance first(folder_);
    ASSERT_EQ(first.Claim(), Role::First);
    ASSERT_GE(first.Listen(), 0);
    const struct {
        const char* request;
        const char* reply;  // what the watcher reads
    } rows[] = {{"status", "paused=0\n"}, {"show", ""}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.request);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        first.SocketPath().copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        const std::string line = std::string(r.request) + "\n";
        ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        EXPECT_EQ(first.Accept([](const std::string& asked) { return asked == "status" ? "paused=0" : ""; }),
                  r.request);
        std::string got;
        char buffer[64];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            got.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        EXPECT_EQ(got, r.reply);
    }
}

TEST_F(RuntimeFolder, ALaterCopyFindsNobodyListeningWhenTheFirstNeverDoes) {
    SessionInstance first(folder_);
    ASSERT_EQ(first.Claim(), Role::First);
    SessionInstance later(folder_);
    ASSERT_EQ(later.Claim(), Role::Other);
    EXPECT_FALSE(later.Send("show"));
}

TEST_F(RuntimeFolder, ARequestFromAnotherUserIsRefused) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    SessionInstance first(folder_);
    ASSERT_EQ(first.Claim(), Role::First);
    const int fd = first.Listen();
    ASSERT_GE(fd, 0);
    ::chmod(folder_.c_str(), 0755);  // let the other user reach the socket at all
    ::chmod(first.SocketPath().c_str(), 0777);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        SessionInstance other(folder_);
        ::_exit(other.Send("quit") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user's process connected";
    EXPECT_EQ(first.Accept(), "") << "and its request was refused";
}

TEST_F(RuntimeFolder, OnlyAPrivateRuntimeFolderIsUsed) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string keep = saved != nullptr ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    ::chmod(folder_.c_str(), 0700);
    EXPECT_EQ(SessionInstance::RuntimeFolder(), folder_);
    ::chmod(folder_.c_str(), 0755);
    EXPECT_EQ(SessionInstance::RuntimeFolder(), "") << "a folder others can enter";
    SessionInstance open;
    EXPECT_EQ(open.Claim(), Role::Failed);
    if (saved != nullptr)
        ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace kvl::test
