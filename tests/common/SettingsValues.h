// Settings states shared by the settings tests of every backend.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/SharedState.h"
#include "settings/SettingsStore.h"

namespace kvl::test {

inline constexpr Guid kG1 = ParseGuid("{11111111-2222-3333-4455-66778899aabb}");
inline constexpr Guid kG2 = ParseGuid("{99999999-8888-7777-6655-443322110000}");

// A complete stored state in which every value differs from its default.
inline SharedState FullState() {
    SharedState s;
    s.FNoticeShown = true;
    s.Paused = true;
    s.FLowCpu = 30;
    s.FHighCpu = 60;
    s.FChecksTime = 1500;
    s.FMinTime = 6000;
    s.LowScheme = kG1;
    s.HighScheme = kG2;
    return s;
}

inline SharedState DefaultState() {
    return DefaultSettings();
}

// What a state held before loading: differs from the stored and the default
// values alike, so whatever loading leaves untouched shows.
inline constexpr Guid kBefore = ParseGuid("{0f0e0d0c-0b0a-0908-0706-050403020100}");
inline SharedState BeforeState() {
    SharedState s;
    s.FNoticeShown = true;
    s.Paused = true;
    s.FLowCpu = s.FHighCpu = s.FChecksTime = s.FMinTime = -7;
    s.LowScheme = s.HighScheme = kBefore;
    return s;
}

// The stored values in the order the store reads them: after a value that
// cannot be read, it and every later one take their defaults.
struct StoredField {
    const char* name;
    void (*copy)(SharedState& to, const SharedState& from);
};
inline constexpr StoredField kReadOrder[] = {
    {"MShown", [](SharedState& t, const SharedState& f) { t.FNoticeShown = f.FNoticeShown; }},
    {"paused", [](SharedState& t, const SharedState& f) { t.Paused = f.Paused; }},
    {"lowcpu", [](SharedState& t, const SharedState& f) { t.FLowCpu = f.FLowCpu; }},
    {"highcpu", [](SharedState& t, const SharedState& f) { t.FHighCpu = f.FHighCpu; }},
    {"checkstime", [](SharedState& t, const SharedState& f) { t.FChecksTime = f.FChecksTime; }},
    {"mintime", [](SharedState& t, const SharedState& f) { t.FMinTime = f.FMinTime; }},
    {"lowscheme", [](SharedState& t, const SharedState& f) { t.LowScheme = f.LowScheme; }},
    {"highscheme", [](SharedState& t, const SharedState& f) { t.HighScheme = f.HighScheme; }},
};

// The defaults for `name` and every value read after it.
inline void DefaultsFrom(const std::string& name, SharedState& s) {
    const SharedState d = DefaultState();
    bool on = false;
    for (const StoredField& f : kReadOrder) {
        on = on || name == f.name;
        if (on) f.copy(s, d);
    }
    EXPECT_TRUE(on) << "the store reads no value named " << name;
}

// The eight stored settings, compared one by one so a failure names the value.
inline void ExpectSettings(const SharedState& got, const SharedState& want) {
    EXPECT_EQ(got.FNoticeShown, want.FNoticeShown);
    EXPECT_EQ(got.Paused, want.Paused);
    EXPECT_EQ(got.FLowCpu, want.FLowCpu);
    EXPECT_EQ(got.FHighCpu, want.FHighCpu);
    EXPECT_EQ(got.FChecksTime, want.FChecksTime);
    EXPECT_EQ(got.FMinTime, want.FMinTime);
    EXPECT_TRUE(got.LowScheme == want.LowScheme) << "low scheme";
    EXPECT_TRUE(got.HighScheme == want.HighScheme) << "high scheme";
}

}  // namespace kvl::test
