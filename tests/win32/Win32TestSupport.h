// Helpers the Wine tests share: what a registry value holds, read directly,
// and a file written for the stand-in power library to read.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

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
// and only Wine's exports the rest of the library's functions.
inline ::testing::AssertionResult StandInPowerLibraryLoaded() {
    const HMODULE library = ::GetModuleHandleA("powrprof.dll");
    if (library == nullptr) return ::testing::AssertionFailure() << "no powrprof.dll loaded";
    if (::GetProcAddress(library, "CallNtPowerInformation") != nullptr)
        return ::testing::AssertionFailure()
               << "Wine's own powrprof was loaded, not the stand-in: run under scripts/wine-env.sh, or with "
                  "powrprof=n,b in WINEDLLOVERRIDES and powrprof.dll beside the executable";
    return ::testing::AssertionSuccess();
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

}  // namespace kvl::test
