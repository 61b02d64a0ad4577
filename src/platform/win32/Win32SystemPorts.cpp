#include "platform/win32/Win32SystemPorts.h"

#include <windows.h>
#include <powrprof.h>

#include <climits>

namespace kvl::win32 {
namespace {

static_assert(sizeof(FileTime) == sizeof(FILETIME), "FileTime mirrors FILETIME");
static_assert(sizeof(Guid) == sizeof(::GUID), "Guid mirrors GUID");

// The two types share their layout; the platform reads and writes them in place.
::FILETIME* AsFiletime(FileTime& t) noexcept { return reinterpret_cast<::FILETIME*>(&t); }
const ::GUID* AsGuid(const Guid* g) noexcept { return reinterpret_cast<const ::GUID*>(g); }

HKEY AsKey(IRegistryPort::Key key) noexcept { return reinterpret_cast<HKEY>(key); }

}  // namespace

void SystemTimes::GetSystemTimes(FileTime& idle, FileTime& kernel, FileTime& user) {
    ::GetSystemTimes(AsFiletime(idle), AsFiletime(kernel), AsFiletime(user));
}

std::uint32_t PowerSchemes::Enumerate(const Guid* scheme, const Guid* subgroup, std::uint32_t accessFlags,
                                      std::uint32_t index, std::uint8_t* buffer, std::uint32_t* bufferSize) {
    DWORD size = *bufferSize;
    const DWORD result = ::PowerEnumerate(nullptr, AsGuid(scheme), AsGuid(subgroup),
                                          static_cast<POWER_DATA_ACCESSOR>(accessFlags), index, buffer, &size);
    *bufferSize = size;
    return result;
}

std::uint32_t PowerSchemes::ReadFriendlyName(const Guid* scheme, const Guid* subgroup, const Guid* setting,
                                             std::uint8_t* buffer, std::uint32_t* bufferSize) {
    DWORD size = *bufferSize;
    const DWORD result =
        ::PowerReadFriendlyName(nullptr, AsGuid(scheme), AsGuid(subgroup), AsGuid(setting), buffer, &size);
    *bufferSize = size;
    return result;
}

std::uint32_t PowerSchemes::SetActiveScheme(const Guid* scheme) {
    return ::PowerSetActiveScheme(nullptr, AsGuid(scheme));
}

std::string AnsiCodePage::FromUtf16(const char16_t* text, std::size_t units) {
    if (units == 0 || units > INT_MAX) return std::string();
    const auto* wide = reinterpret_cast<const wchar_t*>(text);
    const int count = static_cast<int>(units);
    const int bytes = ::WideCharToMultiByte(CP_ACP, 0, wide, count, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string out(static_cast<std::size_t>(bytes), '\0');
    const int written = ::WideCharToMultiByte(CP_ACP, 0, wide, count, out.data(), bytes, nullptr, nullptr);
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

std::string UserLocale::DecimalSeparator() {
    char separator[8] = {};  // the locale allows at most three characters
    const int length = ::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator);
    // Without an answer the program formats as the invariant locale does.
    if (length <= 1) return ".";
    return std::string(separator, static_cast<std::size_t>(length - 1));
}

std::string ProgramPath() {
    // A path may be longer than MAX_PATH; a full buffer means it was cut.
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::string();
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) return std::string();
        path.resize(path.size() * 2);
    }
}

bool CurrentUserRegistry::OpenRead(const std::string& path, Key& key) {
    HKEY h = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    key = reinterpret_cast<Key>(h);
    return true;
}

bool CurrentUserRegistry::OpenCreate(const std::string& path, Key& key) {
    HKEY h = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                          nullptr, &h, nullptr) != ERROR_SUCCESS)
        return false;
    key = reinterpret_cast<Key>(h);
    return true;
}

bool CurrentUserRegistry::Query(Key key, const char* name, std::uint32_t& type, std::uint32_t& size) {
    DWORD t = 0, s = 0;
    if (::RegQueryValueExA(AsKey(key), name, nullptr, &t, nullptr, &s) != ERROR_SUCCESS) return false;
    type = t;
    size = s;
    return true;
}

bool CurrentUserRegistry::Read(Key key, const char* name, std::uint32_t& type, std::uint8_t* data,
                               std::uint32_t& size) {
    DWORD t = 0, s = size;
    if (::RegQueryValueExA(AsKey(key), name, nullptr, &t, data, &s) != ERROR_SUCCESS) return false;
    type = t;
    size = s;
    return true;
}

bool CurrentUserRegistry::Write(Key key, const char* name, std::uint32_t type, const std::uint8_t* data,
                                std::uint32_t size) {
    return ::RegSetValueExA(AsKey(key), name, 0, type, data, size) == ERROR_SUCCESS;
}

bool CurrentUserRegistry::Delete(Key key, const char* name) {
    const LSTATUS status = ::RegDeleteValueA(AsKey(key), name);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

void CurrentUserRegistry::Close(Key key) { ::RegCloseKey(AsKey(key)); }

}  // namespace kvl::win32
