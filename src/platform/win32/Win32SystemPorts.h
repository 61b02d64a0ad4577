// The system ports over kernel32, powrprof, advapi32 and the ANSI code page,
// and the port set that makes them with the program watch.
#pragma once

#include <atomic>

#include "platform/SystemPorts.h"
#include "platform/win32/Handles.h"
#include "platform/win32/ProgramWatchPort.h"
#include "platform/win32/RuntimeFunctions.h"

namespace kvl::win32 {

// The full path of the running program file, in UTF-8.
std::string ProgramPath();

class SystemTimes final : public ISystemTimes {
public:
    void GetSystemTimes(FileTime& idle, FileTime& kernel, FileTime& user) override;
};

class PowerSchemes final : public IPowerSchemes {
public:
    std::uint32_t Enumerate(const Guid* scheme, const Guid* subgroup, std::uint32_t accessFlags,
                            std::uint32_t index, std::uint8_t* buffer, std::uint32_t* bufferSize) override;
    std::uint32_t ReadFriendlyName(const Guid* scheme, const Guid* subgroup, const Guid* setting,
                                   std::uint8_t* buffer, std::uint32_t* bufferSize) override;
    std::uint32_t SetActiveScheme(const Guid* scheme) override;
    // PowerSettingAccessCheck(ACCESS_ACTIVE_SCHEME, NULL), where the system has it.
    bool SetByPolicy() override;
};

// The power mode functions, looked up in the loaded powrprof at the first
// question: they exist on newer systems only, and an import of them would
// stop the program from loading anywhere else. The documented functions of
// Windows 11 are preferred; where only the older overlay functions exist,
// those serve. A set counts only when all its functions are there and its
// query answers.
class PowerModes final : public IPowerModes {
public:
    enum class Functions { None, Overlay, UserConfigured };

    bool Supported() override;
    std::uint32_t GetActiveScheme(Guid& scheme) override;
    std::uint32_t ReadPersonality(const Guid& plan, Guid& personality) override;
    std::uint32_t SetMode(const Guid& mode) override;
    // The set in use (resolves it first).
    Functions InUse();
    // The user's mode: on the documented functions the one for the source
    // the machine runs on (DC on a battery, AC otherwise), on the overlay
    // functions the user's overlay where the system tells it (the actual
    // overlay), else the effective one. ERROR_CALL_NOT_IMPLEMENTED where the
    // system has no modes.
    std::uint32_t GetMode(bool onBattery, Guid& mode);
    // Whether GetMode answers the mode the user chose, not one the system
    // put on top of it for a while.
    bool TellsUsersMode();

private:
    void Resolve();

    bool resolved_ = false;
    Functions functions_ = Functions::None;
    fn::PowerGetActiveScheme getActive_ = nullptr;
    fn::PowerReadACValue readAcValue_ = nullptr;  // the personality; optional
    fn::PowerGetUserConfiguredACPowerMode getAc_ = nullptr;
    fn::PowerGetUserConfiguredDCPowerMode getDc_ = nullptr;
    fn::PowerGetEffectiveOverlayScheme getOverlay_ = nullptr;
    fn::PowerGetActualOverlayScheme getActual_ = nullptr;  // where it answers
    fn::PowerSetUserConfiguredACPowerMode setAc_ = nullptr;
    fn::PowerSetUserConfiguredDCPowerMode setDc_ = nullptr;
    fn::PowerSetActiveOverlayScheme setOverlay_ = nullptr;
};

// The power source, from CallNtPowerInformation(SystemBatteryState), looked
// up in the loaded powrprof at the first reading; where that is missing or
// fails, from kernel32's GetSystemPowerStatus; where that fails too, mains
// power without a battery.
class PowerSource final : public IPowerSourcePort {
public:
    using StatusFunction = BOOL(WINAPI*)(LPSYSTEM_POWER_STATUS status);

    PowerSource() noexcept = default;
    // These two in place of the system's; either may be null, as a function
    // the system lacks.
    PowerSource(fn::CallNtPowerInformation batteryState, StatusFunction status) noexcept
        : resolved_(true), batteryState_(batteryState), status_(status) {}

    kvl::PowerSource Read() override;

private:
    bool resolved_ = false;
    fn::CallNtPowerInformation batteryState_ = nullptr;
    StatusFunction status_ = nullptr;
};

// The scheme in force: the active plan (PowerGetActiveScheme, looked up)
// and, where the system has power modes and the plan takes them (Balanced
// or a plan of its personality), the user's mode on top of it
// (PowerModes::GetMode, for the source the power source port reads). Where
// the system tells only the effective mode, which the system's own signals
// override, the mode is in force but untold.
//
// Known only once it has been told that the system told the active plan
// (Told): Windows tells GUID_ACTIVE_POWERSCHEME to the window shell's
// registration at once and at every change, so a system that never tells
// it does not track the plan. Wine is one: its own library answers
// PowerGetActiveScheme with a fixed plan whatever was activated and takes
// registrations without calling back, its user32 sends no power setting
// broadcast, and what it answers must not count as the plan in force.
// The shell's registration serves the port too: one of the port's own,
// made later, could be called back only after the shell's word had made
// the form read, and that reading, unknown, would stand until the next
// change. Also unknown while the plan or, where there are modes, the mode
// cannot be read.
class ActiveSchemePort final : public IActiveSchemePort {
public:
    ActiveSchemePort(PowerModes& modes, IPowerSourcePort& source) noexcept : modes_(modes), source_(source) {}
    // This one in place of the system's; null, as a function the system lacks.
    ActiveSchemePort(PowerModes& modes, IPowerSourcePort& source, fn::PowerGetActiveScheme getActive) noexcept
        : modes_(modes), source_(source), resolved_(true), getActive_(getActive) {}

    ActiveScheme Read() override;
    // The system told the active plan. Any thread: the system's callback
    // calls it on a thread of its own.
    void Told() noexcept { told_.store(true); }

private:
    PowerModes& modes_;
    IPowerSourcePort& source_;
    bool resolved_ = false;
    fn::PowerGetActiveScheme getActive_ = nullptr;
    std::atomic<bool> told_{false};
};

class AnsiCodePage final : public IAnsiCodePage {
public:
    std::string FromUtf16(const char16_t* text, std::size_t units) override;
};

// The user's decimal separator (LOCALE_SDECIMAL of the user's default locale).
class UserLocale final : public ILocale {
public:
    std::string DecimalSeparator() override;
};

// The system time, and the local time of the user's time zone.
class SystemClock final : public IClock {
public:
    std::int64_t NowMs() override;
    Time LocalTime(std::int64_t ms) override;
};

// HKEY_CURRENT_USER through the registry's A functions; Unicode text
// through the W functions, in UTF-16.
class CurrentUserRegistry final : public IRegistryPort {
public:
    bool OpenRead(const std::string& path, Key& key) override;
    bool OpenCreate(const std::string& path, Key& key) override;
    bool OpenValues(const std::string& path, Key& key) override;  // KEY_QUERY_VALUE | KEY_SET_VALUE
    bool Query(Key key, const char* name, std::uint32_t& type, std::uint32_t& size) override;
    bool Read(Key key, const char* name, std::uint32_t& type, std::uint8_t* data,
              std::uint32_t& size) override;
    bool Write(Key key, const char* name, std::uint32_t type, const std::uint8_t* data,
               std::uint32_t size) override;
    bool Delete(Key key, const char* name) override;
    void Close(Key key) override;
    bool ReadText(Key key, const char* name, std::string& text) override;
    bool WriteText(Key key, const char* name, std::string_view text) override;
};

// Every port a program over this system needs, made together.
struct SystemPortSet {
    SystemTimes times;
    PowerSchemes power;
    AnsiCodePage codePage;
    CurrentUserRegistry registry;
    UserLocale locale;
    PowerModes modes;
    PowerSource source;
    ActiveSchemePort active{modes, source};
    SystemClock clock;
    ProgramWatchPort programs;

    FormPorts Ports() {
        return {.times = times,
                .power = power,
                .codePage = codePage,
                .registry = registry,
                .locale = locale,
                .modes = modes,
                .source = source,
                .active = active,
                .clock = clock,
                .programs = programs,
                .programPath = ProgramPath()};
    }
};

}  // namespace kvl::win32
