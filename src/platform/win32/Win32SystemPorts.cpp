#include "platform/win32/Win32SystemPorts.h"

#include <windows.h>
#include <powrprof.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace kvl::win32 {
namespace {

static_assert(sizeof(FileTime) == sizeof(FILETIME), "FileTime mirrors FILETIME");
static_assert(sizeof(Guid) == sizeof(::GUID), "Guid mirrors GUID");

// The two types share their layout; the platform reads and writes them in place.
::FILETIME* AsFiletime(FileTime& t) noexcept { return reinterpret_cast<::FILETIME*>(&t); }
const ::GUID* AsGuid(const Guid* g) noexcept { return reinterpret_cast<const ::GUID*>(g); }

HKEY AsKey(IRegistryPort::Key key) noexcept { return reinterpret_cast<HKEY>(key); }

// Text the portable code holds as UTF-8, for the system's wide functions;
// false for what is not UTF-8, which nothing should then be made of.
bool WideFromUtf8(std::string_view text, std::wstring& wide) noexcept {
    wide.clear();
    if (text.empty()) return true;
    if (text.size() > INT_MAX) return false;
    const int length = static_cast<int>(text.size());
    const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (units <= 0) return false;
    wide.resize(static_cast<std::size_t>(units));
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), units) ==
           units;
}

std::string Utf8FromWide(const wchar_t* wide, std::size_t units) {
    if (units == 0 || units > INT_MAX) return std::string();
    const int count = static_cast<int>(units);
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, count, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string out(static_cast<std::size_t>(bytes), '\0');
    const int written = ::WideCharToMultiByte(CP_UTF8, 0, wide, count, out.data(), bytes, nullptr, nullptr);
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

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

namespace {

// Declared here from their documented signatures; the platform's headers of
// this toolchain have none of them. Each is WINAPI, which is __stdcall on
// i686: the callee pops its arguments, so a wrong argument size would
// unbalance the stack of the shipped 32-bit program.
using GetActiveSchemeFn = DWORD(WINAPI*)(HKEY userRootPowerKey, ::GUID** activePolicyGuid);
using GetPowerModeFn = DWORD(WINAPI*)(::GUID* powerModeGuid);
using SetPowerModeFn = DWORD(WINAPI*)(const ::GUID* powerModeGuid);
// The older set function takes the identifier by value: 16 bytes on the
// stack on i686, a pointer to a copy on x86_64, as the compiler passes a
// 16-byte structure to any __stdcall or Win64 function.
using SetOverlayFn = DWORD(WINAPI*)(::GUID overlaySchemeGuid);
using GetOverlayFn = DWORD(WINAPI*)(::GUID* effectiveOverlayGuid);

void* Lookup(HMODULE library, const char* name) noexcept {
    // FARPROC stands for any function; the caller casts it back to its own type.
    return reinterpret_cast<void*>(::GetProcAddress(library, name));
}

template <typename Fn>
Fn As(void* function) noexcept {
    return reinterpret_cast<Fn>(function);
}

}  // namespace

void PowerModes::Resolve() {
    if (resolved_) return;
    resolved_ = true;
    // The library the program's own imports bound to (under test, a stand-in).
    const HMODULE library = ::GetModuleHandleA("powrprof.dll");
    if (library == nullptr) return;
    getActive_ = Lookup(library, "PowerGetActiveScheme");
    if (getActive_ == nullptr) return;  // a mode could not be put on top of Balanced
    ::GUID probe{};
    void* getAc = Lookup(library, "PowerGetUserConfiguredACPowerMode");
    void* getDc = Lookup(library, "PowerGetUserConfiguredDCPowerMode");
    setAc_ = Lookup(library, "PowerSetUserConfiguredACPowerMode");
    setDc_ = Lookup(library, "PowerSetUserConfiguredDCPowerMode");
    if (getAc != nullptr && getDc != nullptr && setAc_ != nullptr && setDc_ != nullptr &&
        As<GetPowerModeFn>(getAc)(&probe) == ERROR_SUCCESS) {
        functions_ = Functions::UserConfigured;
        return;
    }
    void* getOverlay = Lookup(library, "PowerGetEffectiveOverlayScheme");
    setOverlay_ = Lookup(library, "PowerSetActiveOverlayScheme");
    if (getOverlay != nullptr && setOverlay_ != nullptr &&
        As<GetOverlayFn>(getOverlay)(&probe) == ERROR_SUCCESS)
        functions_ = Functions::Overlay;
}

PowerModes::Functions PowerModes::InUse() {
    Resolve();
    return functions_;
}

bool PowerModes::Supported() {
    return InUse() != Functions::None;
}

std::uint32_t PowerModes::GetActiveScheme(Guid& scheme) {
    if (InUse() == Functions::None) return ERROR_CALL_NOT_IMPLEMENTED;
    ::GUID* active = nullptr;
    DWORD result = As<GetActiveSchemeFn>(getActive_)(nullptr, &active);
    if (result == ERROR_SUCCESS && active == nullptr) result = ERROR_INVALID_DATA;
    if (result == ERROR_SUCCESS) std::memcpy(static_cast<void*>(&scheme), active, sizeof scheme);
    if (active != nullptr) ::LocalFree(active);  // the platform allocated it
    return result;
}

std::uint32_t PowerModes::SetMode(const Guid& mode) {
    switch (InUse()) {
        case Functions::UserConfigured: {
            // Both, whichever the machine runs on now: a mode set for AC alone
            // would be lost when the charger is pulled.
            const DWORD ac = As<SetPowerModeFn>(setAc_)(AsGuid(&mode));
            const DWORD dc = As<SetPowerModeFn>(setDc_)(AsGuid(&mode));
            return ac != ERROR_SUCCESS ? ac : dc;
        }
        case Functions::Overlay:
            return As<SetOverlayFn>(setOverlay_)(*AsGuid(&mode));
        case Functions::None:
            break;
    }
    return ERROR_CALL_NOT_IMPLEMENTED;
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

// Wide, since the ANSI name of a file in a folder outside the code page
// names no file. A path may be longer than MAX_PATH; a full buffer means it
// was cut.
std::string ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::string();
        if (length < path.size()) return Utf8FromWide(path.data(), length);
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

bool CurrentUserRegistry::OpenValues(const std::string& path, Key& key) {
    HKEY h = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &h, nullptr) != ERROR_SUCCESS)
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

bool CurrentUserRegistry::ReadText(Key key, const char* name, std::string& text) {
    std::wstring wideName;
    if (!WideFromUtf8(name, wideName)) return false;
    DWORD type = 0, size = 0;
    if (::RegQueryValueExW(AsKey(key), wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // Room for every stored byte, or the read is refused; an odd last byte
    // is half a character and no part of the text.
    std::wstring data((size + 1) / sizeof(wchar_t), L'\0');
    DWORD got = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    if (!data.empty() && ::RegQueryValueExW(AsKey(key), wideName.c_str(), nullptr, &type,
                                            reinterpret_cast<BYTE*>(data.data()), &got) != ERROR_SUCCESS)
        return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // Stored text need not end with a NUL: up to the first one or the data's end.
    const auto stored =
        data.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(got / sizeof(wchar_t), data.size()));
    const auto end = std::find(data.begin(), stored, L'\0');
    text = Utf8FromWide(data.data(), static_cast<std::size_t>(end - data.begin()));
    return true;
}

bool CurrentUserRegistry::WriteText(Key key, const char* name, std::string_view text) {
    std::wstring wideName, wide;
    if (!WideFromUtf8(name, wideName) || !WideFromUtf8(text, wide)) return false;
    const DWORD bytes = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(AsKey(key), wideName.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(wide.c_str()), bytes) == ERROR_SUCCESS;
}

}  // namespace kvl::win32
