// The system ports over kernel32, powrprof, advapi32 and the ANSI code page.
#pragma once

#include "platform/SystemPorts.h"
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

private:
    void Resolve();

    bool resolved_ = false;
    Functions functions_ = Functions::None;
    fn::PowerGetActiveScheme getActive_ = nullptr;
    fn::PowerReadACValue readAcValue_ = nullptr;  // the personality; optional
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

class AnsiCodePage final : public IAnsiCodePage {
public:
    std::string FromUtf16(const char16_t* text, std::size_t units) override;
};

// The user's decimal separator (LOCALE_SDECIMAL of the user's default locale).
class UserLocale final : public ILocale {
public:
    std::string DecimalSeparator() override;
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
    NothingTold active;  // until the system is asked

    FormPorts Ports() {
        return {.times = times,
                .power = power,
                .codePage = codePage,
                .registry = registry,
                .locale = locale,
                .modes = modes,
                .source = source,
                .active = active,
                .programPath = ProgramPath()};
    }
};

}  // namespace kvl::win32
