#include "settings/SettingsStore.h"

#include "platform/Registry.h"

namespace kvl {
namespace {

// The values in the order they are read; recovery from a failed read starts
// at the value that failed.
enum Step { kMShown, kPaused, kLowCpu, kHighCpu, kChecksTime, kMinTime, kLowScheme, kHighScheme, kDone };

void ApplyDefaultsFrom(Step from, SharedState& s) {
    constexpr SharedState d = DefaultSettings();
    switch (from) {
        case kMShown:
            s.FNoticeShown = d.FNoticeShown;
            [[fallthrough]];
        case kPaused:
            s.Paused = d.Paused;
            [[fallthrough]];
        case kLowCpu:
            s.FLowCpu = d.FLowCpu;
            [[fallthrough]];
        case kHighCpu:
            s.FHighCpu = d.FHighCpu;
            [[fallthrough]];
        case kChecksTime:
            s.FChecksTime = d.FChecksTime;
            [[fallthrough]];
        case kMinTime:
            s.FMinTime = d.FMinTime;
            [[fallthrough]];
        case kLowScheme:
            s.LowScheme = d.LowScheme;
            [[fallthrough]];
        case kHighScheme:
            s.HighScheme = d.HighScheme;
            [[fallthrough]];
        case kDone:
            break;
    }
}

}  // namespace

void LoadSettings(IRegistryPort& registry, SharedState& s, bool* schemesStored) {
    bool unasked = false;
    bool& stored = schemesStored != nullptr ? *schemesStored : unasked;
    stored = false;
    Registry reg(registry);
    if (!reg.OpenKeyReadOnly(kSettingsKey)) {
        ApplyDefaultsFrom(kMShown, s);
        return;
    }
    Step step = kMShown;
    try {
        s.FNoticeShown = reg.ReadString("MShown") == "yes";
        step = kPaused;
        s.Paused = reg.ReadInteger("paused") != 0;
        step = kLowCpu;
        s.FLowCpu = reg.ReadInteger("lowcpu");
        step = kHighCpu;
        s.FHighCpu = reg.ReadInteger("highcpu");
        step = kChecksTime;
        s.FChecksTime = reg.ReadInteger("checkstime");
        step = kMinTime;
        s.FMinTime = reg.ReadInteger("mintime");
        step = kLowScheme;
        stored = reg.ReadBinaryData("lowscheme", &s.LowScheme, sizeof(Guid)) > 0;
        step = kHighScheme;
        stored = reg.ReadBinaryData("highscheme", &s.HighScheme, sizeof(Guid)) > 0 || stored;
    } catch (const RegistryError&) {
        ApplyDefaultsFrom(step, s);
        throw;
    }
}

void SaveSettings(IRegistryPort& registry, const SharedState& s) {
    Registry reg(registry);
    if (!reg.OpenKey(kSettingsKey, true)) return;
    reg.WriteInteger("lowcpu", s.FLowCpu);
    reg.WriteInteger("highcpu", s.FHighCpu);
    reg.WriteInteger("checkstime", s.FChecksTime);
    reg.WriteInteger("mintime", s.FMinTime);
    reg.WriteBinaryData("lowscheme", &s.LowScheme, sizeof(Guid));
    reg.WriteBinaryData("highscheme", &s.HighScheme, sizeof(Guid));
    reg.WriteInteger("paused", s.Paused ? 1 : 0);
}

bool MarkNoticeShown(IRegistryPort& registry) {
    Registry reg(registry);
    if (!reg.OpenKey(kSettingsKey, true)) return false;
    reg.WriteString("MShown", "yes");
    return true;
}

}  // namespace kvl
