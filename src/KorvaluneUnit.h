// TPowerCtrlForm: the main window. It owns the program's state and every
// component, runs the creation sequence and serves the components' events.
// Platform-neutral: a backend attaches native peers and delivers events.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "StatusText.h"
#include "controls/ComboBox.h"
#include "controls/Components.h"
#include "controls/HistoryWindow.h"
#include "controls/Layout.h"
#include "controls/ProgramsDialog.h"
#include "controls/WindowHost.h"
#include "monitor/LoadMeter.h"
#include "monitor/ProgramWatch.h"
#include "monitor/SwitchPolicy.h"
#include "platform/Registry.h"
#include "platform/SharedState.h"
#include "platform/SystemPorts.h"
#include "schemes/SchemeCatalogue.h"

namespace kvl {

inline constexpr char kWindowClass[] = "TPowerCtrlForm";
inline constexpr char kAppTitle[] = "Korvalune Power Control";  // also the window's title
// The messages of the form's protocol on Windows, which its message hook
// takes: a later copy posts QUIT or SHOW to the running window, so the
// numbers stay as they are from one version to the next.
inline constexpr std::uint32_t WM_POWERCTRL_HIDE = 0x8002;  // WM_APP + 2
inline constexpr std::uint32_t WM_POWERCTRL_QUIT = 0x8004;  // WM_APP + 4
inline constexpr std::uint32_t WM_POWERCTRL_SHOW = 0x8005;  // WM_APP + 5
inline constexpr int kClientWidth = 609;
inline constexpr int kClientHeight = 298;
// What a scheme box shows while no listed scheme is chosen.
inline constexpr char kNoSchemeText[] = "Select scheme";
// The low threshold stays at least this far below the high one.
inline constexpr int kThresholdGap = 5;

// A selection box as the scheme catalogue sees it.
class SchemeBox final : public ISchemeList {
public:
    explicit SchemeBox(ComboBox& box) noexcept : box_(box) {}
    void AddItem(std::string text) override { box_.AddItem(std::move(text)); }
    void SetItemIndex(int index) override { box_.SetItemIndex(index); }
    int ItemIndex() const override { return box_.ItemIndex(); }

private:
    ComboBox& box_;
};

class TPowerCtrlForm final : private ISwitchSystem {
public:
    TPowerCtrlForm(FormPorts ports, IWindowHost& host);
    TPowerCtrlForm(const TPowerCtrlForm&) = delete;
    TPowerCtrlForm& operator=(const TPowerCtrlForm&) = delete;

    // The creation sequence. The backend shows the window when it returns.
    void FormCreate();
    void FormHide();
    void FormDestroy();
    bool FormCloseQuery() const { return true; }
    // The application-wide hook on Windows, for every message taken from
    // the queue (also inside modal boxes) once creation has installed it;
    // before that it takes the quit alone.
    void AppMessage(const Message& msg, bool& handled);
    bool AppMessageInstalled() const noexcept { return appMessageInstalled_; }
    // Requests from outside the window, which the shells and the message
    // hook pass on. The title bar's close hides the window as Close does,
    // and is taken: true.
    bool CloseRequested();
    void ShowRequested() { ShowActionExecute(); }
    void QuitRequested() { host_.Terminate(); }  // without asking
    // The desktop's tray came or went.
    void TrayChanged();
    // Runs a handler; an error it raises is shown in the standard error box.
    template <typename F>
    void Guarded(F&& handler) noexcept;

    // Event handlers.
    void RefreshTimerTimer();
    void LabelLowSelectClick();
    void theTrayIconClick() { LabelLowSelectClick(); }
    void ComboBoxLowChange();
    void ComboBoxHighChange();
    // The power source whose settings the window shows was chosen.
    void ComboBoxSourceChange();
    void TrackBarLowChange();
    void TrackBarHighChange();
    void TrackBarTimeChange();
    void TrackBarChecksChange();
    void PauseActionExecute();
    void ExitActionExecute();
    void ShowActionExecute();
    void CloseActionExecute();
    void StartupActionExecute();
    void TrayPopupMenuPopup();
    // The history window's picture, from what the policy kept.
    void DrawHistory();
    // The newest `count` decisions as the history window lists them, newest first.
    std::vector<std::string> HistoryLines(std::size_t count);
    // The status line as the window shows it, or would once shown.
    std::string StatusText() const;
    // After creation: a start at logon follows the program file when it moved.
    void CheckLogonStart();
    // The machine woke from sleep or hibernation.
    void FormResume();
    // The system says the power source may have changed.
    void PowerSourceChanged();
    // The system says the scheme in force may have changed.
    void ActiveSchemeChanged();
    // The system says the window in front changed.
    void FrontChanged();
    // The user edited the program rules in their dialog.
    void RulesEdited();
    // Whether the window shows and edits the battery set (else the mains set).
    bool ShowsBatterySet() const noexcept { return showsBattery_; }

    // The controls in tab order, then those outside it.
    std::vector<ControlLayout> Layout();

    // Another program keeps undoing the program's switches: it stopped
    // switching until the pause action, a wake or a change of power source
    // (of the mains or of a battery's presence, not of the charge).
    bool StoppedByAFight() const noexcept { return Policy.View().stopped; }

    Settings S;  // what the user's key keeps

    Label Label1{"Korvalune Power Control version 1.0.3"};
    // On a machine with a battery: which source's settings the window shows,
    // and whether that set is the one in force.
    ComboBox ComboBoxSource{"On mains power"};
    Label LabelSourceSelect{" "};
    Label Label2{"Select low power scheme:"};
    ComboBox ComboBoxLow{kNoSchemeText};
    Label LabelLowSelect{" "};
    Label Label3{"Select high power scheme:"};
    ComboBox ComboBoxHigh{kNoSchemeText};
    Label Labelhighselect{" "};
    Label Label4{"Select CPU load percentage to enter low power scheme:"};
    TrackBar TrackBarLow{5, 90, 1, 5, 90};
    Label LabelLow{"0%"};
    Label Label6{"Select CPU load percentage to enter high power scheme:"};
    TrackBar TrackBarHigh{10, 95, 1, 5, 95};
    Label LabelHigh{"0%"};
    Label Label8{"Select minimum amount of time to spend in power scheme:"};
    TrackBar TrackBarTime{3000, 20000, 100, 1000, 20000};
    Label LabelTime{"0 sec"};
    Label Label7{"Select time between CPU load checks:"};
    TrackBar TrackBarChecks{500, 2000, 100, 100, 2000};
    Label LabelChecks{"0 sec"};
    Action ExitAction{"E&xit", false};
    Action ShowAction{"&Show", false};
    Action PauseAction{"&Pause", true};
    Action CloseAction{"&Close", false};
    Action StartupAction{"Start with &Windows", true};
    Action HistoryAction{"&History", false};
    Action ProgramsAction{"P&rograms...", false};
    Button ButtonPause{PauseAction};
    Button ButtonExit{ExitAction};
    Button ButtonClose{CloseAction};
    Label LabelCPU{"Current CPU Load 5%"};
    Timer RefreshTimer{500, true};
    TrayIcon theTrayIcon{kAppTitle};
    // TrayPopupMenu, top to bottom.
    MenuItem CollectWindows1{PauseAction};
    MenuItem ShowKorvalune1{ShowAction};
    MenuItem History1{HistoryAction};
    MenuItem Programs1{ProgramsAction};
    MenuItem StartWithWindows1{StartupAction};
    MenuItem Exit1{ExitAction};
    PopupMenu TrayPopupMenu{
        {&CollectWindows1, &ShowKorvalune1, &History1, &Programs1, &StartWithWindows1, nullptr, &Exit1}};
    // What the program measured and did in the last minutes.
    HistoryWindow History;
    // The program rules, which the dialog edits.
    ProgramsDialog Programs;

    LoadMeter Meter;
    SwitchPolicy Policy;
    RunState& Run;  // what lives only while the program runs, the policy's
    // Which rule's program is in front or runs.
    ProgramWatch Watch;
    SchemeCatalogue Catalogue;

    // What tells the four sliders apart.
    struct SliderRule {
        TrackBar TPowerCtrlForm::*bar;
        Label TPowerCtrlForm::*label;
        std::int32_t SchemeSet::*setting;
        bool seconds;                       // shown in seconds, else in percent
        TrackBar TPowerCtrlForm::*partner;  // kept kThresholdGap away, or none
        int gap;                            // the partner's least distance above (below when negative)
        Timer TPowerCtrlForm::*paces;       // the timer whose interval it sets, or none
    };

private:
    void SliderChange(const SliderRule& rule);
    // Applies `change` to the set the window shows. A battery set that still
    // follows the mains set becomes its own only when the change makes it
    // differ.
    template <typename F>
    void EditShown(F&& change);
    // Shows the chosen source's set in the sliders and the boxes, changing
    // nothing of it.
    void ShowSet(bool battery);
    // The set's values into the sliders, then each slider's handler.
    void PutInSliders(SchemeSet set);
    void ShowSourceMarker();
    // The source box and its marker, shown while the machine has a battery.
    void ShowSourceBox();
    // Shows the policy's value: what changed of it, and the status line only
    // where it can be seen (`all`: also the rest, as at creation).
    void Render(bool all = false);
    Notes CurrentNotes() const;
    // The scheme's name as the boxes list it, or none.
    std::string_view SchemeName(const Guid& scheme) const;
    void Hide();
    void ShowError(const std::string& text) noexcept;
    // Asks the host whether the desktop shows the tray icon; the status line
    // follows a change. Without a tray the window is minimized where it
    // would be hidden into the tray, so that it stays on the taskbar.
    bool TrayShown();
    // ISwitchSystem. Where a policy sets the plan, the policy asks nothing.
    bool Activate(const Guid& scheme) override {
        return Catalogue.Activate(ports_.power, ports_.modes, scheme);
    }
    bool IsPowerMode(const Guid& scheme) const override { return Catalogue.IsPowerMode(scheme); }
    ActiveScheme ReadInForce() override { return ports_.active.get().Read(); }
    std::int64_t NowMs() override { return ports_.clock.get().NowMs(); }

    FormPorts ports_;
    IWindowHost& host_;
    std::string decimalSeparator_;
    bool appMessageInstalled_ = false;
    bool trayShown_ = true;     // as the host said last; the status line says so while it is not
    std::string holdsNote_;     // the holds' note, made when they change
    std::string ruleNote_;      // the rule's note, made when the verdict changes
    bool rulesEdited_ = false;  // the dialog changed the rules: a hide saves them
    // What the widgets show of the policy's value. The status line's status
    // follows a load only while the window shows.
    struct Rendered {
        PolicyView::Status status = PolicyView::Status::Calculating;
        std::int32_t load = 5;
        PolicyView::Shown shown = PolicyView::Shown::None;
        PowerSource source;
        bool onBattery = false;
        RuleVerdict rule;
    } rendered_;
    bool showsBattery_ = false;  // the set the window shows
    bool loadingSet_ = false;    // the controls take a set's values: they change none
    // The load failed and the end came while its box was open: the values
    // it did not read hold defaults, and no save writes them over the stored.
    bool keepStored_ = false;
};

template <typename F>
void TPowerCtrlForm::Guarded(F&& handler) noexcept {
    try {
        handler();
    } catch (const RegistryError& e) {
        ShowError(e.Message);
    } catch (const std::exception& e) {
        ShowError(e.what());
    } catch (...) {
        ShowError("Unexpected error");
    }
}

}  // namespace kvl
