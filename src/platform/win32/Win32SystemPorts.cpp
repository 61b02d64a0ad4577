#include "platform/win32/Win32SystemPorts.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <powrprof.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "platform/win32/RuntimeFunctions.h"
#include "platform/win32/WideText.h"

namespace kvl::win32 {
namespace {

static_assert(sizeof(FileTime) == sizeof(FILETIME), "FileTime mirrors FILETIME");
static_assert(sizeof(Guid) == sizeof(::GUID), "Guid mirrors GUID");

// The two types share their layout; the platform reads and writes them in place.
::FILETIME* AsFiletime(FileTime& t) noexcept {
    return reinterpret_cast<::FILETIME*>(&t);
}
const ::GUID* AsGuid(const Guid* g) noexcept {
    return reinterpret_cast<const ::GUID*>(g);
}

HKEY AsKey(IRegistryPort::Key key) noexcept {
    return reinterpret_cast<HKEY>(key);
}

}  // namespace

void SystemTimes::GetSystemTimes(FileTime& idle, FileTime& kernel, FileTime& user) {
    ::GetSystemTimes(AsFiletime(idle), AsFiletime(kernel), AsFiletime(user));
}

std::uint32_t PowerSchemes::Enumerate(const Guid* scheme, const Guid* subgroup, std::uint32_t accessFlags,
                                      std::uint32_t index, std::uint8_t* buffer, std::uint32_t* bufferSize) {
    DWORD size = *bufferSize;
    const DWORD result =
        ::PowerEnumerate(nullptr, AsGuid(scheme), AsGuid(subgroup),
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

// GUID_POWERSCHEME_PERSONALITY, a setting at the plan's own level.
constexpr ::GUID kPersonalitySetting = {
    0x245d8541, 0x3943, 0x4422, {0xb0, 0x25, 0x13, 0xa7, 0x84, 0xf6, 0x79, 0xb7}};
constexpr ::GUID kNoSubgroup = {0xfea3413e, 0x7e05, 0x4911, {0x9a, 0x71, 0x70, 0x03, 0x31, 0xf1, 0xc2, 0x94}};
// The personality's indices, as a query of the setting ("Power plan type",
// alias PERSONALITY) with powercfg lists them: 0 Power saver, 1 High
// performance, 2 Balanced; each as the built-in plan of that purpose.
constexpr Guid kPersonalities[] = {kPowerSaverPlan, ParseGuid("{8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c}"),
                                   kBalancedPlan};

}  // namespace

// Newer systems only, and missing from Wine's library: looked up.
bool PowerSchemes::SetByPolicy() {
    const auto check = KVL_LOOKUP(PowerLibrary(), PowerSettingAccessCheck);
    return check != nullptr && check(ACCESS_ACTIVE_SCHEME, nullptr) == ERROR_ACCESS_DISABLED_BY_POLICY;
}

void PowerModes::Resolve() {
    if (resolved_) return;
    resolved_ = true;
    const HMODULE library = PowerLibrary();
    getActive_ = KVL_LOOKUP(library, PowerGetActiveScheme);
    if (getActive_ == nullptr) return;  // a mode could not be put on top of Balanced
    readAcValue_ = KVL_LOOKUP(library, PowerReadACValue);
    ::GUID probe{};
    getAc_ = KVL_LOOKUP(library, PowerGetUserConfiguredACPowerMode);
    getDc_ = KVL_LOOKUP(library, PowerGetUserConfiguredDCPowerMode);
    setAc_ = KVL_LOOKUP(library, PowerSetUserConfiguredACPowerMode);
    setDc_ = KVL_LOOKUP(library, PowerSetUserConfiguredDCPowerMode);
    if (getAc_ != nullptr && getDc_ != nullptr && setAc_ != nullptr && setDc_ != nullptr &&
        getAc_(&probe) == ERROR_SUCCESS) {
        functions_ = Functions::UserConfigured;
        return;
    }
    getOverlay_ = KVL_LOOKUP(library, PowerGetEffectiveOverlayScheme);
    setOverlay_ = KVL_LOOKUP(library, PowerSetActiveOverlayScheme);
    if (getOverlay_ == nullptr || setOverlay_ == nullptr || getOverlay_(&probe) != ERROR_SUCCESS) return;
    functions_ = Functions::Overlay;
    getActual_ = KVL_LOOKUP(library, PowerGetActualOverlayScheme);
    if (getActual_ != nullptr && getActual_(&probe) != ERROR_SUCCESS) getActual_ = nullptr;
}

// The effective overlay is not the user's choice: battery saver and other
// signals of the system's put theirs on top of it for a while.
bool PowerModes::TellsUsersMode() {
    const Functions functions = InUse();
    return functions == Functions::UserConfigured ||
           (functions == Functions::Overlay && getActual_ != nullptr);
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
    DWORD result = getActive_(nullptr, &active);
    if (result == ERROR_SUCCESS && active == nullptr) result = ERROR_INVALID_DATA;
    if (result == ERROR_SUCCESS) std::memcpy(static_cast<void*>(&scheme), active, sizeof scheme);
    if (active != nullptr) ::LocalFree(active);  // the platform allocated it
    return result;
}

// Windows keeps the personality as an index setting, a DWORD; the built-in
// plan's identifier, 16 bytes, is taken too. Any other answer says nothing.
std::uint32_t PowerModes::ReadPersonality(const Guid& plan, Guid& personality) {
    if (InUse() == Functions::None || readAcValue_ == nullptr) return ERROR_CALL_NOT_IMPLEMENTED;
    alignas(::GUID) UCHAR value[sizeof(::GUID)] = {};
    ULONG type = 0;
    DWORD size = sizeof value;
    const DWORD result =
        readAcValue_(nullptr, AsGuid(&plan), &kNoSubgroup, &kPersonalitySetting, &type, value, &size);
    if (result != ERROR_SUCCESS) return result;
    if (size == sizeof(DWORD)) {
        DWORD index = 0;
        std::memcpy(&index, value, sizeof index);
        if (index >= std::size(kPersonalities)) return ERROR_INVALID_DATA;
        personality = kPersonalities[index];
        return ERROR_SUCCESS;
    }
    if (size != sizeof(::GUID)) return ERROR_INVALID_DATA;
    std::memcpy(static_cast<void*>(&personality), value, sizeof personality);
    return ERROR_SUCCESS;
}

std::uint32_t PowerModes::GetMode(bool onBattery, Guid& mode) {
    ::GUID value{};
    DWORD result = ERROR_CALL_NOT_IMPLEMENTED;
    switch (InUse()) {
        case Functions::UserConfigured:
            result = onBattery ? getDc_(&value) : getAc_(&value);
            break;
        case Functions::Overlay:
            result = getActual_ != nullptr ? getActual_(&value) : getOverlay_(&value);
            break;
        case Functions::None:
            break;
    }
    if (result == ERROR_SUCCESS) std::memcpy(static_cast<void*>(&mode), &value, sizeof mode);
    return result;
}

// Both sets count, for mains and battery alike. Microsoft documents neither
// function as failing on a machine without a battery; the DC mode is the
// user's setting for when one is in use, stored whether or not one is
// there. A refusal of either therefore means the mode asked for is not the
// machine's in every state it can be in, and is told as a failure.
std::uint32_t PowerModes::SetMode(const Guid& mode) {
    switch (InUse()) {
        case Functions::UserConfigured: {
            // Both, whichever the machine runs on now: a mode set for AC alone
            // would be lost when the charger is pulled.
            const DWORD ac = setAc_(AsGuid(&mode));
            const DWORD dc = setDc_(AsGuid(&mode));
            return ac != ERROR_SUCCESS ? ac : dc;
        }
        case Functions::Overlay:
            return setOverlay_(AsGuid(&mode));
        case Functions::None:
            break;
    }
    return ERROR_CALL_NOT_IMPLEMENTED;
}

// The toolchain's own declarations, never called, agree, convention included.
static_assert(std::is_same_v<fn::CallNtPowerInformation, decltype(&::CallNtPowerInformation)>);
static_assert(std::is_same_v<PowerSource::StatusFunction, decltype(&::GetSystemPowerStatus)>);

namespace {

// SYSTEM_POWER_STATUS: ACLineStatus 0 is offline (1 online, 255 unknown);
// BatteryFlag 128 says the system has no battery, and 255, a state that is
// unknown, holds that bit too: neither is taken for a battery. Any other
// value is a battery's charge (0 between low and high). Read as the battery
// state is: running on a battery needs one.
kvl::PowerSource FromStatus(const SYSTEM_POWER_STATUS& status) noexcept {
    constexpr BYTE kOffline = 0, kNoBattery = 128;
    const bool battery = (status.BatteryFlag & kNoBattery) == 0;
    return {.batteryPresent = battery, .onBattery = battery && status.ACLineStatus == kOffline};
}

}  // namespace

kvl::PowerSource PowerSource::Read() {
    if (!resolved_) {
        resolved_ = true;
        batteryState_ = KVL_LOOKUP(PowerLibrary(), CallNtPowerInformation);
        status_ = &::GetSystemPowerStatus;
    }
    if (batteryState_ != nullptr) {
        SYSTEM_BATTERY_STATE state{};
        if (batteryState_(SystemBatteryState, nullptr, 0, &state, sizeof state) == 0) {  // STATUS_SUCCESS
            // A UPS's battery is present as a laptop's is; it only bridges
            // an outage, and is no battery to keep settings for.
            SYSTEM_POWER_CAPABILITIES capabilities{};
            const bool shortTerm =
                batteryState_(SystemPowerCapabilities, nullptr, 0, &capabilities, sizeof capabilities) == 0 &&
                capabilities.BatteriesAreShortTerm != FALSE;
            const bool battery = state.BatteryPresent != FALSE && !shortTerm;
            return {.batteryPresent = battery, .onBattery = battery && state.AcOnLine == FALSE};
        }
    }
    SYSTEM_POWER_STATUS status{};
    if (status_ != nullptr && status_(&status) != FALSE) return FromStatus(status);
    return {};
}

ActiveScheme ActiveSchemePort::Read() {
    if (!resolved_) {
        resolved_ = true;
        getActive_ = KVL_LOOKUP(PowerLibrary(), PowerGetActiveScheme);
    }
    if (!told_.load() || getActive_ == nullptr) return {};
    ActiveScheme scheme;
    ::GUID* active = nullptr;
    const DWORD result = getActive_(nullptr, &active);
    const bool read = result == ERROR_SUCCESS && active != nullptr;
    if (read) std::memcpy(static_cast<void*>(&scheme.plan), active, sizeof scheme.plan);
    if (active != nullptr) ::LocalFree(active);  // the platform allocated it
    if (!read) return {};
    // A mode is in force only on a plan that takes modes: on another the
    // plan alone says what the machine runs.
    if (modes_.Supported() && modes_.TakesModes(scheme.plan)) {
        if (!modes_.TellsUsersMode()) {
            scheme.modes = ActiveScheme::Mode::Untold;
        } else {
            if (modes_.GetMode(source_.Read().onBattery, scheme.mode) != ERROR_SUCCESS) return {};
            scheme.modes = ActiveScheme::Mode::Told;
        }
    }
    scheme.known = true;
    return scheme;
}

std::string AnsiCodePage::FromUtf16(const char16_t* text, std::size_t units) {
    return NarrowFromWide(CP_ACP, reinterpret_cast<const wchar_t*>(text), units);
}

// In milliseconds of the FILETIME scale (since 1601, UTC).
std::int64_t SystemClock::NowMs() {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) / 10000);
}

IClock::Time SystemClock::LocalTime(std::int64_t ms) {
    const std::uint64_t ticks = static_cast<std::uint64_t>(ms) * 10000;
    const FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    FILETIME local{};
    SYSTEMTIME time{};
    if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &time)) return {};
    return {time.wHour, time.wMinute, time.wSecond};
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
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS)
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

void CurrentUserRegistry::Close(Key key) {
    ::RegCloseKey(AsKey(key));
}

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
