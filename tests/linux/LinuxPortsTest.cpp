/*
 * These tests feed known text to the /proc/stat parser and to the reader built on it, and compare
 * the idle, kernel and user times with sums worked out by hand. The table rows call the parser
 * directly. The StatFile cases keep one reader alive while its file is rewritten, so anything it
 * carries from one reading to the next would show. Outputs are preset to 1, 2 and 3 before a read
 * that should fail, which tells an untouched value from a zero. The last test covers the
 * conversion from UTF-16 to UTF-8.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>

#include "platform/linux/LinuxPorts.h"

namespace kvl::test {
namespace {

using linux_port::ParseProcStat;

constexpr std::uint64_t kUnit = 100'000;  // one tick at 100 per second, in 100 ns units

struct ProcStatRow {
    const char* label;
    const char* text;
    bool parsed;
    // Idle is idle plus iowait, user is user plus nice, and kernel is system, irq, softirq and
    // steal plus that idle sum. For "10 2 30 400 5 6 7 8 9 10" this gives 405, 12 and 30 + 6 + 7 +
    // 8 + 405 = 456; the two guest fields are not added.
    std::uint64_t idle, kernel, user;  // in ticks at 100 per second
};

const ProcStatRow kProcStatRows[] = {
    // user nice system idle iowait irq softirq steal guest guest_nice
    {"ten_fields", "cpu  10 2 30 400 5 6 7 8 9 10\ncpu0 1 1 1 1 1 1 1 1 1 1\n", true, 405,
     30 + 6 + 7 + 8 + 405, 12},
    {"after_other_lines", "intr 1 2\ncpu  1 0 1 10 0 0 0\n", true, 10, 11, 1},
    {"tab_separated", "cpu\t1\t2\t3\t4\n", true, 4, 7, 3},
    {"oldest_four_fields", "cpu 1 2 3 4\n", true, 4, 7, 3},
    {"no_newline_at_end", "cpu 1 2 3 4", true, 4, 7, 3},
    {"only_per_processor_lines", "cpu0 1 2 3 4\ncpu1 1 2 3 4\n", false, 0, 0, 0},
    {"three_fields", "cpu 1 2 3\n", false, 0, 0, 0},
    {"garbage_in_a_field", "cpu 1 2 x3 4\n", false, 0, 0, 0},
    {"empty", "", false, 0, 0, 0},
};

TEST(ProcStat, ReadsTheAggregateLineIntoTheMetersUnits) {
    for (const auto& r : kProcStatRows) {
        SCOPED_TRACE(r.label);
        SystemTimes t{FromU64(1), FromU64(2), FromU64(3)};
        EXPECT_EQ(ParseProcStat(r.text, 100, t), r.parsed);
        if (!r.parsed) {
            EXPECT_EQ(ToU64(t.Idle), 1u) << "a failed read leaves the values";
            EXPECT_EQ(ToU64(t.Kernel), 2u);
            EXPECT_EQ(ToU64(t.User), 3u);
            continue;
        }
        EXPECT_EQ(ToU64(t.Idle), r.idle * kUnit);
        EXPECT_EQ(ToU64(t.Kernel), r.kernel * kUnit);
        EXPECT_EQ(ToU64(t.User), r.user * kUnit);
    }
}

TEST(ProcStat, LargeCountsAndOtherTickRatesConvertExactly) {
    SystemTimes t;
    // A year of ticks on 64 processors at 1000 per second, beyond 32 bits.
    ASSERT_TRUE(ParseProcStat("cpu 0 0 0 2018304000000 0\n", 1000, t));
    // Multiplying this count by 10,000,000 before dividing by 1000 would give about 2.02e19, more
    // than 64 bits hold, so the conversion must avoid that intermediate product.
    EXPECT_EQ(ToU64(t.Idle), 2018304000000ull * 10'000);
    ASSERT_TRUE(ParseProcStat("cpu 0 0 0 7 0\n", 300, t));
    // 70,000,000 / 300 gives 233,333. Rounding the length of one tick first would give 7 * 33,333
    // = 233,331.
    EXPECT_EQ(ToU64(t.Idle), 7ull * 10'000'000 / 300);
    EXPECT_FALSE(ParseProcStat("cpu 1 2 3 4\n", 0, t));
}

TEST(ProcStat, TheKernelsOwnFileGivesGrowingTimes) {
    linux_port::ProcStatTimes times;
    FileTime idle{}, kernel{}, user{};
    times.GetSystemTimes(idle, kernel, user);
    EXPECT_GT(ToU64(kernel), 0u);
    EXPECT_LE(ToU64(idle), ToU64(kernel)) << "kernel time holds idle time";
    // Volatile keeps the compiler from dropping the loop, which burns processor time so that the
    // second reading has ticks to add.
    volatile std::uint64_t spin = 0;
    for (int i = 0; i < 50'000'000; ++i) spin = spin + static_cast<std::uint64_t>(i);
    FileTime idle2{}, kernel2{}, user2{};
    times.GetSystemTimes(idle2, kernel2, user2);
    EXPECT_GT(ToU64(kernel2) + ToU64(user2), ToU64(kernel) + ToU64(user));
    // Idle time may stand still while the processors are busy, so equality is allowed here.
    EXPECT_GE(ToU64(idle2), ToU64(idle));
}

TEST(ProcStat, AFileThatCannotBeReadLeavesTheValues) {
    linux_port::ProcStatTimes times("/nonexistent/stat");
    FileTime idle{1, 0}, kernel{2, 0}, user{3, 0};
    times.GetSystemTimes(idle, kernel, user);
    EXPECT_EQ(ToU64(idle), 1u);
    EXPECT_EQ(ToU64(kernel), 2u);
    EXPECT_EQ(ToU64(user), 3u);
}

// A file in the place of /proc/stat, written anew between readings.
class StatFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kvl-stat-XXXXXX";
        // mkstemp creates the file empty, so a reader made before the first Write already finds it
        // there.
        const int fd = ::mkstemp(pattern);
        ASSERT_GE(fd, 0);
        ::close(fd);
        path_ = pattern;
    }
    void TearDown() override { ::unlink(path_.c_str()); }
    void Write(const std::string& text) const {
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before the next reading.
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
    }
    // The three times of a reading, in ticks at 100 per second, starting from 1, 2 and 3 units.
    struct Ticks {
        std::uint64_t idle, kernel, user;
        bool operator==(const Ticks&) const = default;
        friend void PrintTo(const Ticks& t, std::ostream* os) {
            *os << "idle " << t.idle << ", kernel " << t.kernel << ", user " << t.user;
        }
    };
    Ticks Read(linux_port::ProcStatTimes& times) const {
        FileTime idle = FromU64(1), kernel = FromU64(2), user = FromU64(3);
        times.GetSystemTimes(idle, kernel, user);
        const long hz = ::sysconf(_SC_CLK_TCK);
        const std::uint64_t unit = 10'000'000 / static_cast<std::uint64_t>(hz);
        // Whole division turns the presets 1, 2 and 3 into 0 at usual tick rates, so a reading
        // that failed cannot pass for one of the expected results.
        return {ToU64(idle) / unit, ToU64(kernel) / unit, ToU64(user) / unit};
    }
    std::string path_;
};

TEST_F(StatFile, EachReadingTakesWhatTheFileHoldsThen) {
    linux_port::ProcStatTimes times(path_);
    Write("cpu  1 0 2 10 0 0 0 0\ncpu0 1 0 2 10 0 0 0 0\n");
    EXPECT_EQ(Read(times), (Ticks{10, 12, 1}));
    Write("cpu  5 0 4 20 1 0 0 0\ncpu0 5 0 4 20 1 0 0 0\n");
    // Idle is 20 + 1 = 21 and kernel 4 + 21 = 25.
    EXPECT_EQ(Read(times), (Ticks{21, 25, 5}))
        << "read again from the start, not from where the last one ended";
    Write("cpu  5 0 4 30 1 0 0 0\n");  // shorter than before: nothing of the old text is left
    EXPECT_EQ(Read(times), (Ticks{31, 35, 5}));
}

TEST_F(StatFile, ACpuLineFarFromTheStartIsFoundAndNeverTakenCut) {
    linux_port::ProcStatTimes times(path_);
    // The line runs across the end of the first 4096 bytes, cut after "cpu 7 0 8 1": a
    // reading of that beginning alone would give an idle time of 1.
    const std::string before = "intr " + std::string(4096 - 5 - 1 - 11, '0') + "\n";
    // The first line takes 5 + 4079 + 1 = 4085 bytes, so the eleven characters "cpu 7 0 8 1" end
    // exactly at byte 4096.
    Write(before + "cpu 7 0 8 123 0 0 0 0\n");
    EXPECT_EQ(Read(times), (Ticks{123, 131, 7}));
    // Far beyond it too, after lines of other counters.
    Write(std::string(3, '\n') + "intr " + std::string(20000, '1') + "\ncpu 2 0 3 40 0 0 0 0\n");
    EXPECT_EQ(Read(times), (Ticks{40, 43, 2}));
}

TEST_F(StatFile, AFileThatLosesItsCpuLineLeavesTheValuesAndOneThatGetsItBackIsReadAgain) {
    linux_port::ProcStatTimes times(path_);
    Write("cpu 1 0 1 10 0 0 0 0\n");
    EXPECT_EQ(Read(times), (Ticks{10, 11, 1}));
    // The file can still be read here and only the line is missing, which must leave the values
    // just as an unreadable file does.
    Write("intr 1 2 3\n");
    FileTime idle = FromU64(1), kernel = FromU64(2), user = FromU64(3);
    times.GetSystemTimes(idle, kernel, user);
    EXPECT_EQ(ToU64(idle), 1u);
    EXPECT_EQ(ToU64(kernel), 2u);
    EXPECT_EQ(ToU64(user), 3u);
    Write("cpu 1 0 1 50 0 0 0 0\n");
    EXPECT_EQ(Read(times), (Ticks{50, 51, 1}));
}

TEST(Utf8CodePage, ConvertsEveryPlaneAndReplacesHalfPairs) {
    linux_port::Utf8CodePage page;
    const char16_t text[] = u"Pla\u00e9n \u20ac \U0001F50B";
    EXPECT_EQ(page.FromUtf16(text, std::char_traits<char16_t>::length(text)),
              "Pla\xc3\xa9n \xe2\x82\xac \xf0\x9f\x94\x8b");
    // A high half followed by a letter, then a low half with nothing before it. Each becomes
    // U+FFFD and the letter between them survives.
    const char16_t broken[] = {u'a', 0xD83D, u'b', 0xDC0B};
    // The expected text is split before "b" because that letter is a hex digit and would otherwise
    // be taken into the \xbd escape.
    EXPECT_EQ(page.FromUtf16(broken, 4),
              "a\xef\xbf\xbd"
              "b\xef\xbf\xbd");
}

}  // namespace
}  // namespace kvl::test
