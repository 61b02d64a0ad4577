// The program watch over Windows: the follower of the window in front, told
// from the thread's own loop and naming this very program when one of its
// windows comes to the front; the listing of the processes and the naming of
// one, also of a program in a folder outside the ANSI code page; and names
// compared as the file system compares them.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/ProgramWatchPort.h"
#include "platform/win32/WideText.h"

namespace kvl::test {
namespace {

std::wstring OwnPath() {
    wchar_t self[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::wstring(self, length < MAX_PATH ? length : 0);
}

std::string Utf8(const std::wstring& wide) {
    return win32::Utf8FromWide(wide.data(), wide.size());
}

std::string FileName(const std::string& path) {
    return path.substr(path.find_last_of('\\') + 1);
}

bool Contains(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Runs the thread's loop until `done`, or five seconds have gone.
template <typename F>
bool PumpUntil(F done) {
    for (const ULONGLONG deadline = ::GetTickCount64() + 5000; !done();) {
        if (::GetTickCount64() >= deadline) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    return true;
}

// Two plain top-level windows of the test's own.
class FrontWindows : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KVLFrontTest";
        ::RegisterClassW(&wc);
        for (HWND& w : windows_) {
            w = ::CreateWindowExW(0, wc.lpszClassName, L"front test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                                  10, 200, 100, nullptr, nullptr, wc.hInstance, nullptr);
            ASSERT_NE(w, nullptr);
        }
        ASSERT_TRUE(BringToFront(windows_[0]));
    }
    void TearDown() override {
        for (HWND w : windows_)
            if (w != nullptr) ::DestroyWindow(w);
        ::UnregisterClassW(L"KVLFrontTest", ::GetModuleHandleW(nullptr));
    }
    // Windows tells the hooks of each change in front itself; Wine's user32
    // does not, and the test then tells them in its place, as the system
    // does (out of context, to every hook of the event).
    static bool BringToFront(HWND window) {
        ::SetForegroundWindow(window);
        if (!PumpUntil([&] { return ::GetForegroundWindow() == window; })) return false;
        ::NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, window, OBJID_WINDOW, CHILDID_SELF);
        return true;
    }

    HWND windows_[2] = {};
};

// Nothing is hooked before the first call; then each change of the window in
// front reaches the function, from the loop of the thread that set it, and
// the program in front is this one, by its full path.
TEST_F(FrontWindows, AWindowOfTheProgramInFrontTellsTheFollowerAndNamesTheProgram) {
    win32::ProgramWatchPort port;
    EXPECT_TRUE(port.FrontKnown());
    EXPECT_FALSE(port.FollowsFront()) << "hooked before anyone asked";
    int told = 0;
    DWORD thread = 0;
    port.FollowFront([&] {
        ++told;
        thread = ::GetCurrentThreadId();
    });
    ASSERT_TRUE(port.FollowsFront());
    ASSERT_TRUE(BringToFront(windows_[1]));
    ASSERT_TRUE(PumpUntil([&] { return told > 0; })) << "the change in front was not told";
    EXPECT_EQ(thread, ::GetCurrentThreadId());
    const IProgramWatchPort::Image front = port.Front();
    const std::string self = Utf8(OwnPath());
    EXPECT_TRUE(port.SameName(front.name, FileName(self))) << front.name;
    EXPECT_TRUE(port.SameName(front.path, self)) << front.path;
}

// After an empty function nothing more is told, while a port that still
// follows hears the same change; a new function hooks again.
TEST_F(FrontWindows, AnEmptyFunctionUnhooksAndANewOneHooksAgain) {
    win32::ProgramWatchPort stopped, witness;
    int toldStopped = 0, toldWitness = 0;
    stopped.FollowFront([&] { ++toldStopped; });
    witness.FollowFront([&] { ++toldWitness; });
    stopped.FollowFront({});
    EXPECT_FALSE(stopped.FollowsFront());
    ASSERT_TRUE(BringToFront(windows_[1]));
    ASSERT_TRUE(PumpUntil([&] { return toldWitness > 0; })) << "the witness heard nothing";
    EXPECT_EQ(toldStopped, 0) << "told after the empty function";

    stopped.FollowFront([&] { ++toldStopped; });
    ASSERT_TRUE(BringToFront(windows_[0]));
    EXPECT_TRUE(PumpUntil([&] { return toldStopped > 0; })) << "not told after following again";
}

// A function may stop the following from within its own call.
TEST_F(FrontWindows, TheFunctionMayStopTheFollowingItself) {
    win32::ProgramWatchPort port;
    int told = 0;
    port.FollowFront([&] {
        ++told;
        port.FollowFront({});
    });
    ASSERT_TRUE(BringToFront(windows_[1]));
    ASSERT_TRUE(PumpUntil([&] { return told > 0; }));
    EXPECT_FALSE(port.FollowsFront());
}

// However little room the first listing has, the listing holds this process
// and the others that run.
TEST(ProgramWatchProcesses, TheListingHoldsThisProcessWhateverTheFirstRoom) {
    for (const std::size_t room : {std::size_t{512}, std::size_t{1}}) {
        SCOPED_TRACE(room);
        win32::ProgramWatchPort port(room);
        std::vector<std::uint32_t> ids = {7, 7, 7};
        ASSERT_TRUE(port.Processes(ids));
        EXPECT_TRUE(Contains(ids, ::GetCurrentProcessId()));
        // Wine's services run beside the test, as Windows' own do.
        EXPECT_GT(ids.size(), 1u);
    }
}

// A started program, in a folder and by a name outside the ANSI code page:
// listed while it runs and named by its file in UTF-8; once it has ended, no
// name. This process names itself; the idle process and an id no process
// has are no program.
TEST(ProgramWatchProcesses, AProcessIsNamedByItsFileWhileItRuns) {
    win32::ProgramWatchPort port;
    const std::wstring self = OwnPath();
    const IProgramWatchPort::Image own = port.ImageOf(::GetCurrentProcessId());
    EXPECT_TRUE(port.SameName(own.path, Utf8(self))) << own.path;
    EXPECT_TRUE(port.SameName(own.name, FileName(Utf8(self)))) << own.name;

    std::vector<std::uint32_t> ids;
    ASSERT_TRUE(port.Processes(ids));
    std::uint32_t unused = 0x7ffffffc;
    while (Contains(ids, unused)) unused -= 4;
    EXPECT_EQ(port.ImageOf(unused).name, "");
    EXPECT_EQ(port.ImageOf(0).name, "");

    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring folder = std::wstring(temp) + L"KVL \u00c4rger \u0416";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring copy = folder + L"\\Pr\u00fcfung.exe";
    std::wstring probe = self.substr(0, self.find_last_of(L'\\') + 1) + L"DecimalSeparatorProbe.exe";
    ASSERT_TRUE(::CopyFileW(probe.c_str(), copy.c_str(), FALSE)) << ::GetLastError();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    std::wstring command = L"\"" + copy + L"\"";
    ASSERT_TRUE(::CreateProcessW(copy.c_str(), command.data(), nullptr, nullptr, FALSE,
                                 CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child))
        << ::GetLastError();
    ASSERT_TRUE(port.Processes(ids));
    EXPECT_TRUE(Contains(ids, child.dwProcessId));
    const IProgramWatchPort::Image started = port.ImageOf(child.dwProcessId);
    EXPECT_EQ(started.name,
              "Pr\xc3\xbc"
              "fung.exe");
    EXPECT_TRUE(port.SameName(started.path, Utf8(copy))) << started.path;

    ::TerminateProcess(child.hProcess, 0);
    ::WaitForSingleObject(child.hProcess, 5000);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    EXPECT_EQ(port.ImageOf(child.dwProcessId).name, "") << "named after it ended";
    ::DeleteFileW(copy.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

// Without case as the file system has it, letters outside ASCII too; the
// whole names, not a part of either.
TEST(ProgramWatchNames, NamesCompareWithoutCaseAsTheFileSystemDoes) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"blender.exe", "blender.exe", true},
        {"blender.exe", "BLENDER.EXE", true},
        {"Blender.Exe", "bLENDER.eXE", true},
        {"\xc3\x84rger.exe", "\xc3\xa4RGER.EXE", true},  // Ärger.exe, äRGER.EXE
        {"\xd0\x96uk.exe", "\xd0\xb6UK.exe", true},      // Жuk.exe, жUK.exe
        {"blender.exe", "blender.ex", false},
        {"blender.exe", "blender.exe.exe", false},
        {"blender.exe", "lender.exe", false},
        {"blender.exe", "blendar.exe", false},
        {"\xc3\x84rger.exe", "Arger.exe", false},  // no folding of accents
        {"", "", true},
        {"", "a.exe", false},
        {"bad\xff.exe", "bad\xff.exe", true},  // not UTF-8: only itself
        {"bad\xff.exe", "BAD\xff.EXE", false},
    };
    win32::ProgramWatchPort port;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(port.SameName(c.a, c.b), c.same);
        EXPECT_EQ(port.SameName(c.b, c.a), c.same);
    }
}

}  // namespace
}  // namespace kvl::test
