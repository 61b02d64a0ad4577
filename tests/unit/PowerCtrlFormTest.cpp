#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FormRig.h"
#include "platform/PowerModes.h"

namespace kvl::test {
namespace {

using Box = MemoryWindowHost::BoxKind;

TEST(PowerCtrlForm, FirstRunEndsCreationWithTheDefaultsShown) {
    FormRig rig;
    TPowerCtrlForm& f = rig.Create();
    EXPECT_EQ(f.TrackBarLow.Position(), 20);
    EXPECT_EQ(f.TrackBarHigh.Position(), 75);
    EXPECT_EQ(f.TrackBarTime.Position(), 4000);
    EXPECT_EQ(f.TrackBarChecks.Position(), 1000);
    EXPECT_EQ(f.LabelLow.Caption(), "20%");
    EXPECT_EQ(f.LabelHigh.Caption(), "75%");
    EXPECT_EQ(f.LabelTime.Caption(), "4 sec");
    EXPECT_EQ(f.LabelChecks.Caption(), "1 sec");
    EXPECT_EQ(f.LabelCPU.Caption(), "Calculating.");
    EXPECT_EQ(f.theTrayIcon.Hint(), "Calculating.");
    EXPECT_EQ(f.theTrayIcon.Icon(), TrayIconKind::Application);
    EXPECT_EQ(f.ComboBoxLow.Text(), "Power saver");
    EXPECT_EQ(f.ComboBoxHigh.Text(), "Balanced");
    EXPECT_EQ(f.LabelLowSelect.Caption(), " ");
    EXPECT_EQ(f.Labelhighselect.Caption(), " ");
    EXPECT_TRUE(f.Run.FRunning);
    EXPECT_TRUE(f.Run.FModified);
    EXPECT_FALSE(f.PauseAction.Checked());
    EXPECT_TRUE(f.RefreshTimer.Enabled());
    EXPECT_EQ(f.RefreshTimer.Interval(), 1000);
    EXPECT_TRUE(f.AppMessageInstalled());
    EXPECT_TRUE(rig.host.queue.empty()) << "no hide before the notice was ever shown";
    EXPECT_TRUE(rig.host.boxes.empty());
    EXPECT_TRUE(rig.registry.writes.empty());
    EXPECT_FALSE(rig.registry.HasKey(kSettingsPath)) << "the key is created at the first hide";

    rig.Pump();
    EXPECT_TRUE(rig.host.visible);
    f.FormDestroy();  // the end of the program writes the settings
    EXPECT_FALSE(f.RefreshTimer.Enabled());
    EXPECT_EQ(rig.StoredDword("lowcpu"), 20u);
    EXPECT_EQ(rig.StoredDword("checkstime"), 1000u);
}

// Port wrappers that record the order in which creation uses the system.
struct OrderLog {
    std::vector<std::string> steps;
    void Add(const std::string& s) {
        if (steps.empty() || steps.back() != s) steps.push_back(s);
    }
};

class LoggingTimes final : public ISystemTimes {
public:
    LoggingTimes(ISystemTimes& inner, OrderLog& log) : inner_(inner), log_(log) {}
    void GetSystemTimes(FileTime& i, FileTime& k, FileTime& u) override {
        log_.Add("times");
        inner_.GetSystemTimes(i, k, u);
    }

private:
    ISystemTimes& inner_;
    OrderLog& log_;
};

class LoggingPower final : public IPowerSchemes {
public:
    LoggingPower(IPowerSchemes& inner, OrderLog& log) : inner_(inner), log_(log) {}
    std::uint32_t Enumerate(const Guid* a, const Guid* b, std::uint32_t c, std::uint32_t d, std::uint8_t* e,
                            std::uint32_t* f) override {
        log_.Add("schemes");
        return inner_.Enumerate(a, b, c, d, e, f);
    }
    std::uint32_t ReadFriendlyName(const Guid* a, const Guid* b, const Guid* c, std::uint8_t* d,
                                   std::uint32_t* e) override {
        log_.Add("schemes");
        return inner_.ReadFriendlyName(a, b, c, d, e);
    }
    std::uint32_t SetActiveScheme(const Guid* a) override {
        log_.Add("activate");
        return inner_.SetActiveScheme(a);
    }

private:
    IPowerSchemes& inner_;
    OrderLog& log_;
};

class LoggingRegistry final : public IRegistryPort {
public:
    LoggingRegistry(IRegistryPort& inner, OrderLog& log) : inner_(inner), log_(log) {}
    bool OpenRead(const std::string& p, Key& k) override {
        log_.Add("settings");
        return inner_.OpenRead(p, k);
    }
    bool OpenCreate(const std::string& p, Key& k) override {
        log_.Add("save");
        return inner_.OpenCreate(p, k);
    }
    bool Query(Key k, const char* n, std::uint32_t& t, std::uint32_t& s) override {
        return inner_.Query(k, n, t, s);
    }
    bool Read(Key k, const char* n, std::uint32_t& t, std::uint8_t* d, std::uint32_t& s) override {
        return inner_.Read(k, n, t, d, s);
    }
    bool Write(Key k, const char* n, std::uint32_t t, const std::uint8_t* d, std::uint32_t s) override {
        return inner_.Write(k, n, t, d, s);
    }
    bool Delete(Key k, const char* n) override { return inner_.Delete(k, n); }
    void Close(Key k) override { inner_.Close(k); }

private:
    IRegistryPort& inner_;
    OrderLog& log_;
};

class LoggingText final : public ITextPeer {
public:
    LoggingText(std::string name, OrderLog& log) : name_(std::move(name)), log_(log) {}
    void SetText(std::string_view text) override { log_.Add(name_ + "=" + std::string(text)); }
    void SetVisible(bool visible) override { log_.Add(name_ + (visible ? " shown" : " hidden")); }

private:
    std::string name_;
    OrderLog& log_;
};

TEST(PowerCtrlForm, CreationRunsItsStepsInOrder) {
    FormRig rig;
    rig.registry.SetString(kSettingsPath, "MShown", "yes");
    rig.PlantIntegers(0, 30, 60, 1500, 6000);
    OrderLog log;
    LoggingTimes times(rig.times, log);
    LoggingPower power(rig.power, log);
    LoggingRegistry registry(rig.registry, log);
    struct Host final : IWindowHost {
        explicit Host(OrderLog& l) : log(l) {}
        bool IsWindowVisible() const override { return shown; }
        void ShowWindow() override { log.Add("show"); }
        void HideWindow() override { log.Add("hide"); }
        void PostTask(std::function<void()> task) override {
            log.Add("post");
            posted = std::move(task);
        }
        void Terminate() override {}
        bool Ending() const override { return false; }
        void NoticeBox(const std::string&, const std::string&) override {}
        void ErrorBox(const std::string&, const std::string&) override { log.Add("error"); }
        bool ConfirmBox(const std::string&, const std::string&) override { return false; }
        OrderLog& log;
        bool shown = false;
        std::function<void()> posted;
    } host(log);
    FormPorts ports = rig.Ports();
    ports.times = times;
    ports.power = power;
    ports.registry = registry;
    TPowerCtrlForm f(ports, host);
    LoggingText low("LabelLow", log), checks("LabelChecks", log), cpu("LabelCPU", log);
    f.LabelLow.SetPeer(&low);
    f.LabelChecks.SetPeer(&checks);
    f.LabelCPU.SetPeer(&cpu);
    log.steps.clear();

    f.FormCreate();
    const std::vector<std::string> want = {
        "times",                  // 1: the baseline
        "settings",               // 2: the stored values
        "LabelLow=30%",           // 3: the sliders, whose handlers run on change
        "LabelChecks=1.5 sec",    //
        "schemes",                // 4: the catalogue
        "post",                   // 7: the notice was shown before: hide once running
        "LabelLow=30%",           // 8: the four slider handlers again
        "LabelChecks=1.5 sec",    //
        "times",                  // 9: running, so a fresh baseline
        "settings",               // 10: the program rules
        "LabelCPU=Calculating.",  //
    };
    EXPECT_EQ(log.steps, want);
    EXPECT_TRUE(f.Run.FModified)
        << "the handlers of step 8 mark the settings modified after step 6 cleared it";

    // What step 7 posted, run once the window shows: it hides, and the hide saves.
    ASSERT_TRUE(host.posted);
    host.shown = true;
    log.steps.clear();
    host.posted();
    EXPECT_EQ(log.steps, (std::vector<std::string>{"hide", "save"}));
}

TEST(PowerCtrlForm, StoredPauseAndNoticeStartPausedAndHideOnceRunning) {
    FormRig rig;
    rig.registry.SetString(kSettingsPath, "MShown", "yes");
    rig.PlantIntegers(1, 30, 60, 1500, 6000);
    TPowerCtrlForm& f = rig.Create();
    EXPECT_TRUE(f.PauseAction.Checked());
    EXPECT_FALSE(f.Run.FRunning);
    EXPECT_FALSE(f.RefreshTimer.Enabled());
    EXPECT_EQ(f.LabelCPU.Caption(), "Paused.");
    EXPECT_EQ(f.theTrayIcon.Hint(), "Paused.");
    EXPECT_EQ(f.LabelTime.Caption(), "6 sec");
    EXPECT_EQ(f.LabelChecks.Caption(), "1.5 sec");
    EXPECT_TRUE(f.ComboBoxLow.ItemIndex() == -1 && f.ComboBoxLow.Text() == "Select scheme")
        << "an existing key without lowscheme selects nothing";
    EXPECT_TRUE(rig.host.visible) << "the window shows when creation ends";

    rig.Pump();  // the self-posted hide
    EXPECT_FALSE(rig.host.visible);
    EXPECT_EQ(rig.StoredDword("paused"), 1u) << "the hide saved the settings";
    EXPECT_EQ(rig.StoredDword("checkstime"), 1500u);
    EXPECT_TRUE(rig.host.boxes.empty());
}

TEST(PowerCtrlForm, StoredValuesAreClampedAndPushedBySliders) {
    struct Row {
        std::uint32_t low, high, checks, minTime;
        int wantLow, wantHigh, wantChecks, wantMin;
    } rows[] = {
        {50, 52, 1000, 4000, 47, 52, 1000, 4000},  // the high value stays, the low one gives way
        {20, 75, 100, 4000, 20, 75, 500, 4000},    // the check time clamps to the slider
        {95, 10, 5000, 1, 5, 10, 2000, 3000},      // low clamps to 90, then high 10 pulls it to 5
        {0xFFFFFFFF, 200, 2000, 20001, 5, 95, 2000, 20000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.low) + "/" + std::to_string(r.high));
        FormRig rig;
        rig.PlantIntegers(0, r.low, r.high, r.checks, r.minTime);
        TPowerCtrlForm& f = rig.Create();
        EXPECT_EQ(f.S.FLowCpu, r.wantLow);
        EXPECT_EQ(f.S.FHighCpu, r.wantHigh);
        EXPECT_EQ(f.S.FChecksTime, r.wantChecks);
        EXPECT_EQ(f.S.FMinTime, r.wantMin);
        EXPECT_EQ(f.TrackBarLow.Position(), r.wantLow);
        EXPECT_EQ(f.TrackBarHigh.Position(), r.wantHigh);
        EXPECT_EQ(f.RefreshTimer.Interval(), r.wantChecks);
        f.FormDestroy();
        EXPECT_EQ(rig.StoredDword("lowcpu"), static_cast<std::uint32_t>(r.wantLow));
        EXPECT_EQ(rig.StoredDword("highcpu"), static_cast<std::uint32_t>(r.wantHigh));
        EXPECT_EQ(rig.StoredDword("checkstime"), static_cast<std::uint32_t>(r.wantChecks));
    }
}

TEST(PowerCtrlForm, ThresholdSlidersKeepTheirGap) {
    struct Row {
        const char* name;
        int low, high;  // before the move
        bool moveLow;   // which slider the user moves
        int to;
        int wantLow, wantHigh;
    } rows[] = {
        {"low pushes high", 40, 90, true, 88, 88, 93},
        {"high pulls low", 40, 90, false, 30, 25, 30},
        {"low at its end", 20, 75, true, 90, 90, 95},
        {"high at its end", 20, 75, false, 10, 5, 10},
        {"a gap of five is allowed", 40, 50, true, 45, 45, 50},
        {"high down to a gap of five", 40, 50, false, 45, 40, 45},
        {"low to a gap of four", 40, 50, true, 46, 46, 51},
        {"high to a gap of four", 40, 50, false, 44, 39, 44},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        FormRig rig;
        TPowerCtrlForm& f = rig.Create();
        f.TrackBarHigh.UserMoved(r.high);
        f.TrackBarLow.UserMoved(r.low);
        ASSERT_EQ(f.S.FLowCpu, r.low);
        ASSERT_EQ(f.S.FHighCpu, r.high);
        f.Run.FModified = false;
        (r.moveLow ? f.TrackBarLow : f.TrackBarHigh).UserMoved(r.to);
        EXPECT_EQ(f.TrackBarLow.Position(), r.wantLow);
        EXPECT_EQ(f.TrackBarHigh.Position(), r.wantHigh);
        EXPECT_EQ(f.S.FLowCpu, r.wantLow);
        EXPECT_EQ(f.S.FHighCpu, r.wantHigh);
        EXPECT_EQ(f.LabelLow.Caption(), std::to_string(r.wantLow) + "%");
        EXPECT_EQ(f.LabelHigh.Caption(), std::to_string(r.wantHigh) + "%");
        EXPECT_TRUE(f.Run.FModified);
    }
}

TEST(PowerCtrlForm, TimeSlidersShowSecondsAndDriveTheTimer) {
    FormRig rig;
    TPowerCtrlForm& f = rig.Create();
    struct TimerLog final : ITimerPeer {
        void Start(int ms) override { starts.push_back(ms); }
        void Stop() override { ++stops; }
        std::vector<int> starts;
        int stops = 0;
    } timer;
    f.RefreshTimer.SetPeer(&timer);
    timer.starts.clear();

    f.TrackBarChecks.UserMoved(750);
    EXPECT_EQ(f.LabelChecks.Caption(), "0.75 sec");
    EXPECT_EQ(f.S.FChecksTime, 750);
    EXPECT_EQ(timer.starts, std::vector<int>{750});
    f.TrackBarChecks.UserMoved(750);  // a move that ends where it began still runs the handler
    EXPECT_EQ(timer.starts, std::vector<int>{750}) << "an unchanged interval leaves the timer alone";
    f.TrackBarTime.UserMoved(3001);
    EXPECT_EQ(f.LabelTime.Caption(), "3.001 sec");
    EXPECT_EQ(f.S.FMinTime, 3001);
    f.TrackBarTime.UserMoved(25000);
    EXPECT_EQ(f.LabelTime.Caption(), "20 sec");
}

TEST(PowerCtrlForm, SecondsTextIsTheShortestDecimal) {
    struct Row {
        int ms;
        const char* separator;
        const char* text;
    } rows[] = {{4000, ".", "4"},   {3500, ".", "3.5"},   {1250, ".", "1.25"},  {500, ".", "0.5"},
                {20000, ".", "20"}, {750, ".", "0.75"},   {3001, ".", "3.001"}, {1500, ",", "1,5"},
                {0, ".", "0"},      {-1500, ".", "-1.5"}, {2010, ",", "2,01"}};
    for (const auto& r : rows) EXPECT_EQ(SecondsText(r.ms, r.separator), r.text) << r.ms;
}

TEST(PowerCtrlForm, GermanLocaleUsesItsComma) {
    FormRig rig;
    rig.locale.separator = ",";
    TPowerCtrlForm& f = rig.Create();
    f.TrackBarChecks.UserMoved(1500);
    EXPECT_EQ(f.LabelChecks.Caption(), "1,5 sec");
}

TEST(PowerCtrlForm, PauseFromTheMenuAndResume) {
    FormRig rig;
    TPowerCtrlForm& f = rig.Create();
    struct Check final : IMenuItemPeer {
        void SetChecked(bool c) override { checked = c; }
        bool checked = false;
    } check;
    f.CollectWindows1.SetPeer(&check);

    f.CollectWindows1.Click();
    EXPECT_TRUE(f.PauseAction.Checked());
    EXPECT_TRUE(check.checked) << "the menu item shows its check mark";
    EXPECT_EQ(f.ButtonPause.Caption(), "&Pause");
    EXPECT_EQ(f.LabelCPU.Caption(), "Paused.");
    EXPECT_EQ(f.theTrayIcon.Hint(), "Paused.");
    EXPECT_FALSE(f.RefreshTimer.Enabled());
    const int readings = rig.times.calls;
    rig.Tick(90);
    EXPECT_EQ(rig.times.calls, readings) << "no ticks arrive while paused";

    rig.times.Advance(100);  // the paused time is busy ...
    f.ButtonPause.Click();
    EXPECT_FALSE(check.checked);
    EXPECT_EQ(f.LabelCPU.Caption(), "Calculating.");
    EXPECT_EQ(f.theTrayIcon.Hint(), "Calculating.");
    EXPECT_TRUE(f.RefreshTimer.Enabled());
    rig.Tick(30);  // ... and the first tick covers only the time since the resume
    EXPECT_EQ(f.LabelCPU.Caption(), "Current CPU Load 30%");
    EXPECT_EQ(f.theTrayIcon.Hint(), "CPU: 30%");

    f.CollectWindows1.Click();
    f.FormDestroy();
    EXPECT_EQ(rig.StoredDword("paused"), 1u);
}

TEST(PowerCtrlForm, ExitAsksAndOnlyYesEnds) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "Cancel or Esc");
        FormRig rig;
        TPowerCtrlForm& f = rig.Create();
        if (yes) rig.host.confirmAnswers.push_back(true);
        f.Exit1.Click();
        ASSERT_EQ(rig.host.boxes.size(), 1u);
        EXPECT_EQ(rig.host.boxes[0].kind, Box::Confirm);
        EXPECT_EQ(rig.host.boxes[0].text, "Are you sure you want to exit?");
        EXPECT_EQ(rig.host.boxes[0].caption, "Confirm");
        EXPECT_EQ(rig.host.terminated, yes);
        EXPECT_TRUE(f.RefreshTimer.Enabled());
        EXPECT_TRUE(rig.host.visible);
    }
}

TEST(PowerCtrlForm, TrayGestures) {
    FormRig rig;
    TPowerCtrlForm& f = rig.Create();
    rig.host.HideWindow();
    // A double click while the high scheme is current: its first click
    // switches to low, the double click shows the window.
    f.theTrayIcon.Click();
    f.theTrayIcon.DblClick();
    EXPECT_TRUE(f.Run.FLowActive);
    EXPECT_EQ(f.theTrayIcon.Icon(), TrayIconKind::Low);
    ASSERT_EQ(rig.power.activated.size(), 1u);
    EXPECT_TRUE(rig.power.activated[0] == kDefaultLowScheme);
    EXPECT_TRUE(rig.host.visible);

    f.theTrayIcon.Click();
    EXPECT_FALSE(f.Run.FLowActive);
    EXPECT_EQ(f.theTrayIcon.Icon(), TrayIconKind::High);
    EXPECT_EQ(f.Labelhighselect.Caption(), "Active");
    f.LabelLowSelect.Click();  // both marker labels toggle
    f.Labelhighselect.Click();
    EXPECT_EQ(rig.power.activated.size(), 4u);
    EXPECT_FALSE(f.Run.FLowActive);
}

TEST(PowerCtrlForm, ClosingHidesAndShowsTheNoticeOnce) {
    FormRig rig;
    TPowerCtrlForm& f = rig.Create();
    EXPECT_TRUE(rig.host.visible);

    EXPECT_TRUE(f.CloseRequested()) << "taken: the window only hides";
    EXPECT_FALSE(rig.host.visible);
    ASSERT_EQ(rig.host.boxes.size(), 1u);
    EXPECT_EQ(rig.host.boxes[0].kind, Box::Notice);
    EXPECT_EQ(rig.host.boxes[0].text,
              "Korvalune Power Control has been minimized to the system notification area on the taskbar!");
    EXPECT_EQ(rig.host.boxes[0].caption, "Korvalune Power Control");
    EXPECT_TRUE(f.S.FNoticeShown);
    const auto* shown = rig.registry.Find(kSettingsPath, "MShown");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->data, (std::vector<std::uint8_t>{'y', 'e', 's', 0}));
    EXPECT_EQ(rig.StoredDword("highcpu"), 75u);

    f.ShowAction.Execute();
    EXPECT_TRUE(rig.host.visible);
    f.ButtonClose.Click();
    EXPECT_FALSE(rig.host.visible);
    EXPECT_EQ(rig.host.boxes.size(), 1u) << "later closes hide silently";

    // After a restart too: the flag is stored.
    FormRig again;
    for (const auto& [name, value] : *rig.registry.KeyValues(kSettingsPath))
        again.registry.Set(kSettingsPath, name, value.type, value.data);
    TPowerCtrlForm& g = again.Create();
    again.Pump();
    EXPECT_FALSE(again.host.visible);
    g.ShowAction.Execute();
    g.CloseAction.Execute();
    EXPECT_TRUE(again.host.boxes.empty());
}

// ---- a desktop that shows no tray icons ------------------------------------

const char kNoTrayNotice[] =
    "Korvalune Power Control has been minimized to the taskbar: this desktop shows no tray icons. Pick it "
    "there or start it again to bring it back.";

// Every way the window would go into the tray: without one it is minimized
// instead, and stays on the taskbar.
TEST(PowerCtrlForm, WithoutATrayEveryHideMinimizes) {
    struct Row {
        const char* label;
        bool noticeShownBefore;  // stored by an earlier run
        std::function<void(FormRig&, TPowerCtrlForm&)> hide;
    } rows[] = {
        {"title bar's close", false, [](FormRig&, TPowerCtrlForm& f) { EXPECT_TRUE(f.CloseRequested()); }},
        {"Close button", false, [](FormRig&, TPowerCtrlForm& f) { f.ButtonClose.Click(); }},
        {"start with the notice shown", true, [](FormRig& r, TPowerCtrlForm&) { r.Pump(); }},
        {"a later copy's hide", true,
         [](FormRig& r, TPowerCtrlForm&) {
             r.Pump();
             r.host.ShowWindow();
             r.host.PostFromOutside(WM_POWERCTRL_HIDE);
             r.Pump();
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        FormRig rig;
        rig.host.trayShown = false;
        if (r.noticeShownBefore) {
            rig.PlantIntegers();
            rig.registry.SetString(kSettingsPath, "MShown", "yes");
        }
        TPowerCtrlForm& f = rig.Create();
        r.hide(rig, f);
        EXPECT_TRUE(rig.host.visible) << "not hidden into a tray that is not there";
        EXPECT_TRUE(rig.host.minimized);
        EXPECT_EQ(rig.host.boxes.size(), r.noticeShownBefore ? 0u : 1u) << "the notice, once";
        EXPECT_TRUE(rig.registry.HasKey(kSettingsPath)) << "the hide saved, as into the tray";
    }
}

// The first close tells where the window went, in words that fit a desktop
// without a tray, and only once: the stored flag is the one the tray's
// notice sets.
TEST(PowerCtrlForm, WithoutATrayTheCloseTellsTheFittingNoticeOnce) {
    FormRig rig;
    rig.host.trayShown = false;
    TPowerCtrlForm& f = rig.Create();
    f.CloseAction.Execute();
    ASSERT_EQ(rig.host.boxes.size(), 1u);
    EXPECT_EQ(rig.host.boxes[0].kind, Box::Notice);
    EXPECT_EQ(rig.host.boxes[0].text, kNoTrayNotice);
    EXPECT_EQ(rig.host.boxes[0].caption, "Korvalune Power Control");
    const auto* shown = rig.registry.Find(kSettingsPath, "MShown");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->data, (std::vector<std::uint8_t>{'y', 'e', 's', 0}));

    f.ShowAction.Execute();
    EXPECT_FALSE(rig.host.minimized) << "shown again, restored";
    f.ButtonClose.Click();
    EXPECT_TRUE(rig.host.minimized);
    EXPECT_EQ(rig.host.boxes.size(), 1u) << "later closes minimize silently";
}

// The status line says it below the load while there is no tray, under the
// failure it tells, which it never pushes away; the tooltip, which nobody
// sees then, does not.
TEST(PowerCtrlForm, WithoutATrayTheStatusLineSaysSo) {
    struct Row {
        const char* label;
        bool statusTellsFailure;
        const char* afterFailedSwitch;
    } rows[] = {
        {"status tells failures (Linux)", true,
         "Current CPU Load 12%\n(low scheme not activated)\n(desktop shows no tray icon)"},
        {"status without failures", false, "Current CPU Load 12%\n(desktop shows no tray icon)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        FormRig rig;
        rig.host.trayShown = false;
        rig.statusTellsFailure = r.statusTellsFailure;
        rig.power.activateResult = 5;
        TPowerCtrlForm& f = rig.Create();
        EXPECT_EQ(f.LabelCPU.Caption(), "Calculating.\n(desktop shows no tray icon)") << "from the start";
        EXPECT_EQ(f.theTrayIcon.Hint(), "Calculating.");
        rig.Tick(12);
        EXPECT_EQ(f.LabelCPU.Caption(), r.afterFailedSwitch);
        EXPECT_EQ(f.theTrayIcon.Hint(), "CPU: 12% (low scheme not activated)");
        for (int i = 0; i < 5; ++i) rig.Tick(30);  // the hold, then a measurement
        EXPECT_EQ(f.LabelCPU.Caption(), std::string(r.afterFailedSwitch).replace(17, 3, "30%"))
            << "each tick keeps both";
        rig.power.activateResult = 0;
        f.theTrayIcon.Click();
        EXPECT_EQ(f.LabelCPU.Caption(), "Current CPU Load 30%\n(desktop shows no tray icon)")
            << "a successful switch clears the failure alone";
        f.PauseAction.Execute();
        EXPECT_EQ(f.LabelCPU.Caption(), "Paused.\n(desktop shows no tray icon)");
    }
}

// A tray that comes later takes the window as on any desktop; one that goes
// leaves the window on the taskbar. The host tells a change, or the form
// asks again when the window shows or hides.
TEST(PowerCtrlForm, TheTrayComingAndGoingIsFollowed) {
    FormRig rig;
    rig.host.trayShown = false;
    rig.statusTellsFailure = true;
    rig.power.activateResult = 5;
    TPowerCtrlForm& f = rig.Create();
    rig.Tick(12);
    f.ButtonClose.Click();
    ASSERT_TRUE(rig.host.minimized);
    ASSERT_EQ(rig.host.boxes.size(), 1u);

    rig.host.trayShown = true;
    f.TrayChanged();
    EXPECT_EQ(f.LabelCPU.Caption(), "Current CPU Load 12%\n(low scheme not activated)")
        << "the failure stays, the missing tray is gone";
    EXPECT_TRUE(rig.host.visible && rig.host.minimized) << "a tray's coming moves no window";
    f.ShowAction.Execute();
    f.ButtonClose.Click();
    EXPECT_FALSE(rig.host.visible) << "into the tray now";
    EXPECT_EQ(rig.host.boxes.size(), 1u) << "the notice was told once, whatever it said";

    // The tray goes while the window is in it: back to the taskbar.
    rig.host.trayShown = false;
    f.TrayChanged();
    EXPECT_TRUE(rig.host.visible);
    EXPECT_TRUE(rig.host.minimized);
    EXPECT_EQ(f.LabelCPU.Caption(),
              "Current CPU Load 12%\n(low scheme not activated)\n(desktop shows no tray icon)");

    // Untold changes are seen when the window shows and when it closes.
    rig.host.trayShown = true;
    f.ShowAction.Execute();
    EXPECT_EQ(f.LabelCPU.Caption(), "Current CPU Load 12%\n(low scheme not activated)");
    rig.host.trayShown = false;
    f.ButtonClose.Click();
    EXPECT_TRUE(rig.host.visible && rig.host.minimized) << "the close asked again";
    EXPECT_EQ(f.LabelCPU.Caption(),
              "Current CPU Load 12%\n(low scheme not activated)\n(desktop shows no tray icon)");
    // With the tray shown all along, a change told leaves a visible window alone.
    rig.host.trayShown = true;
    f.ShowAction.Execute();
    f.TrayChanged();
    EXPECT_TRUE(rig.host.visible && !rig.host.minimized);
}

TEST(PowerCtrlForm, PrivateMessagesAreHandledByNumber) {
    FormRig rig;
    TPowerCtrlForm& f = rig.Create();
    struct Row {
        std::uint32_t msg;
        bool handled, visible, terminated;
    } rows[] = {{WM_POWERCTRL_HIDE, true, false, false},
                {WM_POWERCTRL_SHOW, true, true, false},
                {0x8003, false, true, false},
                {0x0012, false, true, false},
                {WM_POWERCTRL_QUIT, true, true, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.msg);
        bool handled = false;
        f.AppMessage(Message{r.msg, 0x1234, 0}, handled);  // the target and parameters are not looked at
        EXPECT_EQ(handled, r.handled);
        EXPECT_EQ(rig.host.visible, r.visible);
        EXPECT_EQ(rig.host.terminated, r.terminated);
    }
}

TEST(PowerCtrlForm, QuitWhileTheExitConfirmationIsOpenStillEndsAndSaves) {
    FormRig rig;
    TPowerCtrlForm& f = rig.Create();
    // The box's own loop delivers the second copy's request.
    rig.host.whileOpen = [&](const MemoryWindowHost::Box&) {
        rig.host.PostFromOutside(WM_POWERCTRL_QUIT);
        rig.Pump();
    };
    f.ExitAction.Execute();
    EXPECT_TRUE(rig.host.terminated);
    f.FormDestroy();
    EXPECT_EQ(rig.StoredDword("lowcpu"), 20u);
}

// The load stops at the missing "paused": the values below it hold their
// defaults, which the user has not seen while the box is open. However the
// end comes then, nothing is written, and the quit is still taken.
TEST(PowerCtrlForm, AnEndWhileTheLoadsErrorBoxIsOpenWritesNothing) {
    const struct {
        const char* way;
        std::function<void(FormRig&)> whileOpen;
        bool endedInTheBox;  // the process goes with the box: creation never returns
    } rows[] = {
        {"a later copy's quit, through the hook",
         [](FormRig& rig) {
             rig.host.PostFromOutside(WM_POWERCTRL_SHOW);
             rig.host.PostFromOutside(WM_POWERCTRL_QUIT);
             rig.Pump();
             EXPECT_FALSE(rig.host.visible) << "the window was shown half made";
         },
         false},
        {"the shell's end: a signal, a close of the window", [](FormRig& rig) { rig.host.Terminate(); },
         false},
        {"the session's end, inside the box's loop", [](FormRig& rig) { rig.form->FormDestroy(); }, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.way);
        FormRig rig;
        rig.registry.SetString(kSettingsPath, "MShown", "yes");
        rig.PlantIntegers(0, 30, 80, 1500, 5000);
        rig.registry.Erase(kSettingsPath, "paused");
        rig.host.whileOpen = [&](const MemoryWindowHost::Box&) { r.whileOpen(rig); };
        rig.Create();
        ASSERT_EQ(rig.host.boxes.size(), 1u);
        EXPECT_EQ(rig.host.boxes[0].text, "Failed to get data for 'paused'");
        if (!r.endedInTheBox) {
            EXPECT_TRUE(rig.host.terminated);
            rig.Pump();  // the hide creation posted: a hide saves
            rig.form->FormDestroy();
        }
        EXPECT_TRUE(rig.registry.writes.empty()) << rig.registry.writes.front();
        EXPECT_EQ(rig.StoredDword("lowcpu"), 30u);
        EXPECT_EQ(rig.StoredDword("mintime"), 5000u);
        EXPECT_EQ(rig.registry.Find(kSettingsPath, "paused"), nullptr);
    }
}

TEST(PowerCtrlForm, AReadErrorIsShownAndCreationGoesOnWithDefaults) {
    FormRig rig;
    rig.registry.SetString(kSettingsPath, "MShown", "yes");
    rig.registry.SetDword(kSettingsPath, "paused", 1);
    rig.registry.SetDword(kSettingsPath, "lowcpu", 30);
    rig.registry.SetString(kSettingsPath, "highcpu", "60");  // wrong type
    TPowerCtrlForm& f = rig.Create();
    ASSERT_EQ(rig.host.boxes.size(), 1u);
    EXPECT_EQ(rig.host.boxes[0].kind, Box::Error);
    EXPECT_EQ(rig.host.boxes[0].text, "Invalid data type for 'highcpu'");
    EXPECT_EQ(rig.host.boxes[0].caption, "Korvalune Power Control");
    // Read before the error: kept. Not read yet: defaults. Then every step ran.
    EXPECT_TRUE(f.S.FNoticeShown);
    EXPECT_TRUE(f.PauseAction.Checked());
    EXPECT_EQ(f.TrackBarLow.Position(), 30);
    EXPECT_EQ(f.TrackBarHigh.Position(), 75);
    EXPECT_EQ(f.TrackBarChecks.Position(), 1000);
    EXPECT_EQ(f.RefreshTimer.Interval(), 1000);
    EXPECT_EQ(f.LabelTime.Caption(), "4 sec");
    EXPECT_EQ(f.ComboBoxLow.Text(), "Power saver");
    EXPECT_EQ(f.ComboBoxHigh.Text(), "Balanced");
    EXPECT_EQ(f.LabelCPU.Caption(), "Paused.");
    EXPECT_TRUE(f.AppMessageInstalled());
    EXPECT_EQ(rig.host.queue.size(), 1u) << "the hide is still posted";
    rig.Pump();
    EXPECT_EQ(rig.StoredDword("highcpu"), 75u) << "the next hide repairs the stored value";
}

TEST(PowerCtrlForm, ARefusedSaveIsShownByTheGuard) {
    FormRig rig;
    TPowerCtrlForm& f = rig.Create();
    rig.registry.refusedWrites = {"mintime"};
    f.Guarded([&] { f.ButtonClose.Click(); });
    ASSERT_FALSE(rig.host.boxes.empty());
    EXPECT_EQ(rig.host.boxes[0].kind, Box::Error);
    EXPECT_EQ(rig.host.boxes[0].text, "Failed to set data for 'mintime'");
    EXPECT_FALSE(rig.host.visible);
    EXPECT_EQ(rig.StoredDword("checkstime"), 1000u) << "values before the refused one stay written";
}

TEST(PowerCtrlForm, TypingInASchemeBoxKeepsTheScheme) {
    FormRig rig;
    TPowerCtrlForm& f = rig.Create();
    f.ComboBoxHigh.UserTyped("Bal");
    EXPECT_TRUE(f.S.HighScheme == kDefaultHighScheme);
    f.ComboBoxHigh.UserPicked(2);
    EXPECT_TRUE(f.S.HighScheme == kHighPerformance);
    f.theTrayIcon.Click();
    f.theTrayIcon.Click();
    ASSERT_EQ(rig.power.activated.size(), 2u);
    EXPECT_TRUE(rig.power.activated[1] == kHighPerformance);
}

TEST(PowerCtrlForm, LayoutListsEveryControlInTabOrder) {
    FormRig rig;
    TPowerCtrlForm& f = rig.Create();
    const auto layout = f.Layout();
    ASSERT_EQ(layout.size(), 27u);
    const char* tabOrder[] = {"ComboBoxSource", "ComboBoxLow",   "ComboBoxHigh", "TrackBarLow",
                              "TrackBarHigh",   "TrackBarTime",  "ButtonPause",  "ButtonExit",
                              "ButtonClose",    "TrackBarChecks"};
    for (int i = 0; i < 10; ++i) EXPECT_STREQ(layout[static_cast<std::size_t>(i)].name, tabOrder[i]);
    for (const auto& c : layout) {
        SCOPED_TRACE(c.name);
        const bool outside = c.kind == ControlKind::Image;
        EXPECT_EQ(outside, c.top >= kClientHeight) << "only the two images lie below the client area";
        if (!outside) EXPECT_LE(c.left + c.width, kClientWidth);
    }
}

// ---- power modes and failed activations ------------------------------------

std::vector<std::uint8_t> Stored(const FormRig& rig, const char* name) {
    const auto* v = rig.registry.Find(kSettingsPath, name);
    return v ? v->data : std::vector<std::uint8_t>{};
}
std::vector<std::uint8_t> BytesOf(const Guid& g) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&g);
    return std::vector<std::uint8_t>(p, p + sizeof g);
}

// A Modern Standby machine: the Balanced plan and the power modes, nothing else.
TEST(PowerCtrlForm, OnlyBalancedAndModesFirstRunSwitchesBetweenTwoModesAndKeepsThem) {
    FormRig rig;
    rig.power.schemes = {{kDefaultHighScheme, u"Balanced"}};
    rig.power.active = kBalancedPlan;
    rig.modes.supported = true;
    TPowerCtrlForm& f = rig.Create();
    ASSERT_EQ(f.ComboBoxLow.ItemCount(), 4);
    EXPECT_EQ(f.ComboBoxLow.Text(), "Power mode: Best power efficiency");
    EXPECT_EQ(f.ComboBoxHigh.Text(), "Power mode: Balanced");

    rig.Tick(5);
    for (int i = 0; i < 4; ++i) rig.Tick(90);  // the hold
    rig.Tick(90);
    ASSERT_EQ(rig.modes.set.size(), 2u);
    EXPECT_TRUE(rig.modes.set[0].mode == kModeBestEfficiency);
    EXPECT_TRUE(rig.modes.set[1].mode == kModeBalanced);
    EXPECT_TRUE(rig.power.activated.empty()) << "Balanced was active all along";
    EXPECT_EQ(f.theTrayIcon.Hint(), "CPU: 90%");
    EXPECT_EQ(f.theTrayIcon.Icon(), TrayIconKind::High);

    f.ButtonClose.Click();
    EXPECT_EQ(Stored(rig, "lowscheme"), BytesOf(kModeBestEfficiency));
    EXPECT_EQ(Stored(rig, "highscheme"), BytesOf(kModeBalanced));
    // After a restart the stored modes are chosen again, not the first run's.
    rig.power.schemes.push_back({kDefaultLowScheme, u"Power saver"});
    TPowerCtrlForm& again = rig.Create();
    EXPECT_EQ(again.ComboBoxLow.Text(), "Power mode: Best power efficiency");
    EXPECT_EQ(again.ComboBoxHigh.Text(), "Power mode: Balanced");
}

TEST(PowerCtrlForm, AModePickedInABoxIsSetOnTopOfBalancedAtTheNextSwitch) {
    FormRig rig;
    rig.power.active = kHighPerformance;
    rig.modes.supported = true;
    TPowerCtrlForm& f = rig.Create();
    ASSERT_EQ(f.ComboBoxLow.ItemCount(), 6);
    EXPECT_EQ(f.ComboBoxLow.Text(), "Power saver") << "Power saver is installed: the defaults stay";
    f.ComboBoxLow.UserPicked(5);
    EXPECT_TRUE(f.S.LowScheme == kModeBestPerformance);
    EXPECT_TRUE(rig.power.activated.empty() && rig.modes.set.empty()) << "nothing changes at once";

    f.theTrayIcon.Click();  // to low: Balanced first, then the mode
    ASSERT_EQ(rig.power.activated.size(), 1u);
    EXPECT_TRUE(rig.power.activated[0] == kBalancedPlan);
    ASSERT_EQ(rig.modes.set.size(), 1u);
    EXPECT_TRUE(rig.modes.set[0].mode == kModeBestPerformance);
    EXPECT_TRUE(rig.modes.set[0].plan == kBalancedPlan);
    f.ComboBoxHigh.UserPicked(2);
    f.theTrayIcon.Click();  // to high: a plan, as ever
    f.theTrayIcon.Click();  // to low again, from High performance
    EXPECT_EQ(rig.power.activated, (std::vector<Guid>{kBalancedPlan, kHighPerformance, kBalancedPlan}));
    EXPECT_EQ(rig.modes.set.size(), 2u);
    EXPECT_EQ(f.theTrayIcon.Hint(), "Calculating.") << "every activation succeeded";
}

struct TooltipRow {
    const char* label;
    std::function<void(FormRig&)> setUp;  // before creation
    bool paused;
    const char* want;  // the tooltip after a switch to low at 12 % load, or a toggle when paused
};

const TooltipRow kTooltipRows[] = {
    {"activated", [](FormRig&) {}, false, "CPU: 12%"},
    // A key without the scheme values leaves them all zero: no installed plan.
    {"not_installed", [](FormRig& r) { r.PlantIntegers(0, 20, 75, 1000, 4000); }, false,
     "CPU: 12% (low scheme not activated)"},
    {"refused", [](FormRig& r) { r.power.activateResult = 5; }, false, "CPU: 12% (low scheme not activated)"},
    {"mode_refused",
     [](FormRig& r) {
         r.power.schemes = {{kDefaultHighScheme, u"Balanced"}};
         r.modes.supported = true;
         r.modes.setResult = 87;
     },
     false, "CPU: 12% (low scheme not activated)"},
    {"while_paused",
     [](FormRig& r) {
         r.power.activateResult = 5;
         r.PlantIntegers(1, 20, 75, 1000, 4000);
     },
     true, "Paused. (low scheme not activated)"},
};

TEST(PowerCtrlForm, TheTooltipSaysWhichSchemeWasNotActivatedUntilOneIs) {
    for (const auto& r : kTooltipRows) {
        SCOPED_TRACE(r.label);
        FormRig rig;
        r.setUp(rig);
        TPowerCtrlForm& f = rig.Create();
        if (r.paused)
            f.theTrayIcon.Click();
        else
            rig.Tick(12);
        EXPECT_TRUE(f.Run.FLowActive) << "the switch happens all the same";
        EXPECT_EQ(f.LabelLowSelect.Caption(), "Active");
        EXPECT_EQ(f.theTrayIcon.Icon(), TrayIconKind::Low);
        EXPECT_EQ(f.theTrayIcon.Hint(), r.want);
        EXPECT_EQ(f.LabelCPU.Caption(), r.paused ? "Paused." : "Current CPU Load 12%")
            << "the window says nothing";
        if (r.paused) continue;

        // It stays through the hold and the next measurement.
        for (int i = 0; i < 4; ++i) rig.Tick(50);
        rig.Tick(50);
        const std::string failed =
            std::string(r.want).find('(') != std::string::npos ? " (low scheme not activated)" : "";
        EXPECT_EQ(f.theTrayIcon.Hint(), "CPU: 50%" + failed);
        // A switch the other way that fails names its own side; one that succeeds clears it.
        f.S.HighScheme = Numbered(77);  // installed nowhere
        f.theTrayIcon.Click();
        EXPECT_EQ(f.theTrayIcon.Hint(), "CPU: 50% (high scheme not activated)");
        rig.power.activateResult = 0;
        rig.modes.setResult = 0;
        f.S.LowScheme = f.Catalogue.SchemeGuids[0];  // a listed plan
        f.theTrayIcon.Click();
        EXPECT_EQ(f.theTrayIcon.Hint(), "CPU: 50%");
    }
}

// Where the backend asks for it, the status line says it too, and forgets it
// with the tooltip.
TEST(PowerCtrlForm, TheStatusLineTellsTheFailureWhereTheBackendAsks) {
    FormRig rig;
    rig.statusTellsFailure = true;
    rig.power.activateResult = 5;
    TPowerCtrlForm& f = rig.Create();
    rig.Tick(12);
    EXPECT_EQ(f.LabelCPU.Caption(), "Current CPU Load 12%\n(low scheme not activated)");
    EXPECT_EQ(f.theTrayIcon.Hint(), "CPU: 12% (low scheme not activated)");
    for (int i = 0; i < 5; ++i) rig.Tick(30);  // the hold, then a measurement
    EXPECT_EQ(f.LabelCPU.Caption(), "Current CPU Load 30%\n(low scheme not activated)")
        << "each tick keeps it";
    f.theTrayIcon.Click();  // to high: refused as well, and says so once
    EXPECT_EQ(f.LabelCPU.Caption(), "Current CPU Load 30%\n(high scheme not activated)");
    f.PauseAction.Execute();
    EXPECT_EQ(f.LabelCPU.Caption(), "Paused.\n(high scheme not activated)") << "the state replaces the load";
    f.theTrayIcon.Click();
    EXPECT_EQ(f.LabelCPU.Caption(), "Paused.\n(low scheme not activated)");
    rig.power.activateResult = 0;
    f.theTrayIcon.Click();
    EXPECT_EQ(f.LabelCPU.Caption(), "Paused.");
    EXPECT_EQ(f.theTrayIcon.Hint(), "Paused.");
}

struct PolicyRow {
    const char* label;
    bool setByPolicy;
    bool statusTellsFailure;  // as the Linux backend asks
    bool modes;               // the two schemes are power modes
};

const PolicyRow kPolicyRows[] = {
    {"allowed", false, false, false},
    {"allowed_modes", false, false, true},
    {"set_by_policy", true, false, false},
    {"set_by_policy_modes", true, false, true},
    {"set_by_policy_status_already_tells", true, true, false},
};

// Where the administrator's policy sets the plan, the program says so from
// the start, in the window and the tooltip, asks nothing of the system, and
// otherwise goes on as anywhere: it measures, and its state, markers and
// icon follow the load.
TEST(PowerCtrlForm, APlanSetByPolicyIsToldFromTheStartAndNeverAskedFor) {
    for (const auto& r : kPolicyRows) {
        SCOPED_TRACE(r.label);
        FormRig rig;
        rig.power.setByPolicy = r.setByPolicy;
        rig.statusTellsFailure = r.statusTellsFailure;
        if (r.modes) {
            rig.modes.supported = true;
            rig.power.schemes = {{kDefaultHighScheme, u"Balanced"}};  // the first run takes two modes
            rig.power.active = kDefaultHighScheme;
        }
        TPowerCtrlForm& f = rig.Create();
        const std::string cause = r.setByPolicy ? "(power plan set by policy)" : "";
        const std::string line = r.setByPolicy ? "\n" + cause : "";
        const std::string tip = r.setByPolicy ? " " + cause : "";
        EXPECT_EQ(f.LabelCPU.Caption(), "Calculating." + line);
        EXPECT_EQ(f.theTrayIcon.Hint(), "Calculating." + tip);

        rig.Tick(12);
        EXPECT_TRUE(f.Run.FLowActive);
        EXPECT_EQ(f.LabelLowSelect.Caption(), "Active");
        EXPECT_EQ(f.theTrayIcon.Icon(), TrayIconKind::Low);
        EXPECT_EQ(f.LabelCPU.Caption(), "Current CPU Load 12%" + line);
        EXPECT_EQ(f.theTrayIcon.Hint(), "CPU: 12%" + tip);
        f.theTrayIcon.Click();
        EXPECT_EQ(f.theTrayIcon.Icon(), TrayIconKind::High);
        EXPECT_EQ(f.Labelhighselect.Caption(), "Active");
        EXPECT_EQ(f.theTrayIcon.Hint(), "CPU: 12%" + tip) << "both sides fail at the same cause";
        f.FormResume();

        const std::size_t asked = rig.power.activated.size() + rig.modes.set.size();
        if (r.setByPolicy)
            EXPECT_EQ(asked, 0u) << "nothing is asked of a system whose policy sets the plan";
        else
            EXPECT_EQ(asked, 3u) << "low, high, and the high side again after the wake";
        EXPECT_EQ(rig.power.policyChecks, 1) << "asked once, at the start";
    }
}

TEST(PowerCtrlForm, TheTooltipKeepsItsLimitWithTheFailureAdded) {
    FormRig rig;
    rig.power.activateResult = 5;
    TPowerCtrlForm& f = rig.Create();
    rig.active.holds = {{"org.example.Renderer", "performance", std::string(120, 'x')}};
    f.ActiveSchemeChanged();
    f.theTrayIcon.Click();
    EXPECT_EQ(f.theTrayIcon.Hint().size(), TrayIcon::kMaxHint);
    EXPECT_EQ(
        f.theTrayIcon.Hint(),
        std::string("Calculating. (low scheme not activated) (performance held by org.example.Renderer: ") +
            std::string(44, 'x'));
}

}  // namespace
}  // namespace kvl::test
