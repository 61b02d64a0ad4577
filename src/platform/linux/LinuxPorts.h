// The system ports on Linux: processor times from the kernel's statistics,
// text as UTF-8, the user's number format, and no power modes (the profiles
// of the power daemon are the schemes themselves, see PowerProfiles.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/SystemPorts.h"

namespace kvl::linux_port {

// The cumulative times of the "cpu" line of /proc/stat, in the 100 ns units
// the meter counts in: idle and iowait are idle; kernel time holds idle as
// on Windows. False, leaving `times` alone, when the text has no such line.
bool ParseProcStat(std::string_view text, long ticksPerSecond, SystemTimes& times);

class ProcStatTimes final : public ISystemTimes {
public:
    explicit ProcStatTimes(std::string path = "/proc/stat");
    ~ProcStatTimes() override;
    // A read that fails leaves the three values as they were.
    void GetSystemTimes(FileTime& idle, FileTime& kernel, FileTime& user) override;

private:
    // The file's beginning, read again from its start through the descriptor
    // kept open: the kernel makes the text anew at each read from offset 0,
    // so a tick costs one call and nothing is allocated. False when that
    // beginning holds no complete "cpu" line.
    bool ReadStart(SystemTimes& times);

    std::string path_;
    long ticksPerSecond_;
    int fd_ = -1;  // opened at the first reading, again after a failed one
};

// Linux text is UTF-8 throughout: nothing is lost in the conversion.
class Utf8CodePage final : public IAnsiCodePage {
public:
    std::string FromUtf16(const char16_t* text, std::size_t units) override;
};

// The decimal separator of the C library's locale, which the toolkit sets
// from the environment when it starts.
class CLocale final : public ILocale {
public:
    std::string DecimalSeparator() override;
};

// The system's real-time clock and the C library's time zone.
class WallClock final : public IClock {
public:
    std::int64_t NowMs() override;
    Time LocalTime(std::int64_t ms) override;
};

class NoPowerModes final : public IPowerModes {
public:
    bool Supported() override { return false; }
    std::uint32_t GetActiveScheme(Guid&) override { return 1; }
    std::uint32_t ReadPersonality(const Guid&, Guid&) override { return 1; }
    std::uint32_t SetMode(const Guid&) override { return 1; }
};

// Reads at most `limit` bytes of a file into `text` (more: false, as when it
// cannot be opened or read).
bool ReadFileText(const std::string& path, std::string& text, std::size_t limit);

// The running program file; empty when it cannot be told.
std::string ProgramPath();

// $XDG_CONFIG_HOME, or ~/.config when unset or not absolute.
std::string ConfigHome();

}  // namespace kvl::linux_port
