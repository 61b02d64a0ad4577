#include "KorvaluneUnit.h"

#include <algorithm>
#include <utility>

#include "StatusText.h"
#include "settings/LogonStart.h"
#include "settings/RuleStore.h"
#include "settings/SettingsStore.h"

namespace kvl {
namespace {

// The source chooser's items, in the order of ShowsBatterySet (false, true).
constexpr char kMainsItem[] = "On mains power";
constexpr char kBatteryItem[] = "On battery";

}  // namespace

TPowerCtrlForm::TPowerCtrlForm(FormPorts ports, IWindowHost& host)
    : Meter(ports.times),
      Policy(S, Meter, *this),
      Run(Policy.Run()),
      Watch(ports.programs),
      ports_(ports),
      host_(host),
      decimalSeparator_(ports.locale.get().DecimalSeparator()) {
    ComboBoxSource.AddItem(kMainsItem);
    ComboBoxSource.AddItem(kBatteryItem);
    ComboBoxSource.SetItemIndex(0);
    ComboBoxSource.OnChange = [this] { ComboBoxSourceChange(); };
    ComboBoxLow.OnChange = [this] { ComboBoxLowChange(); };
    ComboBoxHigh.OnChange = [this] { ComboBoxHighChange(); };
    LabelLowSelect.OnClick = [this] { LabelLowSelectClick(); };
    Labelhighselect.OnClick = [this] { LabelLowSelectClick(); };
    TrackBarLow.OnChange = [this] { TrackBarLowChange(); };
    TrackBarHigh.OnChange = [this] { TrackBarHighChange(); };
    TrackBarTime.OnChange = [this] { TrackBarTimeChange(); };
    TrackBarChecks.OnChange = [this] { TrackBarChecksChange(); };
    ExitAction.OnExecute = [this] { ExitActionExecute(); };
    ShowAction.OnExecute = [this] { ShowActionExecute(); };
    PauseAction.OnExecute = [this] { PauseActionExecute(); };
    CloseAction.OnExecute = [this] { CloseActionExecute(); };
    StartupAction.OnExecute = [this] { StartupActionExecute(); };
    HistoryAction.OnExecute = [this] { History.Show(); };
    History.OnShow = [this] { DrawHistory(); };
    ProgramsAction.OnExecute = [this] { Programs.Show(); };
    Programs.OnChange = [this] { RulesEdited(); };
    Programs.OnListRunning = [this] { return Watch.RunningPrograms(); };
    TrayPopupMenu.OnPopup = [this] { TrayPopupMenuPopup(); };
    PauseAction.AddCheckedListener([this](bool checked) { S.Paused = checked; });
    RefreshTimer.OnTimer = [this] { RefreshTimerTimer(); };
    theTrayIcon.OnClick = [this] { theTrayIconClick(); };
    theTrayIcon.OnDblClick = [this] { ShowActionExecute(); };
}

std::vector<ControlLayout> TPowerCtrlForm::Layout() {
    using K = ControlKind;
    std::vector<ControlLayout> rows{
        // Tab order.
        {"ComboBoxLow", K::ComboBox, 160, 48, 377, 21, nullptr, &ComboBoxLow},
        {"ComboBoxHigh", K::ComboBox, 160, 82, 377, 21, nullptr, &ComboBoxHigh},
        {"TrackBarLow", K::TrackBar, 294, 116, 249, 25, nullptr, nullptr, &TrackBarLow},
        {"TrackBarHigh", K::TrackBar, 294, 150, 249, 25, nullptr, nullptr, &TrackBarHigh},
        {"TrackBarTime", K::TrackBar, 294, 184, 249, 25, nullptr, nullptr, &TrackBarTime},
        {"ButtonPause", K::Button, 152, 264, 120, 20, nullptr, nullptr, nullptr, &ButtonPause},
        {"ButtonExit", K::Button, 286, 264, 120, 20, nullptr, nullptr, nullptr, &ButtonExit},
        {"ButtonClose", K::Button, 417, 264, 120, 20, nullptr, nullptr, nullptr, &ButtonClose},
        {"TrackBarChecks", K::TrackBar, 294, 215, 249, 25, nullptr, nullptr, &TrackBarChecks},
        // Without a tab stop.
        {"Label1", K::BoldLabel, 16, 16, 219, 13, &Label1},
        {"Label2", K::Label, 16, 48, 124, 13, &Label2},
        {"LabelLowSelect", K::ClickLabel, 549, 48, 3, 13, &LabelLowSelect},
        {"Label3", K::Label, 16, 82, 128, 13, &Label3},
        {"Labelhighselect", K::ClickLabel, 549, 82, 3, 13, &Labelhighselect},
        {"Label4", K::Label, 16, 116, 270, 13, &Label4},
        {"LabelLow", K::Label, 549, 116, 17, 13, &LabelLow},
        {"Label6", K::Label, 16, 150, 274, 13, &Label6},
        {"LabelHigh", K::Label, 549, 150, 17, 13, &LabelHigh},
        {"Label8", K::Label, 16, 184, 279, 13, &Label8},
        {"LabelTime", K::Label, 549, 184, 25, 13, &LabelTime},
        {"Label7", K::Label, 16, 215, 182, 13, &Label7},
        {"LabelChecks", K::Label, 549, 215, 25, 13, &LabelChecks},
        {"LabelCPU", K::Label, 16, 266, 106, 13, &LabelCPU},
        // Below the client area: they only hold the two state icons.
        {"ImageDown", K::Image, 104, 472, 105, 105, nullptr, nullptr, nullptr, nullptr, TrayIconKind::Low},
        {"ImageUp", K::Image, 312, 488, 105, 105, nullptr, nullptr, nullptr, nullptr, TrayIconKind::High},
    };
    // Only a machine with a battery has two sets to choose from: the chooser
    // comes first in the tab order, at the top right, its marker in the
    // column of the others. Both are there on every machine, shown while a
    // battery is (ShowSourceBox): one may come later, or go.
    rows.insert(rows.begin(), {"ComboBoxSource", K::ComboBox, 377, 12, 160, 21, nullptr, &ComboBoxSource});
    rows.push_back({"LabelSourceSelect", K::Label, 549, 16, 3, 13, &LabelSourceSelect});
    return rows;
}

void TPowerCtrlForm::FormCreate() {
    Meter.SnapshotTimes();
    bool schemesStored = false;
    try {
        LoadSettings(ports_.registry, S, &schemesStored);
    } catch (const RegistryError& e) {
        // The values not read yet have their defaults: go on with a complete state.
        // An end while the box is open comes before the user has seen that
        // state: nothing is saved over the values the load never read.
        keepStored_ = true;
        ShowError(e.Message);
        keepStored_ = host_.Ending();
    }
    const PowerSource source = ports_.source.get().Read();
    Run.OnBattery = source.onBattery;  // the battery set is in force from the start
    rendered_.source = source;
    ShowSourceBox();
    PauseAction.SetChecked(S.Paused);
    TrackBarLow.SetPosition(S.FLowCpu);
    TrackBarHigh.SetPosition(S.FHighCpu);
    TrackBarTime.SetPosition(S.FMinTime);
    TrackBarChecks.SetPosition(S.FChecksTime);
    SchemeBox low(ComboBoxLow), high(ComboBoxHigh);
    Catalogue.BuildCatalogue(ports_.power, ports_.modes, ports_.codePage, low, high, S, schemesStored);
    appMessageInstalled_ = true;
    Run.FModified = false;
    trayShown_ = host_.TrayShown();  // the status line tells a desktop without one from the start
    if (S.FNoticeShown) host_.PostTask([this] { Hide(); });  // once the window shows
    TrackBarLowChange();
    TrackBarHighChange();
    TrackBarTimeChange();
    TrackBarChecksChange();
    if (S.BatteryStored) {
        // The stored battery set through the same sliders, so that it is
        // clamped and kept apart as the mains set is.
        showsBattery_ = true;
        PutInSliders(S.Battery);
    }
    // The window opens on the set in force.
    if (S.BatteryStored || Run.OnBattery)
        ShowSet(Run.OnBattery);
    else
        ShowSourceMarker();
    // What is in force is recorded only: the first switch goes by the load.
    IActiveSchemePort& active = ports_.active.get();
    const ActiveScheme inForce = active.Read();
    Policy.Start(inForce, active.Holds(), active.Degraded(), ports_.power.get().SetByPolicy(), source,
                 S.Paused);
    holdsNote_ = HoldsNote(Policy.View().holds, Policy.View().degraded);
    IProgramWatchPort& programs = ports_.programs.get();
    Programs.Configure(
        [&programs](std::string_view a, std::string_view b) { return programs.SameName(a, b); }, IsRuleName,
        kMostRules, programs.FrontKnown());
    std::vector<ProgramRule> rules;
    try {
        LoadRules(ports_.registry, rules,
                  [&programs](std::string_view a, std::string_view b) { return programs.SameName(a, b); });
    } catch (const RegistryError& e) {
        ShowError(e.Message);  // the rules that could be read hold
    }
    Programs.SetRules(rules);
    if (Watch.SetRules(std::move(rules), [this] { Guarded([this] { FrontChanged(); }); }))
        Policy.RulesRead(Watch.Verdict());
    Render(true);
}

// A copy: each slider's handler may write the set the sliders edit.
void TPowerCtrlForm::PutInSliders(const SchemeSet set) {
    TrackBarLow.SetPosition(set.FLowCpu);
    TrackBarHigh.SetPosition(set.FHighCpu);
    TrackBarTime.SetPosition(set.FMinTime);
    TrackBarChecks.SetPosition(set.FChecksTime);
    TrackBarLowChange();
    TrackBarHighChange();
    TrackBarTimeChange();
    TrackBarChecksChange();
}

void TPowerCtrlForm::ShowSet(bool battery) {
    showsBattery_ = battery;
    const SchemeSet& set = S.For(battery);
    loadingSet_ = true;
    PutInSliders(set);
    loadingSet_ = false;
    for (auto [box, scheme] :
         {std::pair{&ComboBoxLow, set.LowScheme}, std::pair{&ComboBoxHigh, set.HighScheme}}) {
        SchemeBox list(*box);
        Catalogue.Mark(list, scheme);
        if (box->ItemIndex() < 0) box->ShowText(kNoSchemeText);
    }
    ComboBoxSource.SetItemIndex(battery ? 1 : 0);
    ShowSourceMarker();
}

// Without a battery nothing chooses the battery set, and the window shows
// the mains set, which is in force.
void TPowerCtrlForm::ShowSourceBox() {
    const bool battery = rendered_.source.batteryPresent;
    ComboBoxSource.SetVisible(battery);
    LabelSourceSelect.SetVisible(battery);
    if (!battery && showsBattery_) ShowSet(false);
}

void TPowerCtrlForm::ShowSourceMarker() {
    LabelSourceSelect.SetCaption(showsBattery_ == Run.OnBattery ? "In use" : " ");
}

void TPowerCtrlForm::ComboBoxSourceChange() {
    const int index = ComboBoxSource.ItemIndex();
    if (index < 0) {  // typed: the box shows again what the window shows
        ComboBoxSource.SetItemIndex(showsBattery_ ? 1 : 0);
        return;
    }
    ShowSet(index == 1);
}

template <typename F>
void TPowerCtrlForm::EditShown(F&& change) {
    if (!showsBattery_) {
        change(S.Mains());
        return;
    }
    if (S.BatteryStored) {
        change(S.Battery);
        return;
    }
    SchemeSet edited = S.Mains();
    change(edited);
    if (edited == S.Mains()) return;  // it still follows the mains set
    S.Battery = edited;
    S.BatteryStored = true;
}

void TPowerCtrlForm::ComboBoxLowChange() {
    EditShown([this](SchemeSet& set) { Catalogue.ComboBoxLowChange(SchemeBox(ComboBoxLow), set, Run); });
}

void TPowerCtrlForm::ComboBoxHighChange() {
    EditShown([this](SchemeSet& set) { Catalogue.ComboBoxHighChange(SchemeBox(ComboBoxHigh), set, Run); });
}

void TPowerCtrlForm::RefreshTimerTimer() {
    if (Watch.LooksAtProcesses() && Watch.Look()) Policy.RulesRead(Watch.Verdict());
    Policy.Tick(RefreshTimer.Interval());
    Render();
}

void TPowerCtrlForm::FrontChanged() {
    if (!Watch.FrontChanged()) return;
    Policy.RulesRead(Watch.Verdict());
    Render();
}

void TPowerCtrlForm::RulesEdited() {
    rulesEdited_ = true;
    if (Watch.SetRules(Programs.Rules(), [this] { Guarded([this] { FrontChanged(); }); }))
        Policy.RulesRead(Watch.Verdict());
    Render();
}

void TPowerCtrlForm::LabelLowSelectClick() {
    Policy.Click();
    Render();
}

void TPowerCtrlForm::ActiveSchemeChanged() {
    IActiveSchemePort& active = ports_.active.get();
    std::vector<SchemeHold> holds = active.Holds();
    std::string degraded = active.Degraded();
    const ActiveScheme now = active.Read();
    const PolicyView& view = Policy.InForceRead(now, std::move(holds), std::move(degraded));
    std::string note = HoldsNote(view.holds, view.degraded);
    const bool notes = note != holdsNote_;
    if (notes) holdsNote_ = std::move(note);
    Render(notes);
}

void TPowerCtrlForm::PowerSourceChanged() {
    Policy.SourceRead(ports_.source.get().Read());
    Render();
}

// The source may have changed while the machine slept, without a word.
void TPowerCtrlForm::FormResume() {
    Policy.Woke(ports_.source.get().Read());
    Render();
}

void TPowerCtrlForm::ShowError(const std::string& text) noexcept {
    try {
        host_.ErrorBox(text, kAppTitle);
    } catch (...) {
        // Nothing is left to report with.
    }
}

Notes TPowerCtrlForm::CurrentNotes() const {
    const PolicyView& view = Policy.View();
    return {view.note, ports_.statusTellsFailure || view.lockedByPolicy, holdsNote_, trayShown_,
            view.RuleDecides() ? std::string_view(ruleNote_) : std::string_view()};
}

std::string TPowerCtrlForm::StatusText() const {
    char buffer[320];
    return std::string(StatusLine(buffer, Policy.View().status, Policy.View().load, CurrentNotes()));
}

void TPowerCtrlForm::Render(bool all) {
    const PolicyView& view = Policy.View();
    if (view.shown != rendered_.shown) {
        rendered_.shown = view.shown;
        LabelLowSelect.SetCaption(view.shown == PolicyView::Shown::Low ? "Active" : " ");
        Labelhighselect.SetCaption(view.shown == PolicyView::Shown::High ? "Active" : " ");
        theTrayIcon.SetIcon(view.shown == PolicyView::Shown::Low    ? TrayIconKind::Low
                            : view.shown == PolicyView::Shown::High ? TrayIconKind::High
                                                                    : TrayIconKind::Application);
    }
    PauseAction.SetChecked(view.paused);
    RefreshTimer.SetInterval(Policy.InForce().FChecksTime);  // the pace of the set in force
    RefreshTimer.SetEnabled(view.running);
    if (!(view.source == rendered_.source)) {
        rendered_.source = view.source;
        ShowSourceBox();
    }
    if (view.onBattery != rendered_.onBattery || all) {
        rendered_.onBattery = view.onBattery;
        ShowSourceMarker();
    }
    if (!(view.rule == rendered_.rule)) {
        rendered_.rule = view.rule;
        ruleNote_ = RuleNote(view.rule);
    }
    const Notes notes = CurrentNotes();
    char buffer[320];
    const std::string_view hint = Tooltip(buffer, view.status, view.load, view.onBattery, notes);
    if (hint.substr(0, TrayIcon::kMaxHint) != theTrayIcon.Hint()) theTrayIcon.SetHint(hint);
    // A load reaches the status line only while the window shows; the rest always does.
    if (view.status != PolicyView::Status::Load || host_.IsWindowVisible()) {
        rendered_.status = view.status;
        rendered_.load = view.load;
    }
    const std::string_view status = StatusLine(buffer, rendered_.status, rendered_.load, notes);
    if (status != LabelCPU.Caption()) LabelCPU.SetCaption(status);
    if (History.Visible()) DrawHistory();
}

namespace {

using Form = TPowerCtrlForm;
constexpr Form::SliderRule kLowRule{
    &Form::TrackBarLow, &Form::LabelLow, &Settings::FLowCpu, false, &Form::TrackBarHigh,
    kThresholdGap,      nullptr};
constexpr Form::SliderRule kHighRule{
    &Form::TrackBarHigh, &Form::LabelHigh, &Settings::FHighCpu, false, &Form::TrackBarLow,
    -kThresholdGap,      nullptr};
constexpr Form::SliderRule kTimeRule{
    &Form::TrackBarTime, &Form::LabelTime, &Settings::FMinTime, true, nullptr, 0, nullptr};
constexpr Form::SliderRule kChecksRule{
    &Form::TrackBarChecks, &Form::LabelChecks, &Settings::FChecksTime, true, nullptr, 0, &Form::RefreshTimer};

}  // namespace

void TPowerCtrlForm::TrackBarLowChange() {
    SliderChange(kLowRule);
}
void TPowerCtrlForm::TrackBarHighChange() {
    SliderChange(kHighRule);
}
void TPowerCtrlForm::TrackBarTimeChange() {
    SliderChange(kTimeRule);
}
void TPowerCtrlForm::TrackBarChecksChange() {
    SliderChange(kChecksRule);
}

// Moving the partner away runs its own handler before this one goes on.
// While the sliders take a set's values, they only show them.
void TPowerCtrlForm::SliderChange(const SliderRule& rule) {
    const int position = (this->*rule.bar).Position();
    if (rule.seconds) {
        (this->*rule.label).SetCaption(SecondsText(position, decimalSeparator_) + " sec");
    } else {
        char buffer[48];
        (this->*rule.label).SetCaption(FormatPercent(buffer, "", position));
    }
    if (loadingSet_) return;
    if (rule.partner != nullptr) {
        TrackBar& partner = this->*rule.partner;
        const int least = position + rule.gap;
        if (rule.gap > 0 ? partner.Position() < least : partner.Position() > least)
            partner.SetPosition(least);
    }
    EditShown([&](SchemeSet& set) { set.*rule.setting = (this->*rule.bar).Position(); });
    // The timer keeps the pace of the set in force, whichever set is shown.
    if (rule.paces != nullptr) (this->*rule.paces).SetInterval(Policy.InForce().FChecksTime);
    Run.FModified = true;
}

// Stopped by a fight, the action resumes instead of pausing.
void TPowerCtrlForm::PauseActionExecute() {
    Policy.Pause(PauseAction.Checked());
    Render();
}

void TPowerCtrlForm::ExitActionExecute() {
    if (host_.ConfirmBox("Are you sure you want to exit?", "Confirm")) host_.Terminate();
}

// The check mark shows what the registry holds, whoever changed it.
void TPowerCtrlForm::TrayPopupMenuPopup() {
    StartupAction.SetChecked(StartsWithWindows(ports_.registry));
}

// The check mark has flipped already; after a refused change it shows again
// what the registry holds.
void TPowerCtrlForm::StartupActionExecute() {
    try {
        SetStartWithWindows(ports_.registry, StartupAction.Checked(), ports_.programPath);
    } catch (const RegistryError&) {
        StartupAction.SetChecked(StartsWithWindows(ports_.registry));
        throw;
    }
}

void TPowerCtrlForm::CheckLogonStart() {
    if (!ports_.programPath.empty()) FollowMovedProgram(ports_.registry, ports_.programPath);
}

// A window that opens shows the set in force.
void TPowerCtrlForm::ShowActionExecute() {
    TrayShown();
    if (!host_.IsWindowVisible() && showsBattery_ != Run.OnBattery) ShowSet(Run.OnBattery);
    host_.ShowWindow();
}

// Into the tray, or where the desktop shows none, to the taskbar.
void TPowerCtrlForm::Hide() {
    const bool tray = TrayShown();
    if (!host_.IsWindowVisible()) return;
    if (tray)
        host_.HideWindow();
    else
        host_.MinimizeWindow();
    FormHide();
}

void TPowerCtrlForm::CloseActionExecute() {
    Hide();
    if (S.FNoticeShown) return;
    host_.NoticeBox(
        trayShown_
            ? "Korvalune Power Control has been minimized to the system notification area on the taskbar!"
            : "Korvalune Power Control has been minimized to the taskbar: this desktop shows no tray "
              "icons. Pick it there or start it again to bring it back.",
        kAppTitle);
    S.FNoticeShown = true;
    if (MarkNoticeShown(ports_.registry)) Run.FModified = true;
    FormHide();
}

void TPowerCtrlForm::FormHide() {
    if (Run.FModified && !keepStored_) SaveSettings(ports_.registry, S);
    // Only once the user edited them: until then a rule that could not be
    // read stays as it is stored.
    if (rulesEdited_) {
        SaveRules(ports_.registry, Programs.Rules());
        rulesEdited_ = false;
    }
}

void TPowerCtrlForm::FormDestroy() {
    RefreshTimer.SetEnabled(false);
    Watch.Stop();
    FormHide();
}

void TPowerCtrlForm::AppMessage(const Message& msg, bool& handled) {
    // Before creation has installed the hook only a later copy's quit is
    // taken, which the load's error box must not swallow; the window half
    // made is neither shown nor hidden.
    if (!appMessageInstalled_ && msg.msg != WM_POWERCTRL_QUIT) return;
    switch (msg.msg) {
        case WM_POWERCTRL_HIDE:
            Hide();
            handled = true;
            break;
        case WM_POWERCTRL_QUIT:
            QuitRequested();
            handled = true;
            break;
        case WM_POWERCTRL_SHOW:
            ShowRequested();
            handled = true;
            break;
        default:
            break;
    }
}

bool TPowerCtrlForm::CloseRequested() {
    CloseActionExecute();
    return true;
}

bool TPowerCtrlForm::TrayShown() {
    const bool shown = host_.TrayShown();
    if (shown == trayShown_) return shown;
    trayShown_ = shown;
    Render();
    return shown;
}

// A window hidden into a tray that went is put on the taskbar: nothing else
// would reach it.
void TPowerCtrlForm::TrayChanged() {
    if (!TrayShown() && !host_.IsWindowVisible()) host_.MinimizeWindow();
}

}  // namespace kvl
