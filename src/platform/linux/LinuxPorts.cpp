/*
 * Answers the program's questions to the system from the C library and /proc. A reading of
 * processor times goes from GetSystemTimes to ReadStart, which reads the file's beginning through
 * a kept descriptor, and on to ParseProcStat, which turns ticks into 100 ns units. Only when that
 * fails is the whole file read with ReadFileText and parsed again. The functions for text, clock,
 * locale and paths keep no state between calls.
 */
#include "platform/linux/LinuxPorts.h"

#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace kvl::linux_port {
namespace {

constexpr std::uint64_t kUnitsPerSecond = 10'000'000;  // 100 ns units

// Ticks in 100 ns units, without overflow for any tick count a machine reaches.
std::uint64_t ToUnits(std::uint64_t ticks, long perSecond) {
    // Whole seconds and the remaining ticks are scaled apart to keep the products small: 12345
    // ticks at 100 a second give 123 * 10,000,000 plus 45 * 10,000,000 / 100, which is
    // 1,234,500,000. The rate must not be 0; ParseProcStat rules that out before it calls.
    const auto hz = static_cast<std::uint64_t>(perSecond);
    return ticks / hz * kUnitsPerSecond + ticks % hz * kUnitsPerSecond / hz;
}

}  // namespace

bool ReadFileText(const std::string& path, std::string& text, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Cleared only once the file is open, so a failed open leaves the caller's text as it was.
    text.clear();
    char buffer[4096];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            // Tested after the append: a file of exactly `limit` bytes goes on to the read that
            // returns 0 and succeeds, while one byte more ends in false.
            if (text.size() <= limit) continue;
            ok = false;
            break;
        }
        if (n < 0 && errno == EINTR) continue;
        ok = n == 0;
        break;
    }
    ::close(fd);
    return ok;
}

bool ParseProcStat(std::string_view text, long ticksPerSecond, SystemTimes& times) {
    if (ticksPerSecond <= 0) return false;
    // The aggregate line: "cpu" then blanks, before the per-processor "cpuN" lines.
    std::size_t at = 0;
    for (;;) {
        if (text.substr(at, 4) == "cpu " || text.substr(at, 4) == "cpu\t") break;
        const std::size_t next = text.find('\n', at);
        if (next == std::string_view::npos) return false;
        // At most the size of the text, where substr still gives an empty view instead of
        // throwing; the next find then ends the search.
        at = next + 1;
    }
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const char* p = text.data() + at + 3;
    const char* const stop = text.data() + end;
    // user nice system idle iowait irq softirq steal: later fields (guest
    // time) are already counted in user time.
    std::uint64_t field[8] = {};
    int count = 0;
    while (count < 8) {
        while (p < stop && (*p == ' ' || *p == '\t')) ++p;
        if (p == stop) break;
        const auto [next, ec] = std::from_chars(p, stop, field[count]);
        // A number too large for 64 bits, a sign, or a letter right after the digits as in "12x"
        // rejects the whole line.
        if (ec != std::errc() || (next < stop && *next != ' ' && *next != '\t')) return false;
        p = next;
        ++count;
    }
    if (count < 4) return false;  // every kernel since 2.6 gives at least these
    const std::uint64_t user = field[0] + field[1];
    const std::uint64_t idle = field[3] + field[4];
    // Idle is part of kernel time, so the busy share is kernel + user - idle. With user 100,
    // system 50, idle 800, iowait 50 and the rest 0, idle is 850, kernel 900 and user 100: 150
    // busy ticks of 1000. Fields the line lacks count as 0.
    const std::uint64_t kernel = field[2] + field[5] + field[6] + field[7] + idle;
    times.Idle = FromU64(ToUnits(idle, ticksPerSecond));
    times.Kernel = FromU64(ToUnits(kernel, ticksPerSecond));
    times.User = FromU64(ToUnits(user, ticksPerSecond));
    return true;
}

ProcStatTimes::ProcStatTimes(std::string path)
    : path_(std::move(path)), ticksPerSecond_(::sysconf(_SC_CLK_TCK)) {}

ProcStatTimes::~ProcStatTimes() {
    if (fd_ >= 0) ::close(fd_);
}

bool ProcStatTimes::ReadStart(SystemTimes& times) {
    if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    char buffer[4096];
    ssize_t n;
    do {
        n = ::pread(fd_, buffer, sizeof buffer, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {  // opened again at the next reading
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    std::string_view text(buffer, static_cast<std::size_t>(n));
    // A full buffer may end inside a line: only its complete lines count.
    if (n == static_cast<ssize_t>(sizeof buffer)) text = text.substr(0, text.rfind('\n') + 1);
    // A full buffer without any newline arrives here empty, since npos + 1 wraps to 0, and so
    // fails to parse.
    return ParseProcStat(text, ticksPerSecond_, times);
}

void ProcStatTimes::GetSystemTimes(FileTime& idle, FileTime& kernel, FileTime& user) {
    SystemTimes times{idle, kernel, user};
    if (!ReadStart(times)) {
        // Where the "cpu" line is not at the beginning, the whole file.
        std::string text;
        if (!ReadFileText(path_, text, 1 << 20) || !ParseProcStat(text, ticksPerSecond_, times)) return;
    }
    idle = times.Idle;
    kernel = times.Kernel;
    user = times.User;
}

std::string Utf8CodePage::FromUtf16(const char16_t* text, std::size_t units) {
    std::string out;
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair and steps over its second unit: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(text[++i]) - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // half a pair
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::int64_t WallClock::NowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

IClock::Time WallClock::LocalTime(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) return {};
    return {local.tm_hour, local.tm_min, local.tm_sec};
}

std::string CLocale::DecimalSeparator() {
    const std::lconv* conv = std::localeconv();
    return conv != nullptr && conv->decimal_point != nullptr && *conv->decimal_point != '\0'
               ? conv->decimal_point
               : ".";
}

std::string ProgramPath() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no NUL and cuts silently, so a result that fills the buffer may be incomplete
    // and counts as unknown.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config";
}

}  // namespace kvl::linux_port
