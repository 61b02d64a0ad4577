// The programs port's naming of processes, over a /proc of the test's own
// making: what each kind of entry gives as the program's name and path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/ProgramWatchPort.h"

namespace kvl::test {
namespace {

namespace fs = std::filesystem;
using linux_port::ProgramWatchPort;

// One process directory. `exe` is the link's target; kNoLink leaves the
// link out, as the kernel does for a kernel thread or a zombie, and
// kRefused puts a plain file in its place, on which readlink fails as it
// does on another user's process (a test run as root cannot be refused).
constexpr char kNoLink[] = "\x01", kRefused[] = "\x02";
struct ProcessRow {
    const char* label;
    std::uint32_t id;
    const char* exe;
    const char* comm;     // with the kernel's newline; nullptr: none
    std::string cmdline;  // the arguments with their NULs
    const char* name;     // what the port names
    const char* path;
};

using namespace std::string_literals;
const ProcessRow kProcesses[] = {
    {"a_link_names_the_file", 1, "/usr/lib/systemd/systemd", "systemd\n", "/sbin/init\0"s, "systemd",
     "/usr/lib/systemd/systemd"},
    {"the_link_wins_over_a_renamed_task", 7, "/usr/bin/top", "renamed\n", "top\0"s, "top", "/usr/bin/top"},
    {"a_replaced_file_is_named_without_the_kernels_mark", 42, "/opt/blender/blender (deleted)", "blender\n",
     "blender\0"s, "blender", "/opt/blender/blender"},
    {"a_name_with_spaces", 43, "/opt/My Game/my game", "my game\n", ""s, "my game", "/opt/My Game/my game"},
    {"no_link_is_no_program", 44, kNoLink, "kthreadd\n", ""s, "", ""},
    {"refused_a_whole_task_name", 50, kRefused, "blender\n", "/opt/blender/blender\0--window\0"s, "blender",
     "/opt/blender/blender"},
    {"refused_a_task_name_whose_argument_is_relative", 51, kRefused, "bash\n", "-bash\0"s, "bash", ""},
    {"refused_a_task_name_whose_argument_names_another_file", 52, kRefused, "python3\n", "/usr/bin/python\0"s,
     "python3", ""},
    {"refused_a_cut_task_name_the_argument_completes", 53, kRefused, "averyverylongna\n",
     "/usr/bin/averyverylongname\0-x\0"s, "averyverylongname", "/usr/bin/averyverylongname"},
    {"refused_a_cut_task_name_a_relative_argument_completes", 54, kRefused, "averyverylongna\n",
     "averyverylongname\0"s, "averyverylongname", ""},
    {"refused_a_cut_task_name_the_argument_does_not_complete", 55, kRefused, "averyverylongna\n",
     "/usr/bin/python3\0averyverylongname\0"s, "", ""},
    {"refused_a_cut_task_name_without_arguments", 56, kRefused, "averyverylongna\n", ""s, "", ""},
    {"refused_without_a_task_name", 57, kRefused, nullptr, "/usr/bin/blender\0"s, "", ""},
};

class FakeProc : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kvl-proc-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    void Add(const ProcessRow& row) {
        const fs::path dir = root_ / std::to_string(row.id);
        fs::create_directories(dir);
        if (row.exe == std::string(kRefused))
            std::ofstream(dir / "exe") << "no link";
        else if (row.exe != std::string(kNoLink))
            fs::create_symlink(row.exe, dir / "exe");
        if (row.comm != nullptr) std::ofstream(dir / "comm") << row.comm;
        std::ofstream(dir / "cmdline", std::ios::binary) << row.cmdline;
    }

    fs::path root_;
};

TEST_F(FakeProc, NamesEachProcessByItsFile) {
    for (const ProcessRow& row : kProcesses) Add(row);
    ProgramWatchPort port("", root_.string());
    for (const ProcessRow& row : kProcesses) {
        const IProgramWatchPort::Image image = port.ImageOf(row.id);
        EXPECT_EQ(image.name, row.name) << row.label;
        EXPECT_EQ(image.path, row.path) << row.label;
    }
    EXPECT_EQ(port.ImageOf(99).name, "") << "a process that ended";
}

// The numeric entries are the processes; the kernel's other entries, and a
// number beyond a process id's range, are none.
TEST_F(FakeProc, ListsTheNumericEntriesOnly) {
    std::vector<std::uint32_t> expected;
    for (const ProcessRow& row : kProcesses) {
        Add(row);
        expected.push_back(row.id);
    }
    for (const char* other : {"sys", "12a", "a12", "4294967296", "-3"}) fs::create_directories(root_ / other);
    fs::create_directory_symlink(root_ / "1", root_ / "self");
    std::ofstream(root_ / "stat") << "cpu 1 2 3 4\n";
    fs::create_directories(root_ / "4294967295");
    expected.push_back(4294967295u);

    ProgramWatchPort port("", root_.string());
    std::vector<std::uint32_t> ids{123456};  // what was there is dropped
    ASSERT_TRUE(port.Processes(ids));
    std::sort(ids.begin(), ids.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);

    ProgramWatchPort nowhere("", (root_ / "missing").string());
    EXPECT_FALSE(nowhere.Processes(ids));
    EXPECT_TRUE(ids.empty());
}

// The running system's own /proc: this test is among its processes, named by
// its file.
TEST(Proc, NamesThisTestAmongTheProcesses) {
    ProgramWatchPort port("");
    std::vector<std::uint32_t> ids;
    ASSERT_TRUE(port.Processes(ids));
    const auto self = static_cast<std::uint32_t>(::getpid());
    EXPECT_NE(std::find(ids.begin(), ids.end(), self), ids.end());
    const IProgramWatchPort::Image image = port.ImageOf(self);
    EXPECT_EQ(image.name, "linux_port_tests");
    EXPECT_EQ(image.path, fs::canonical("/proc/self/exe").string());
}

// Where no X display is named, nothing of a window in front is known or
// asked, and the names compare exactly.
TEST(Proc, WithoutADisplayNoWindowInFrontIsKnown) {
    ProgramWatchPort port("");
    EXPECT_FALSE(port.FrontKnown());
    int told = 0;
    port.FollowFront([&told] { ++told; });
    EXPECT_EQ(port.Front().name, "");
    port.FollowFront({});
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(port.SameName("blender", "blender"));
    EXPECT_FALSE(port.SameName("blender", "Blender"));
}

}  // namespace
}  // namespace kvl::test
