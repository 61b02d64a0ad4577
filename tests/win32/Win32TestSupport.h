// Helpers the Wine tests share: what a registry value holds, read directly;
// whole files; the fixture of the tests against the stand-in power library,
// with its power source's control file and log; and a recorder of the calls
// of a power setting callback.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace kvl::test {

using Bytes = std::vector<std::uint8_t>;

struct Stored {
    bool Exists = false;
    DWORD Type = 0;
    Bytes Data;
};

// The value `name` under HKEY_CURRENT_USER\path, read past every wrapper.
inline Stored ReadStored(const std::string& path, const char* name) {
    Stored s;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return s;
    DWORD size = 0;
    if (::RegQueryValueExA(key, name, nullptr, &s.Type, nullptr, &size) == ERROR_SUCCESS) {
        s.Data.resize(size);
        s.Exists = ::RegQueryValueExA(key, name, nullptr, &s.Type, s.Data.data(), &size) == ERROR_SUCCESS;
        s.Data.resize(size);
    }
    ::RegCloseKey(key);
    return s;
}

// The stand-in power library, not Wine's own, is loaded: Wine names its
// builtin after the executable's folder too when a powrprof.dll lies there,
// and only Wine's exports the rest of the library's functions (such as
// GetPwrCapabilities, which the stand-in has no use for).
inline ::testing::AssertionResult StandInPowerLibraryLoaded() {
    const HMODULE library = ::GetModuleHandleA("powrprof.dll");
    if (library == nullptr) return ::testing::AssertionFailure() << "no powrprof.dll loaded";
    if (::GetProcAddress(library, "GetPwrCapabilities") != nullptr)
        return ::testing::AssertionFailure()
               << "Wine's own powrprof was loaded, not the stand-in: run under scripts/wine-env.sh, or with "
                  "powrprof=n,b in WINEDLLOVERRIDES and powrprof.dll beside the executable";
    return ::testing::AssertionSuccess();
}

// Standard output of `program`, run to its end; a description of what went
// wrong instead when it could not be run or failed.
inline std::string OutputOf(const std::wstring& program) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return "<no pipe>";
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    std::wstring command = L"\"" + program + L"\"";
    const BOOL started = ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                          CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    ::CloseHandle(writeEnd);  // the child's copy alone keeps the pipe open
    if (!started) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(readEnd);
        return "<could not start the probe: error " + std::to_string(error) + ">";
    }
    std::string out;
    char chunk[256];
    DWORD got = 0;
    while (::ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) out.append(chunk, got);
    ::CloseHandle(readEnd);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return code == 0 ? out : "<the probe failed: " + out + ">";
}

// A new folder under the temporary folder for the running test, named
// PREFIX and the test's name; empty when it cannot be made.
inline std::string TestFolder(const char* prefix) {
    char temp[MAX_PATH] = {};
    if (::GetTempPathA(MAX_PATH, temp) == 0) return std::string();
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/') c = '.';
    const std::string folder = std::string(temp) + prefix + name;
    ::CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// The whole file, or nothing when it cannot be opened. Shared for reading
// and writing: the stand-in may hold its log open meanwhile.
inline std::string ReadWholeFile(const std::string& path) {
    std::string data;
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return data;
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) data.append(chunk, got);
    ::CloseHandle(file);
    return data;
}

// An identifier in the text form the stand-in reads and logs, in lower case.
inline std::string GuidText(const Guid& g) {
    char s[40];
    std::snprintf(s, sizeof s, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return s;
}

// Writes `text` as the whole file; false when any of it could not be written.
inline bool WriteWholeFile(const std::string& path, const std::string& text) {
    const HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
    return ok && written == text.size();
}

// A test against the stand-in power library: a folder of the test's own,
// the activation log in it with KVL_POWRPROF_LOG naming it, and every other
// variable the stand-in reads unset. Files named with ScratchFile, the
// folder and the variables are all undone afterwards.
class StandInTest : public ::testing::Test {
protected:
    explicit StandInTest(const char* folderPrefix) : prefix_(folderPrefix) {}

    void SetUp() override {
        ASSERT_TRUE(StandInPowerLibraryLoaded());
        folder_ = TestFolder(prefix_);
        ASSERT_FALSE(folder_.empty());
        ClearVariables();
        log_ = ScratchFile("activations.log");
        ::SetEnvironmentVariableA("KVL_POWRPROF_LOG", log_.c_str());
    }
    void TearDown() override {
        ClearVariables();
        for (const std::string& file : files_) ::DeleteFileA(file.c_str());
        ::RemoveDirectoryA(folder_.c_str());
    }

    // Writes the scheme file (UTF-8) and names it to the stand-in.
    void UseSchemes(const std::string& lines) {
        const std::string schemes = ScratchFile("schemes.txt");
        ASSERT_TRUE(WriteWholeFile(schemes, lines));
        ::SetEnvironmentVariableA("KVL_POWRPROF_SCHEMES", schemes.c_str());
    }
    std::string ReadLog() const { return ReadWholeFile(log_); }

    // Writes the power source's control file (KVL_POWRPROF_SOURCE) whole
    // and renames it over the old one, as the stand-in asks, so that no
    // reading of it sees half a word.
    void UseSource(const std::string& text) {
        if (source_.empty()) {
            source_ = ScratchFile("source.txt");
            sourceNext_ = ScratchFile("source.next");
        }
        ASSERT_TRUE(WriteWholeFile(sourceNext_, text));
        // Refused while the stand-in's watch has the old one open for a moment.
        bool renamed = false;
        for (const ULONGLONG deadline = ::GetTickCount64() + 2000; !renamed && ::GetTickCount64() < deadline;)
            if (!(renamed = ::MoveFileExA(sourceNext_.c_str(), source_.c_str(), MOVEFILE_REPLACE_EXISTING)))
                ::Sleep(1);
        ASSERT_TRUE(renamed) << "error " << ::GetLastError();
        ::SetEnvironmentVariableA("KVL_POWRPROF_SOURCE", source_.c_str());
    }
    // The stand-in's lines of registrations and callback calls
    // (KVL_POWRPROF_SOURCE_LOG), from the first call on.
    void LogSource() {
        sourceLog_ = ScratchFile("source.log");
        ::SetEnvironmentVariableA("KVL_POWRPROF_SOURCE_LOG", sourceLog_.c_str());
    }
    std::vector<std::string> SourceLog() const { return LinesOf(sourceLog_); }
    // Whether the log holds `line` within five seconds.
    bool AwaitSourceLog(const std::string& line) const { return AwaitLine(sourceLog_, line); }
    // The same for the registrations of the active plan and the effective
    // mode (KVL_POWRPROF_SCHEME_LOG).
    void LogScheme() {
        schemeLog_ = ScratchFile("scheme.log");
        ::SetEnvironmentVariableA("KVL_POWRPROF_SCHEME_LOG", schemeLog_.c_str());
    }
    std::vector<std::string> SchemeLog() const { return LinesOf(schemeLog_); }
    bool AwaitSchemeLog(const std::string& line) const { return AwaitLine(schemeLog_, line); }
    // Another program's activation of `plan`: a line of the activation log.
    // Appended in one write, shared, as the stand-in appends: its watching
    // thread may be reading the log meanwhile.
    void ActivatedElsewhere(const Guid& plan) {
        const std::string line = GuidText(plan) + " 1 elsewhere\n";
        const HANDLE file = ::CreateFileA(log_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        EXPECT_TRUE(::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr));
        ::CloseHandle(file);
    }

    // A file in the folder, absent until the test writes it.
    std::string ScratchFile(const char* name) {
        const std::string path = folder_ + "\\" + name;
        ::DeleteFileA(path.c_str());
        files_.push_back(path);
        return path;
    }

    std::string folder_, log_;

private:
    std::string source_, sourceNext_, sourceLog_, schemeLog_;
    static std::vector<std::string> LinesOf(const std::string& path) {
        std::vector<std::string> lines;
        const std::string text = ReadWholeFile(path);
        std::size_t at = 0;
        for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }
    static bool AwaitLine(const std::string& path, const std::string& line) {
        for (const ULONGLONG deadline = ::GetTickCount64() + 5000; ::GetTickCount64() < deadline;
             ::Sleep(10)) {
            const std::vector<std::string> lines = LinesOf(path);
            if (std::find(lines.begin(), lines.end(), line) != lines.end()) return true;
        }
        return false;
    }
    static void ClearVariables() {
        for (const char* name :
             {"KVL_POWRPROF_SCHEMES", "KVL_POWRPROF_LOG", "KVL_POWRPROF_MODE_LOG", "KVL_POWRPROF_MODES",
              "KVL_POWRPROF_ACTIVE", "KVL_POWRPROF_POLICY", "KVL_POWRPROF_SOURCE", "KVL_POWRPROF_SOURCE_LOG",
              "KVL_POWRPROF_SCHEME_LOG", "KVL_POWRPROF_REAPPLY", "KVL_POWRPROF_CALLBACKS"})
            ::SetEnvironmentVariableA(name, nullptr);
    }

    const char* prefix_;
    std::vector<std::string> files_;
};

// What a power setting callback (DEVICE_NOTIFY_CALLBACK_ROUTINE, ULONG
// CALLBACK (PVOID context, ULONG type, PVOID setting)) was handed, and on
// which thread; the context is the recorder. Calls may come from any thread.
class SettingCalls {
public:
    struct Call {
        DWORD thread;
        ULONG type;
        GUID setting;
        DWORD length;
        DWORD value;  // the first four bytes of the data
        GUID guid;    // the data as an identifier, where it holds one
    };

    SettingCalls() : arrived_(::CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
    ~SettingCalls() { ::CloseHandle(arrived_); }
    SettingCalls(const SettingCalls&) = delete;
    SettingCalls& operator=(const SettingCalls&) = delete;

    static ULONG CALLBACK Callback(PVOID context, ULONG type, PVOID setting) {
        auto* self = static_cast<SettingCalls*>(context);
        Call call{::GetCurrentThreadId(), type, {}, 0, 0, {}};
        if (setting != nullptr) {
            const auto* s = static_cast<const POWERBROADCAST_SETTING*>(setting);
            call.setting = s->PowerSetting;
            call.length = s->DataLength;
            if (s->DataLength >= sizeof(DWORD)) std::memcpy(&call.value, s->Data, sizeof(DWORD));
            if (s->DataLength >= sizeof(GUID)) std::memcpy(&call.guid, s->Data, sizeof(GUID));
        }
        if (self->during) self->during();
        ::AcquireSRWLockExclusive(&self->lock_);
        self->calls_.push_back(call);
        ::ReleaseSRWLockExclusive(&self->lock_);
        ::SetEvent(self->arrived_);
        return ERROR_SUCCESS;
    }

    std::vector<Call> Calls() {
        ::AcquireSRWLockShared(&lock_);
        std::vector<Call> calls = calls_;
        ::ReleaseSRWLockShared(&lock_);
        return calls;
    }
    std::vector<DWORD> Values() {
        std::vector<DWORD> values;
        for (const Call& c : Calls()) values.push_back(c.value);
        return values;
    }
    // Whether `count` calls have come within five seconds.
    bool Await(std::size_t count) {
        for (const ULONGLONG deadline = ::GetTickCount64() + 5000; Calls().size() < count;) {
            const ULONGLONG now = ::GetTickCount64();
            if (now >= deadline) return false;
            ::WaitForSingleObject(arrived_, static_cast<DWORD>(deadline - now));
        }
        return true;
    }

    std::function<void()> during;  // runs in each call, before it is recorded

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
    HANDLE arrived_;
    std::vector<Call> calls_;
};

// GUID_ACDC_POWER_SOURCE and the two values of its SYSTEM_POWER_CONDITION
// the stand-in serves.
inline constexpr GUID kAcDcPowerSource = {
    0x5d3e9a59, 0xe9d5, 0x4b00, {0xa6, 0xbd, 0xff, 0x34, 0xff, 0x51, 0x65, 0x48}};
inline constexpr DWORD kOnAc = 0, kOnDc = 1;

// The power library's answers the tests expect, and the byte they fill
// buffers with, so that whatever a call wrote shows.
inline constexpr std::uint32_t kMoreData = 234;     // ERROR_MORE_DATA
inline constexpr std::uint32_t kNoMoreItems = 259;  // ERROR_NO_MORE_ITEMS
inline constexpr std::uint32_t kFileNotFound = 2;   // ERROR_FILE_NOT_FOUND
inline constexpr std::uint8_t kFill = 0xcc;

inline bool AllFill(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] != kFill) return false;
    return true;
}

// The buffer protocol of the power library, through `power`: the program's
// port or the library's exports called directly, which take the same
// arguments. ACCESS_SCHEME is 16.
template <typename Power>
std::vector<Guid> EnumerateAll(Power& power) {
    std::vector<Guid> list;
    for (std::uint32_t i = 0;; ++i) {
        Guid g{};
        std::uint32_t size = sizeof g;
        const std::uint32_t r =
            power.Enumerate(nullptr, nullptr, 16, i, reinterpret_cast<std::uint8_t*>(&g), &size);
        if (r == kNoMoreItems) break;
        EXPECT_EQ(r, 0u) << "index " << i;
        EXPECT_EQ(size, sizeof g);
        if (r != 0 || i > 100) break;
        list.push_back(g);
    }
    return list;
}

// A scheme's name through a buffer of the size the library asks for, which
// must hold the text and its NUL and nothing after them.
template <typename Power>
std::u16string ServedName(Power& power, const Guid& scheme) {
    std::uint32_t size = 0;
    EXPECT_EQ(power.ReadFriendlyName(&scheme, nullptr, nullptr, nullptr, &size), 0u);
    std::vector<std::uint8_t> buffer(size + 2, kFill);
    std::uint32_t given = size;
    EXPECT_EQ(power.ReadFriendlyName(&scheme, nullptr, nullptr, buffer.data(), &given), 0u);
    EXPECT_EQ(given, size);
    EXPECT_TRUE(buffer[size] == kFill && buffer[size + 1] == kFill) << "written past the size it asked for";
    if (size < 2) return std::u16string();
    std::u16string text(size / 2 - 1, u'\0');
    std::memcpy(text.data(), buffer.data(), text.size() * 2);
    EXPECT_EQ(buffer[size - 2], 0);
    EXPECT_EQ(buffer[size - 1], 0);
    return text;
}

}  // namespace kvl::test
