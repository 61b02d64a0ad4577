#include "KorvaluneUnit.h"

#include <charconv>
#include <utility>

#include "settings/LogonStart.h"
#include "settings/SettingsStore.h"

namespace kvl {
namespace {

// What every switch fails at on a machine whose plan a policy sets.
constexpr std::string_view kPolicyFailure = " (power plan set by policy)";
// The source chooser's items, in the order of ShowsBatterySet (false, true).
constexpr char kMainsItem[] = "On mains power";
constexpr char kBatteryItem[] = "On battery";
// What the tooltip and the status line say after another program's change,
// and when the program stopped switching for a fight.
constexpr std::string_view kChangedElsewhere = " (changed by another program)";
constexpr char kFightText[] = "Paused: another program keeps changing the power scheme";
// The tooltip's load, on battery power: "CPU: 12% on battery".
constexpr std::string_view kOnBatteryHint = " on battery";
// What the status line says, on a line of its own, while the desktop shows no tray icon.
constexpr std::string_view kNoTray = "(desktop shows no tray icon)";

}  // namespace

std::string SecondsText(std::int32_t ms, const std::string& decimalSeparator) {
    // Whole milliseconds in seconds: the exact decimal, trailing zeros dropped.
    const std::int64_t value = ms;
    const std::uint64_t magnitude = static_cast<std::uint64_t>(value < 0 ? -value : value);
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, magnitude / 1000).ptr;
    std::string text(value < 0 ? "-" : "");
    text.append(digits, end);
    std::uint64_t fraction = magnitude % 1000;
    if (fraction != 0) {
        char frac[3] = {static_cast<char>('0' + fraction / 100), static_cast<char>('0' + fraction / 10 % 10),
                        static_cast<char>('0' + fraction % 10)};
        int length = 3;
        while (frac[length - 1] == '0') --length;
        text += decimalSeparator;
        text.append(frac, static_cast<std::size_t>(length));
    }
    return text;
}

TPowerCtrlForm::TPowerCtrlForm(FormPorts ports, IWindowHost& host)
    : Meter(ports.times),
      Controller(S, Run, Meter, *this, *this),
      ports_(ports),
      host_(host),
      decimalSeparator_(ports.locale.get().DecimalSeparator()),
      source_(ports.source.get().Read()) {
    hintText_.reserve(TrayIcon::kMaxHint + 1);  // a tick's tooltip allocates nothing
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
    Run.OnBattery = source_.onBattery;  // the battery set is in force from the start
    ShowSourceBox();
    PauseAction.SetChecked(S.Paused);
    TrackBarLow.SetPosition(S.FLowCpu);
    TrackBarHigh.SetPosition(S.FHighCpu);
    TrackBarTime.SetPosition(S.FMinTime);
    TrackBarChecks.SetPosition(S.FChecksTime);
    SchemeBox low(ComboBoxLow), high(ComboBoxHigh);
    Catalogue.BuildCatalogue(ports_.power, ports_.modes, ports_.codePage, low, high, S, schemesStored);
    // Told from the start, in the window and the tooltip: no switch will
    // change the plan, however the load goes.
    setByPolicy_ = ports_.power.get().SetByPolicy();
    if (setByPolicy_) hintFailure_ = kPolicyFailure;
    lastSeen_ = ports_.active.get().Read();  // recorded only: the first switch goes by the load
    TakeHolds();
    appMessageInstalled_ = true;
    Run.FRunning = true;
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
    PauseActionExecute();  // applies the loaded pause state without toggling it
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
    ComboBoxSource.SetVisible(source_.batteryPresent);
    LabelSourceSelect.SetVisible(source_.batteryPresent);
    if (!source_.batteryPresent && showsBattery_) ShowSet(false);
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

bool TPowerCtrlForm::TakePowerSource(PowerSource now) {
    source_ = now;
    ShowSourceBox();
    if (source_.onBattery == Run.OnBattery) return false;
    Run.OnBattery = source_.onBattery;
    RefreshTimer.SetInterval(Controller.InForce().FChecksTime);
    ShowSourceMarker();
    ShowHint();
    return true;
}

// Told for the program's own activations too, and where the system sends
// the scheme in force at registration: a side held whose scheme is in force
// is told back, not changed.
void TPowerCtrlForm::ActiveSchemeChanged() {
    TakeHolds();
    const ActiveScheme now = ports_.active.get().Read();
    const bool same = now == lastSeen_;
    lastSeen_ = now;
    if (!now.known || !Controller.Switched() || fightStopped_) return;
    const InForceSide side = SideInForce(now);
    if (Run.FHeld) {
        // The hold's profile: no undo of the program's, the hold's note says it.
        Controller.ChangedElsewhere();
        ShowInForce(side);
        return;
    }
    if (!Run.FSideUnknown) {
        const InForceSide held = Run.FLowActive ? InForceSide::Low : InForceSide::High;
        if (side == held) return;
    }
    if (!Run.FSideUnknown && Run.FRunning) {
        // Its own activation undone, while it switches.
        if (undoCount_ == kFightUndos) {
            for (int i = 1; i < kFightUndos; ++i) undos_[i - 1] = undos_[i];
            --undoCount_;
        }
        undos_[undoCount_++] = clockMs_;
        if (undoCount_ == kFightUndos && clockMs_ - undos_[0] <= kFightWindowMs) {
            Controller.ChangedElsewhere();
            ShowInForce(side);
            StopForAFight();
            return;
        }
    } else if (Run.FSideUnknown && same) {
        return;  // nothing new since the last read
    }
    Controller.ChangedElsewhere();
    ShowInForce(side);
    SetNote(kChangedElsewhere, true);
}

TPowerCtrlForm::InForceSide TPowerCtrlForm::SideInForce(const ActiveScheme& scheme) const {
    // A mode counts only where one is in force; where the system does not
    // tell which, only the plan can show another program's change.
    const auto inForce = [&](const Guid& id) {
        if (!Catalogue.IsPowerMode(id)) return scheme.plan == id;
        switch (scheme.modes) {
            case ActiveScheme::Mode::Told:
                return scheme.mode == id;
            case ActiveScheme::Mode::Untold:
                return true;
            case ActiveScheme::Mode::None:
                break;
        }
        return false;
    };
    const SchemeSet& set = Controller.InForce();
    const bool low = inForce(set.LowScheme), high = inForce(set.HighScheme);
    if (low && high) return Run.FLowActive ? InForceSide::Low : InForceSide::High;
    return low ? InForceSide::Low : high ? InForceSide::High : InForceSide::None;
}

void TPowerCtrlForm::ShowInForce(InForceSide side) {
    SetMarkers(side == InForceSide::Low ? "Active" : " ", side == InForceSide::High ? "Active" : " ");
    theTrayIcon.SetIcon(side == InForceSide::Low    ? TrayIconKind::Low
                        : side == InForceSide::High ? TrayIconKind::High
                                                    : TrayIconKind::Application);
}

// A hold stops the switches by the load until it is released; the scheme
// then in force is the daemon's choice, so neither side counts as current.
void TPowerCtrlForm::TakeHolds() {
    const std::vector<SchemeHold> holds = ports_.active.get().Holds();
    const std::string degraded = ports_.active.get().Degraded();
    std::string note;
    if (!holds.empty()) {
        const SchemeHold& hold = holds.front();
        note =
            " (" + hold.profile + " held by " + hold.holder + (hold.reason.empty() ? "" : ": " + hold.reason);
        if (holds.size() > 1) note += " and " + std::to_string(holds.size() - 1) + " more";
        note += ")";
    }
    if (!degraded.empty()) note += " (performance degraded: " + degraded + ")";
    const bool wasHeld = Run.FHeld;
    Run.FHeld = !holds.empty();
    if (wasHeld && !Run.FHeld) Controller.ChangedElsewhere();
    if (note == holdNote_) return;
    holdNote_ = std::move(note);
    RefreshNotes();
}

void TPowerCtrlForm::StopForAFight() {
    fightStopped_ = true;
    undoCount_ = 0;
    Run.FRunning = false;
    RefreshTimer.SetEnabled(false);
    SetNote({}, false);
    SetLabelCpu(kFightText);
    SetStatusHint(kFightText);
}

void TPowerCtrlForm::ResumeAfterAFight() {
    if (!fightStopped_) return;
    fightStopped_ = false;
    PauseActionExecute();  // unchecked: runs again
}

// The system says so also when only the battery's charge changed: only a
// change of the mains or of the battery's presence is a change of source.
void TPowerCtrlForm::PowerSourceChanged() {
    const PowerSource now = ports_.source.get().Read();
    if (now == source_) return;
    const bool stopped = fightStopped_;
    ResumeAfterAFight();
    if (TakePowerSource(now) || stopped) Controller.SourceChanged();
}

void TPowerCtrlForm::ShowError(const std::string& text) noexcept {
    try {
        host_.ErrorBox(text, kAppTitle);
    } catch (...) {
        // Nothing is left to report with.
    }
}

void TPowerCtrlForm::SetTrayTooltip(std::string_view text) {
    hintText_.assign(text.substr(0, TrayIcon::kMaxHint));
    hintIsLoad_ = true;
    ShowHint();
}

void TPowerCtrlForm::SetStatusHint(std::string_view text) {
    hintText_.assign(text.substr(0, TrayIcon::kMaxHint));
    hintIsLoad_ = false;
    ShowHint();
}

void TPowerCtrlForm::SetActivationResult(SchemeSide side, bool activated) {
    std::string_view failure;
    if (setByPolicy_)
        failure = kPolicyFailure;
    else if (!activated)
        failure = side == SchemeSide::Low ? " (low scheme not activated)" : " (high scheme not activated)";
    if (!activated && !setByPolicy_ && lastSeen_.known) {
        lastSeen_ = ports_.active.get().Read();
        if (lastSeen_.known) ShowInForce(SideInForce(lastSeen_));
    }
    SetNote(failure, false);
}

void TPowerCtrlForm::SetNote(std::string_view note, bool alwaysInStatus) {
    if (note == hintFailure_ && alwaysInStatus == noteAlwaysInStatus_) return;  // said already
    hintFailure_ = note;
    noteAlwaysInStatus_ = alwaysInStatus;
    RefreshNotes();
}

void TPowerCtrlForm::RefreshNotes() {
    ShowHint();
    // The status without the notes it told before, on its first line.
    const std::string_view status = LabelCPU.Caption();
    char buffer[160];
    ShowStatus(std::string_view(buffer, status.substr(0, status.find('\n')).copy(buffer, sizeof buffer)));
}

void TPowerCtrlForm::SetLabelCpu(std::string_view text) {
    ShowStatus(text);
}

// The notes go on a line of their own, below the status, and a desktop
// without a tray on the last, so that it never pushes a note out of sight.
void TPowerCtrlForm::ShowStatus(std::string_view text) {
    char buffer[320];
    std::size_t length = text.copy(buffer, 160);
    const bool failure = !hintFailure_.empty() && (StatusTellsFailure() || noteAlwaysInStatus_);
    if (failure) {
        buffer[length++] = '\n';
        length += hintFailure_.substr(1).copy(buffer + length, sizeof buffer - length);
    }
    if (!holdNote_.empty()) {
        const std::string_view hold =
            failure ? std::string_view(holdNote_) : std::string_view(holdNote_).substr(1);
        if (!failure) buffer[length++] = '\n';
        length += hold.copy(buffer + length, sizeof buffer - length);
    }
    if (!trayShown_ && length < sizeof buffer) {
        buffer[length++] = '\n';
        length += kNoTray.copy(buffer + length, sizeof buffer - length);
    }
    LabelCPU.SetCaption(std::string_view(buffer, length));
}

void TPowerCtrlForm::ShowHint() {
    char buffer[TrayIcon::kMaxHint + 64];
    std::size_t length = hintText_.copy(buffer, hintText_.size());
    if (hintIsLoad_ && Run.OnBattery) length += kOnBatteryHint.copy(buffer + length, sizeof buffer - length);
    length += hintFailure_.copy(buffer + length, sizeof buffer - length);
    length += std::string_view(holdNote_).copy(buffer + length, sizeof buffer - length);
    theTrayIcon.SetHint(std::string_view(buffer, length));  // cut to the 127 it holds
}

void TPowerCtrlForm::SetMarkers(std::string_view low, std::string_view high) {
    LabelLowSelect.SetCaption(low);
    Labelhighselect.SetCaption(high);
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
    if (rule.paces != nullptr) (this->*rule.paces).SetInterval(Controller.InForce().FChecksTime);
    Run.FModified = true;
}

// Stopped by a fight, the action resumes instead of pausing.
void TPowerCtrlForm::PauseActionExecute() {
    if (std::exchange(fightStopped_, false)) PauseAction.SetChecked(false);
    Run.FRunning = !PauseAction.Checked();
    if (Run.FRunning) Meter.SnapshotTimes();  // paused time is not measured
    RefreshTimer.SetEnabled(Run.FRunning);
    SetLabelCpu(Run.FRunning ? "Calculating." : "Paused.");
    SetStatusHint(Run.FRunning ? "Calculating." : "Paused.");
}

void TPowerCtrlForm::DrawHistory() {
    History.Draw({});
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

// The source may have changed while the machine slept, without a word.
void TPowerCtrlForm::FormResume() {
    ResumeAfterAFight();
    if (!TakePowerSource(ports_.source.get().Read())) {
        Controller.Resume();
        return;
    }
    Controller.SourceChanged();
    if (Run.FRunning) Meter.SnapshotTimes();  // the time asleep is not measured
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
}

void TPowerCtrlForm::FormDestroy() {
    RefreshTimer.SetEnabled(false);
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
    RefreshNotes();
    return shown;
}

// A window hidden into a tray that went is put on the taskbar: nothing else
// would reach it.
void TPowerCtrlForm::TrayChanged() {
    if (!TrayShown() && !host_.IsWindowVisible()) host_.MinimizeWindow();
}

}  // namespace kvl
