// The form with two sets of settings: the mains set in the key, the battery
// set in its subkey, the one in force chosen by the power source.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FormRig.h"
#include "SchemeIds.h"

namespace kvl::test {
namespace {

const std::string kBatteryPath = kSettingsPath + "\\Battery";

constexpr PowerSource kMains{true, false};
constexpr PowerSource kOnBattery{true, true};
constexpr PowerSource kDesktop{false, false};

std::vector<std::uint8_t> BytesOf(const Guid& g) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&g);
    return std::vector<std::uint8_t>(p, p + sizeof g);
}

// A laptop whose key holds a mains set (thresholds 20/75, a check a second,
// a hold of 4 s, Power saver and Balanced) and, unless told otherwise, a
// battery set of its own: 40/85, 2 s, 10 s, Balanced and High performance.
struct Laptop : FormRig {
    explicit Laptop(PowerSource now = kMains, bool batteryStored = true) {
        source.now = now;
        PlantIntegers(0, 20, 75, 1000, 4000);
        registry.Set(kSettingsPath, "lowscheme", RegBinary, BytesOf(kSaver));
        registry.Set(kSettingsPath, "highscheme", RegBinary, BytesOf(kBalanced));
        if (!batteryStored) return;
        registry.SetDword(kBatteryPath, "lowcpu", 40);
        registry.SetDword(kBatteryPath, "highcpu", 85);
        registry.SetDword(kBatteryPath, "checkstime", 2000);
        registry.SetDword(kBatteryPath, "mintime", 10000);
        registry.Set(kBatteryPath, "lowscheme", RegBinary, BytesOf(kBalanced));
        registry.Set(kBatteryPath, "highscheme", RegBinary, BytesOf(kHighPerformance));
    }
    void Source(PowerSource now) {
        source.now = now;
        form->PowerSourceChanged();
    }
    std::size_t Activations() const { return power.activated.size(); }
    // Low first (the high side counts as current at the start), then high
    // once the hold has run out.
    void SwitchLowThenHigh() {
        Tick(5);
        for (int i = 0; i < 5; ++i) Tick(50);
        Tick(90);
    }
    Guid LastActivated() const { return power.activated.empty() ? Guid{} : power.activated.back(); }
};

// Pulling the charger and plugging it in: the other set at once, and its
// scheme of the held side once, where a side was switched to and the program
// runs.
TEST(PowerSourceForm, AChangeOfSourceAppliesTheOtherSet) {
    const struct {
        const char* label;
        std::function<void(Laptop&)> before;  // after the creation, on mains
        PowerSource to;
        bool activates;  // the held side's scheme of the new set, once
        Guid scheme;
    } rows[] = {
        {"high_during_a_hold", [](Laptop& l) { l.SwitchLowThenHigh(); }, kOnBattery, true, kHighPerformance},
        {"high_after_the_hold",
         [](Laptop& l) {
             l.SwitchLowThenHigh();
             for (int i = 0; i < 6; ++i) l.Tick(50);
         },
         kOnBattery, true, kHighPerformance},
        {"low", [](Laptop& l) { l.Tick(5); }, kOnBattery, true, kBalanced},
        {"before_the_first_switch", [](Laptop& l) { l.Tick(50); }, kOnBattery, false, {}},
        {"while_paused",
         [](Laptop& l) {
             l.SwitchLowThenHigh();
             l.form->PauseAction.Execute();
         },
         kOnBattery,
         false,
         {}},
        {"the_same_source_told_again", [](Laptop& l) { l.SwitchLowThenHigh(); }, kMains, false, {}},
        {"a_battery_only_reported", [](Laptop& l) { l.SwitchLowThenHigh(); }, kDesktop, false, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        Laptop rig;
        TPowerCtrlForm& f = rig.Create();
        r.before(rig);
        const std::size_t before = rig.Activations();
        const std::int32_t holdBefore = f.Run.FHoldTicks;
        const bool lowBefore = f.Run.FLowActive;
        rig.Source(r.to);
        EXPECT_EQ(f.Run.OnBattery, r.to.onBattery);
        EXPECT_EQ(f.RefreshTimer.Interval(), r.to.onBattery ? 2000 : 1000)
            << "the timer keeps the set's pace";
        ASSERT_EQ(rig.Activations(), before + (r.activates ? 1 : 0));
        if (r.activates) {
            EXPECT_TRUE(rig.LastActivated() == r.scheme);
            EXPECT_EQ(f.Run.FHoldTicks, 5) << "the battery set's hold: 10 s in checks of 2 s";
        } else {
            EXPECT_EQ(f.Run.FHoldTicks, holdBefore) << "the hold goes on as it was";
        }
        // The next measurements go by the set in force: 30 % is below the
        // battery set's low threshold, not the mains set's.
        if (f.PauseAction.Checked()) f.PauseAction.Execute();
        for (int i = 0; i < 6; ++i) rig.Tick(30);
        EXPECT_EQ(f.Run.FLowActive, r.to.onBattery || lowBefore)
            << "switched by the thresholds of the set in force";
        EXPECT_EQ(f.theTrayIcon.Hint(), r.to.onBattery ? "CPU: 30% on battery" : "CPU: 30%");
    }
}

TEST(PowerSourceForm, PluggingInAgainAppliesTheMainsSet) {
    Laptop rig(kOnBattery);
    TPowerCtrlForm& f = rig.Create();
    rig.Tick(30);
    ASSERT_TRUE(rig.LastActivated() == kBalanced) << "the battery set's low scheme";
    rig.Source(kMains);
    EXPECT_TRUE(rig.LastActivated() == kSaver);
    EXPECT_EQ(f.Run.FHoldTicks, 4) << "the mains set's hold: 4 s in checks of 1 s";
    EXPECT_EQ(f.RefreshTimer.Interval(), 1000);
    for (int i = 0; i < 5; ++i) rig.Tick(80);
    EXPECT_EQ(f.theTrayIcon.Hint(), "CPU: 80%");
    EXPECT_FALSE(f.Run.FLowActive) << "80 % is above the mains set's high threshold, not the battery set's";
}

// A machine that starts on battery uses the battery set from the creation
// on, and its window opens on it.
TEST(PowerSourceForm, AStartOnBatteryUsesTheBatterySetFromTheCreation) {
    Laptop rig(kOnBattery);
    TPowerCtrlForm& f = rig.Create();
    EXPECT_EQ(rig.source.reads, 1) << "read once, before the window is described";
    EXPECT_TRUE(f.Run.OnBattery);
    EXPECT_EQ(f.RefreshTimer.Interval(), 2000);
    EXPECT_TRUE(f.ShowsBatterySet());
    EXPECT_EQ(f.ComboBoxSource.ItemIndex(), 1);
    EXPECT_EQ(f.LabelSourceSelect.Caption(), "In use");
    EXPECT_EQ(f.TrackBarLow.Position(), 40);
    EXPECT_EQ(f.LabelChecks.Caption(), "2 sec");
    EXPECT_EQ(f.ComboBoxHigh.Text(), "High performance");
    rig.Tick(30);
    EXPECT_TRUE(f.Run.FLowActive);
    EXPECT_TRUE(rig.LastActivated() == kBalanced);
    EXPECT_EQ(f.theTrayIcon.Hint(), "CPU: 30% on battery");
    EXPECT_EQ(f.Run.FHoldTicks, 5);
    EXPECT_EQ(f.S.FLowCpu, 20) << "the mains set stays as stored";
}

// The chooser is shown only where a battery is; it shows and edits either
// set and never changes the one in force.
TEST(PowerSourceForm, TheChooserShowsAndEditsEitherSet) {
    FormRig desktop;
    desktop.source.now = kDesktop;
    TPowerCtrlForm& d = desktop.Create();
    const auto plain = d.Layout();
    EXPECT_FALSE(d.ComboBoxSource.Visible()) << "a desktop's window is as it was";
    EXPECT_FALSE(d.LabelSourceSelect.Visible());

    Laptop rig;
    TPowerCtrlForm& f = rig.Create();
    EXPECT_TRUE(f.ComboBoxSource.Visible());
    EXPECT_TRUE(f.LabelSourceSelect.Visible());
    const auto layout = f.Layout();
    ASSERT_EQ(layout.size(), plain.size());
    EXPECT_STREQ(layout.front().name, "ComboBoxSource") << "first in the tab order";
    EXPECT_STREQ(layout.back().name, "LabelSourceSelect");
    for (const auto* c : {&layout.front(), &layout.back()}) {
        EXPECT_LE(c->left + c->width, kClientWidth);
        for (const auto& other : layout) {
            if (&other == c) continue;
            const bool apart = c->left + c->width <= other.left || other.left + other.width <= c->left ||
                               c->top + c->height <= other.top || other.top + other.height <= c->top;
            EXPECT_TRUE(apart) << c->name << " overlaps " << other.name;
        }
    }
    EXPECT_EQ(f.ComboBoxSource.Text(), "On mains power");
    EXPECT_EQ(f.LabelSourceSelect.Caption(), "In use");

    f.ComboBoxSource.UserPicked(1);
    EXPECT_TRUE(f.ShowsBatterySet());
    EXPECT_EQ(f.LabelSourceSelect.Caption(), " ") << "shown, not in force";
    EXPECT_EQ(f.TrackBarHigh.Position(), 85);
    EXPECT_EQ(f.LabelHigh.Caption(), "85%");
    EXPECT_EQ(f.LabelTime.Caption(), "10 sec");
    EXPECT_EQ(f.ComboBoxLow.Text(), "Balanced");
    EXPECT_EQ(f.ComboBoxHigh.Text(), "High performance");
    f.TrackBarLow.UserMoved(30);
    f.ComboBoxLow.UserPicked(2);  // High performance
    EXPECT_EQ(f.S.Battery.FLowCpu, 30);
    EXPECT_TRUE(f.S.Battery.LowScheme == kHighPerformance);
    EXPECT_EQ(f.S.FLowCpu, 20) << "the mains set is not edited";
    EXPECT_TRUE(f.S.LowScheme == kSaver);
    f.TrackBarChecks.UserMoved(1500);
    EXPECT_EQ(f.RefreshTimer.Interval(), 1000) << "the set in force keeps the pace";
    EXPECT_FALSE(f.Run.OnBattery);

    f.ComboBoxSource.UserTyped("Somewhere");
    EXPECT_EQ(f.ComboBoxSource.ItemIndex(), 1) << "typing chooses nothing";
    f.ComboBoxSource.UserPicked(0);
    EXPECT_EQ(f.TrackBarLow.Position(), 20);
    EXPECT_EQ(f.ComboBoxLow.Text(), "Power saver");
    EXPECT_EQ(f.LabelSourceSelect.Caption(), "In use");

    rig.Source(kOnBattery);
    EXPECT_EQ(f.LabelSourceSelect.Caption(), " ") << "the window keeps the set the user chose";
    EXPECT_EQ(f.RefreshTimer.Interval(), 1500);
    f.CloseActionExecute();
    f.ShowActionExecute();
    EXPECT_TRUE(f.ShowsBatterySet()) << "a window that opens shows the set in force";
    EXPECT_EQ(f.LabelSourceSelect.Caption(), "In use");
    EXPECT_EQ(rig.registry.Find(kBatteryPath, "lowcpu")->data, (std::vector<std::uint8_t>{30, 0, 0, 0}));
    EXPECT_EQ(rig.StoredDword("lowcpu"), 20u);
}

// A battery that comes after the start (a docked one, UPower started late)
// brings the chooser, which edits the battery set as ever; when it goes,
// the chooser goes and the window shows the mains set, the one in force.
TEST(PowerSourceForm, ABatteryThatComesLaterBringsTheChooser) {
    Laptop rig(kDesktop, false);
    TPowerCtrlForm& f = rig.Create();
    ASSERT_FALSE(f.ComboBoxSource.Visible());
    f.ComboBoxSource.UserPicked(1);
    EXPECT_FALSE(f.ShowsBatterySet()) << "a hidden chooser chooses nothing";

    for (const PowerSource& comes : {kMains, kOnBattery}) {
        SCOPED_TRACE(comes.onBattery ? "on battery" : "on mains");
        rig.Source(comes);
        EXPECT_TRUE(f.ComboBoxSource.Visible());
        EXPECT_TRUE(f.LabelSourceSelect.Visible());
        rig.Source(kDesktop);
        EXPECT_FALSE(f.ComboBoxSource.Visible());
        EXPECT_FALSE(f.LabelSourceSelect.Visible());
    }
    rig.Source(kMains);
    EXPECT_EQ(f.LabelSourceSelect.Caption(), "In use");
    f.ComboBoxSource.UserPicked(1);
    ASSERT_TRUE(f.ShowsBatterySet());
    f.TrackBarLow.UserMoved(33);
    f.CloseActionExecute();
    const auto* low = rig.registry.Find(kBatteryPath, "lowcpu");
    ASSERT_NE(low, nullptr) << "the battery set was not written to its subkey";
    EXPECT_EQ(low->data, (std::vector<std::uint8_t>{33, 0, 0, 0}));
    EXPECT_EQ(rig.StoredDword("lowcpu"), 20u);

    f.ShowActionExecute();
    f.ComboBoxSource.UserPicked(1);
    rig.Source(kDesktop);
    EXPECT_FALSE(f.ShowsBatterySet()) << "the battery set shown with nothing to choose the mains set";
    EXPECT_EQ(f.TrackBarLow.Position(), 20);
}

// Without a subkey the battery set is the mains set, edits of the mains set
// included, and nothing is written for it until the user edits it.
TEST(PowerSourceForm, TheBatterySetFollowsTheMainsSetUntilItIsEdited) {
    Laptop rig(kMains, false);
    TPowerCtrlForm& f = rig.Create();
    f.TrackBarHigh.UserMoved(60);
    f.ComboBoxSource.UserPicked(1);
    EXPECT_EQ(f.TrackBarHigh.Position(), 60) << "it follows the edit";
    f.ComboBoxSource.UserPicked(0);
    f.ComboBoxSource.UserPicked(1);  // shown twice, and moved back where it was
    f.TrackBarLow.UserMoved(f.TrackBarLow.Position());
    f.ComboBoxLow.UserPicked(f.ComboBoxLow.ItemIndex());
    f.CloseActionExecute();
    EXPECT_FALSE(rig.registry.HasKey(kBatteryPath));
    EXPECT_EQ(rig.StoredDword("highcpu"), 60u);

    f.ShowActionExecute();
    f.ComboBoxSource.UserPicked(1);
    f.TrackBarTime.UserMoved(10000);
    EXPECT_TRUE(f.S.BatteryStored);
    EXPECT_EQ(f.S.Battery.FHighCpu, 60) << "its own from the mains set's values";
    EXPECT_EQ(f.S.FMinTime, 4000);
    f.ComboBoxSource.UserPicked(0);
    f.TrackBarHigh.UserMoved(70);
    EXPECT_EQ(f.S.Battery.FHighCpu, 60) << "no longer follows";
    f.CloseActionExecute();
    const auto* time = rig.registry.Find(kBatteryPath, "mintime");
    ASSERT_NE(time, nullptr) << "written once edited";
    EXPECT_EQ(time->data, (std::vector<std::uint8_t>{0x10, 0x27, 0, 0}));
    EXPECT_EQ(rig.registry.KeyValues(kBatteryPath)->size(), 6u) << "the six values of a set";
}

// Stored battery values pass the same sliders as the mains values: clamped
// to their ranges, the thresholds kept apart, and saved so.
TEST(PowerSourceForm, StoredBatteryValuesAreClampedAsTheMainsValuesAre) {
    Laptop rig;
    rig.registry.SetDword(kBatteryPath, "lowcpu", 200);
    rig.registry.SetDword(kBatteryPath, "highcpu", 3);
    rig.registry.SetDword(kBatteryPath, "checkstime", 100);
    rig.registry.SetDword(kBatteryPath, "mintime", 0xFFFFFFFF);
    TPowerCtrlForm& f = rig.Create();
    EXPECT_EQ(f.S.Battery.FLowCpu, 5);
    EXPECT_EQ(f.S.Battery.FHighCpu, 10);
    EXPECT_EQ(f.S.Battery.FChecksTime, 500);
    EXPECT_EQ(f.S.Battery.FMinTime, 3000);
    EXPECT_EQ(f.TrackBarLow.Position(), 20) << "the window shows the set in force";
    EXPECT_EQ(f.LabelChecks.Caption(), "1 sec");
    rig.Source(kOnBattery);
    EXPECT_EQ(f.RefreshTimer.Interval(), 500);
}

// A wake that finds another source applies it once, as a change does.
TEST(PowerSourceForm, AWakeOnAnotherSourceActivatesOnce) {
    Laptop rig;
    TPowerCtrlForm& f = rig.Create();
    rig.Tick(5);
    const std::size_t before = rig.Activations();
    rig.source.now = kOnBattery;
    f.FormResume();
    EXPECT_EQ(rig.Activations(), before + 1);
    EXPECT_TRUE(rig.LastActivated() == kBalanced);
    f.FormResume();
    EXPECT_EQ(rig.Activations(), before + 2) << "a wake on the same source activates again, as always";
}

// The tooltip's words for the battery stay within its 127 characters, the
// failure after them.
TEST(PowerSourceForm, TheTooltipSaysOnBatteryWithinItsLimit) {
    Laptop rig(kOnBattery);
    rig.power.activateResult = 5;
    TPowerCtrlForm& f = rig.Create();
    rig.Tick(5);
    EXPECT_EQ(f.theTrayIcon.Hint(), "CPU: 5% on battery (low scheme not activated)");
    f.PauseAction.Execute();
    EXPECT_EQ(f.theTrayIcon.Hint(), "Paused. (low scheme not activated)") << "only a load says where";
    f.PauseAction.Execute();
    rig.active.holds = {{"org.example.Renderer", "performance", std::string(200, 'x')}};
    f.ActiveSchemeChanged();
    f.Run.FHoldTicks = 0;
    rig.Tick(5);
    EXPECT_EQ(f.theTrayIcon.Hint().size(), TrayIcon::kMaxHint);
    EXPECT_EQ(f.theTrayIcon.Hint().substr(0, 20), "CPU: 5% on battery (");
}

}  // namespace
}  // namespace kvl::test
