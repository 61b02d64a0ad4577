// What the tests on a private system bus (tests/linux/with-system-bus.sh)
// share: the services a case starts, ended with it, and waits with a
// deadline for what the bus or the event loop shows.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kvl::test {

inline std::string Here() {
    return KVL_TESTS_LINUX_DIR;
}

inline bool NameOnBus(const char* name) {
    return QDBusConnection::systemBus().interface()->isServiceRegistered(QString::fromLatin1(name));
}

inline bool WaitFor(const char* name, bool present) {
    for (int i = 0; i < 200; ++i) {
        if (NameOnBus(name) == present) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Runs the event loop until `done` holds or `ms` have passed.
template <typename F>
bool SpinUntil(F done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// The processes a case starts, ended with it.
class BusProcesses : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (std::getenv("DBUS_SYSTEM_BUS_ADDRESS") == nullptr)
            GTEST_FAIL() << "run under tests/linux/with-system-bus.sh";
    }
    void TearDown() override {
        for (const pid_t pid : pids_) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }

    pid_t Start(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        posix_spawn_file_actions_t quiet;  // the mock services report every call
        ::posix_spawn_file_actions_init(&quiet);
        ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        EXPECT_EQ(::posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ), 0) << args[0];
        ::posix_spawn_file_actions_destroy(&quiet);
        pids_.push_back(pid);
        return pid;
    }
    void Stop(pid_t pid) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        std::erase(pids_, pid);
    }

    std::vector<pid_t> pids_;
};

}  // namespace kvl::test
