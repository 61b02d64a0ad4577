// Starting at logon (the Run value behind the tray menu's check mark) and
// waking from sleep, on the in-memory backend.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "FormRig.h"
#include "settings/LogonStart.h"

namespace kvl::test {
namespace {

const std::string kRunPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kHere = "C:\\Program Files\\KVLPowerCtrl\\KVLPowerCtrl.exe";
const std::string kHereQuoted = "\"" + kHere + "\"";

struct RunValueCase {
    const char* label;
    std::optional<std::uint32_t> type;  // none: no value
    std::string text;                   // the stored text (without its NUL)
    bool refused;                       // writes and deletes of the value fail
    bool checked;                       // the menu's check mark when it opens
    std::string afterStart;             // the value after a start ("" when absent)
};

std::string StoredText(const MemoryRegistry& registry) {
    const auto* v = registry.Find(kRunPath, kRunValue);
    if (v == nullptr) return "";
    std::string text(v->data.begin(), v->data.end());
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

class RunValue : public ::testing::TestWithParam<RunValueCase> {
protected:
    void Plant(FormRig& rig) const {
        const RunValueCase& c = GetParam();
        rig.registry.SetString(kRunPath, "Other program", "\"C:\\other.exe\"");  // the key is shared
        if (c.type) {
            std::vector<std::uint8_t> data(c.text.begin(), c.text.end());
            if (*c.type != RegDword) data.push_back(0);
            rig.registry.Set(kRunPath, kRunValue, *c.type, data);
        }
        if (c.refused) rig.registry.refusedWrites.insert(kRunValue);
    }
    TPowerCtrlForm& Start(FormRig& rig) const {
        rig.programPath = kHere;
        Plant(rig);
        TPowerCtrlForm& f = rig.Create();
        rig.form->Guarded([&] { f.CheckLogonStart(); });
        return f;
    }
};

TEST_P(RunValue, StartFollowsAMovedProgramAndTheMenuShowsTheValue) {
    const RunValueCase& c = GetParam();
    FormRig rig;
    TPowerCtrlForm& f = Start(rig);
    const bool rewriteRefused =
        c.refused && c.type && *c.type == RegSz && c.text != kHereQuoted && c.afterStart == c.text;
    EXPECT_EQ(rig.host.boxes.size(), rewriteRefused ? 1u : 0u);
    if (rewriteRefused) EXPECT_EQ(rig.host.boxes[0].text, "Failed to set data for 'KVLPowerCtrl'");
    EXPECT_EQ(StoredText(rig.registry), c.afterStart);
    EXPECT_NE(rig.registry.Find(kRunPath, "Other program"), nullptr);

    f.TrayPopupMenu.Popup();
    EXPECT_EQ(f.StartWithWindows1.Checked(), c.checked);
}

TEST_P(RunValue, CheckingAndUncheckingWriteAndDeleteTheValue) {
    const RunValueCase& c = GetParam();
    FormRig rig;
    TPowerCtrlForm& f = Start(rig);
    rig.host.boxes.clear();
    rig.form->FormHide();  // the settings key as a running program leaves it
    ASSERT_NE(rig.registry.KeyValues(kSettingsPath), nullptr);
    const auto settingsBefore = *rig.registry.KeyValues(kSettingsPath);

    // Two clicks from the menu as it opens: each flips what the registry holds.
    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(click);
        f.TrayPopupMenu.Popup();
        const bool on = !f.StartWithWindows1.Checked();
        const std::size_t boxes = rig.host.boxes.size();
        f.Guarded([&] { f.StartWithWindows1.Click(); });
        if (c.refused) {
            ASSERT_EQ(rig.host.boxes.size(), boxes + 1);
            EXPECT_EQ(rig.host.boxes.back().kind, MemoryWindowHost::BoxKind::Error);
            EXPECT_EQ(rig.host.boxes.back().text,
                      std::string(on ? "Failed to set data for 'KVLPowerCtrl'"
                                     : "Failed to delete data for 'KVLPowerCtrl'"));
            EXPECT_EQ(f.StartWithWindows1.Checked(), StartsWithWindows(rig.registry))
                << "the mark tells the truth";
        } else {
            EXPECT_TRUE(rig.host.boxes.empty());
            EXPECT_EQ(StoredText(rig.registry), on ? kHereQuoted : "");
            EXPECT_EQ(f.StartWithWindows1.Checked(), on);
            if (on) EXPECT_EQ(rig.registry.Find(kRunPath, kRunValue)->type, RegSz);
        }
    }
    EXPECT_FALSE(rig.host.terminated);
    const auto& settingsAfter = *rig.registry.KeyValues(kSettingsPath);
    ASSERT_EQ(settingsAfter.size(), settingsBefore.size()) << "the settings key is not touched";
    for (const auto& [name, value] : settingsBefore)
        EXPECT_EQ(settingsAfter.at(name).data, value.data) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunValue,
    ::testing::Values(
        RunValueCase{"absent", std::nullopt, "", false, false, ""},
        RunValueCase{"same_path", RegSz, kHereQuoted, false, true, kHereQuoted},
        RunValueCase{"same_path_in_other_case", RegSz,
                     "\"c:\\PROGRAM FILES\\kvlpowerctrl\\KVLPowerCtrl.EXE\"", false, true,
                     "\"c:\\PROGRAM FILES\\kvlpowerctrl\\KVLPowerCtrl.EXE\""},
        RunValueCase{"other_path_unquoted_with_an_argument", RegSz, "C:\\Tools\\KVLPowerCtrl.exe /x", false,
                     true, kHereQuoted},
        RunValueCase{"other_path", RegSz, "\"D:\\Old place\\KVLPowerCtrl.exe\"", false, true, kHereQuoted},
        RunValueCase{"expandable_other_path", RegExpandSz, "\"%TEMP%\\KVLPowerCtrl.exe\"", false, true,
                     kHereQuoted},
        RunValueCase{"wrong_type", RegDword, "\x01\x02\x03\x04", false, false, "\x01\x02\x03\x04"},
        RunValueCase{"access_denied_absent", std::nullopt, "", true, false, ""},
        RunValueCase{"access_denied_other_path", RegSz, "\"D:\\Old place\\KVLPowerCtrl.exe\"", true, true,
                     "\"D:\\Old place\\KVLPowerCtrl.exe\""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PowerCtrlForm, TrayMenuHoldsStartWithWindowsAboveASeparatorBeforeExit) {
    FormRig rig;
    TPowerCtrlForm& f = rig.Create();
    const auto& items = f.TrayPopupMenu.Items();
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[0]->Caption(), "&Pause");
    EXPECT_EQ(items[1]->Caption(), "&Show");
    EXPECT_EQ(items[2]->Caption(), "&History");
    EXPECT_FALSE(items[2]->ShowsCheck());
    EXPECT_EQ(items[3]->Caption(), "P&rograms...");
    EXPECT_FALSE(items[3]->ShowsCheck());
    EXPECT_EQ(items[4]->Caption(), "Start with &Windows");
    EXPECT_TRUE(items[4]->ShowsCheck());
    EXPECT_EQ(items[5], nullptr) << "a separator";
    EXPECT_EQ(items[6]->Caption(), "E&xit");
}

TEST(PowerCtrlForm, AStartWithoutTheValueNeverCreatesIt) {
    FormRig rig;
    rig.programPath = kHere;
    TPowerCtrlForm& f = rig.Create();
    f.CheckLogonStart();
    EXPECT_FALSE(rig.registry.HasKey(kRunPath));
}

// ---- waking from sleep ----

struct ResumeCase {
    const char* label;
    int switchesBefore;  // toggles before the wake: 0 none, 1 low held, 2 high held
    bool paused;
    bool wantActivation;
};

class Wake : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(Wake, ActivatesTheHeldSideAgainAndForgetsTheTimeAsleep) {
    const ResumeCase& c = GetParam();
    FormRig rig;
    TPowerCtrlForm& f = rig.Create();
    for (int i = 0; i < c.switchesBefore; ++i) f.LabelLowSelectClick();
    f.Run.FHoldTicks = 0;
    if (c.paused) f.PauseAction.Execute();
    const std::size_t activations = rig.power.activated.size();
    const int readings = rig.times.calls;
    const RunState before = f.Run;

    // Asleep for a long while with the processor idle.
    rig.times.Advance(0, 10'000'000'000);
    f.FormResume();

    ASSERT_EQ(rig.power.activated.size(), activations + (c.wantActivation ? 1 : 0));
    EXPECT_EQ(f.Run.FLowActive, before.FLowActive);
    EXPECT_EQ(f.LabelLowSelect.Caption(), c.switchesBefore == 0 ? " " : (before.FLowActive ? "Active" : " "));
    if (c.wantActivation) {
        EXPECT_EQ(rig.power.activated.back(), f.Run.FLowActive ? f.S.LowScheme : f.S.HighScheme);
        EXPECT_EQ(rig.times.calls, readings + 1) << "a fresh baseline";
        // The first measurement after the wake covers the time awake only.
        f.Run.FHoldTicks = 0;
        rig.Tick(90);
        EXPECT_EQ(f.Meter.CpuLoad, 90);
    } else {
        EXPECT_EQ(rig.times.calls, readings);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Wake,
                         ::testing::Values(ResumeCase{"low_held", 1, false, true},
                                           ResumeCase{"high_held", 2, false, true},
                                           ResumeCase{"paused", 1, true, false},
                                           ResumeCase{"nothing_switched_yet", 0, false, false}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kvl::test
