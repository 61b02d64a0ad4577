// Builds a settings key of arbitrary values from the input, then runs the
// creation sequence on it, saves, and loads the saved values again.
// Any broken rule aborts, which the fuzzer reports with the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FormRig.h"
#include "settings/SettingRows.h"

namespace {

using namespace kvl;
using namespace kvl::test;

// The stored values' names, then a name that differs from one only in case
// and one the store never reads.
constexpr std::size_t kNameCount = kSettingCount + 2;
// Indexes below kSettingCount give the stored names, kSettingCount gives "MSHOWN", and anything
// higher gives "other". Callers reduce the index modulo kNameCount so that each name can come up.
const char* ValueName(std::size_t i) {
    if (i < kSettingCount) return kSettingRows[i].name;
    return i == kSettingCount ? "MSHOWN" : "other";
}
// The fuzz entry compares its type byte with the literal 8, the length of this table, so a change
// in length needs that bound changed too.
const std::uint32_t kTypes[] = {RegNone,           RegSz,      RegExpandSz, RegBinary, RegDword,
                                RegDwordBigEndian, RegMultiSz, RegQword};

// Unlike assert, this still checks when NDEBUG is defined.
void Require(bool ok, const char* rule) {
    if (ok) return;
    std::fprintf(stderr, "broken rule: %s\n", rule);
    std::abort();
}

// Reads past the end give 0 rather than fail, so loops must test size themselves to stop. The
// bytes stay the caller's.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t Byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
};

// The prefix only selects the format. The whole text must then equal the format, a row's name and
// a closing quote, so trailing text or an unlisted name is refused.
bool IsKnownError(const std::string& text) {
    for (const char* format :
         {"Failed to get data for '", "Invalid data type for '", "Failed to set data for '"}) {
        const std::size_t n = std::strlen(format);
        if (text.compare(0, n, format) != 0) continue;
        for (const SettingRow& row : kSettingRows)
            if (text == std::string(format) + row.name + "'") return true;
    }
    return false;
}

// Holds for the first load and the reload alike, and whether or not loading showed an error.
void RequireComplete(const TPowerCtrlForm& f) {
    const Settings& s = f.S;
    Require(s.FLowCpu >= 5 && s.FLowCpu <= 90, "low threshold in range");
    Require(s.FHighCpu >= 10 && s.FHighCpu <= 95, "high threshold in range");
    Require(s.FHighCpu >= s.FLowCpu + kThresholdGap, "high stays the gap above low");
    Require(s.FMinTime >= 3000 && s.FMinTime <= 20000, "minimum time in range");
    Require(s.FChecksTime >= 500 && s.FChecksTime <= 2000, "check time in range");
    Require(s.FLowCpu == f.TrackBarLow.Position() && s.FHighCpu == f.TrackBarHigh.Position() &&
                s.FMinTime == f.TrackBarTime.Position() && s.FChecksTime == f.TrackBarChecks.Position(),
            "fields equal the slider positions");
    Require(f.RefreshTimer.Interval() == s.FChecksTime, "the timer follows the check time");
    Require(f.RefreshTimer.Enabled() == !s.Paused && f.Run.FRunning == !s.Paused,
            "the pause state is applied");
    Require(f.LabelCPU.Caption() == (s.Paused ? "Paused." : "Calculating."), "the status text");
    Require(f.AppMessageInstalled(), "creation ran to its end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    FormRig first;
    const std::string path = kSettingsPath;
    // An even first byte, or empty input, adds no values and so covers a start without the key.
    if (in.Byte() & 1) {
        first.registry.Set(path, "unrelated", RegSz, {});  // the key exists, perhaps with no settings
        while (in.size > 0) {
            const char* name = ValueName(in.Byte() % kNameCount);
            const std::uint8_t t = in.Byte();
            // Bytes 0 to 7 pick a named type; others pass through as raw type numbers, so 200 is
            // stored as type 200.
            const std::uint32_t type = t < 8 ? kTypes[t] : t;
            std::size_t length = in.Byte();
            // 255 marks a longer length held in the next two bytes, up to 65535: 255, 1, 1 gives
            // 257.
            if (length == 255) length = static_cast<std::size_t>(in.Byte()) << 8 | in.Byte();
            std::vector<std::uint8_t> bytes;
            // A length beyond the remaining input yields a shorter, perhaps empty, value.
            for (std::size_t i = 0; i < length && in.size > 0; ++i) bytes.push_back(in.Byte());
            first.registry.Set(path, name, type, std::move(bytes));
        }
    }

    TPowerCtrlForm& f = first.Create();
    Require(first.host.boxes.size() <= 1, "at most one error while loading");
    if (!first.host.boxes.empty()) {
        Require(first.host.boxes[0].kind == MemoryWindowHost::BoxKind::Error, "an error box");
        Require(IsKnownError(first.host.boxes[0].text), "one of the three error texts with a value name");
    }
    RequireComplete(f);
    first.Pump();
    f.FormDestroy();
    Require(first.registry.OpenKeys() == 0, "every key closed");

    // What was saved loads again to the same state.
    FormRig second;
    // The dereference needs the key to exist by now, even if the input never created it. Types and
    // raw bytes are copied unchanged, unread names included.
    for (const auto& [name, value] : *first.registry.KeyValues(path))
        second.registry.Set(path, name, value.type, value.data);
    TPowerCtrlForm& g = second.Create();
    RequireComplete(g);
    // Each row is compared through the first member pointer that is set, with scheme as the
    // fallback, so a new kind of setting needs its own branch here.
    for (const SettingRow& row : kSettingRows)
        Require(row.flag != nullptr     ? g.S.*row.flag == f.S.*row.flag
                : row.number != nullptr ? g.S.*row.number == f.S.*row.number
                                        : g.S.*row.scheme == f.S.*row.scheme,
                "a save loads again to the same state");
    return 0;
}
