// Decides and performs the switches between the low and the high power
// scheme, with the hold that follows each real switch.
#pragma once

#include <cstdint>
#include <string_view>

#include "monitor/LoadMeter.h"
#include "platform/SharedState.h"
#include "platform/SystemPorts.h"

namespace kvl {

// The two sides the controller switches between.
enum class SchemeSide { Low, High };

// What the controller shows; the main window connects it to its labels and
// the tray icon. Texts are passed as views of short-lived buffers.
class IControllerView {
public:
    virtual ~IControllerView() = default;
    virtual bool MainWindowVisible() const = 0;
    virtual void SetLabelCpu(std::string_view text) = 0;
    virtual void SetTrayTooltip(std::string_view text) = 0;
    virtual void SetMarkers(std::string_view low, std::string_view high) = 0;
    // The side just switched to, after its scheme was activated or asked for.
    virtual void SetActiveSide(SchemeSide side) = 0;
    // Whether the scheme of the side just switched to could be activated;
    // the last answer stands until the next switch.
    virtual void SetActivationResult(SchemeSide side, bool activated) = 0;
};

// Makes a scheme identifier the machine's, whatever kind of scheme it names.
class ISchemeActivator {
public:
    virtual ~ISchemeActivator() = default;
    // False when the scheme could not be activated.
    virtual bool Activate(const Guid& scheme) = 0;
    // Whether the system tells what is in force, so that a refused scheme
    // need not count as current.
    virtual bool TellsInForce() const { return false; }
};

class SchemeController : NonCopyable {
public:
    SchemeController(const Settings& settings, RunState& run, LoadMeter& meter, ISchemeActivator& activator,
                     IControllerView& view) noexcept
        : settings_(settings), run_(run), meter_(meter), activator_(activator), view_(view) {}

    // One tick of the refresh timer.
    void RefreshTimerTimer();
    void SwitchToHigh();
    void SwitchToLow();
    // The manual switch to the other scheme.
    void ToggleScheme();
    // After the machine woke: the scheme of the side held is activated again,
    // since the system may have put another one in place, and the time asleep
    // is not measured. Nothing while paused, before any switch, or while
    // another program holds a scheme.
    void Resume();
    // The other power source's set is in force now (RunState::OnBattery
    // says which): the held side's scheme of that set is activated once and
    // the hold starts again, in its times. Nothing while paused, or before
    // any switch, or while another program holds a scheme: the next switch
    // uses the new set.
    void SourceChanged();
    // Another program changed the scheme in force: neither side counts as
    // current until the next switch. A hold that runs goes on.
    void ChangedElsewhere() noexcept { run_.FSideUnknown = true; }
    // Whether a side's scheme was activated since the start.
    bool Switched() const noexcept { return switched_; }
    // The longest wait between two tries of a scheme the system keeps refusing.
    static constexpr std::int32_t kLongestRetryMs = 300000;
    // The set of the power source in force.
    const SchemeSet& InForce() const noexcept { return settings_.For(run_.OnBattery); }

    // FMinTime / FChecksTime rounded half to even; 5 when FChecksTime <= 0.
    static std::int32_t HoldLength(std::int32_t minTime, std::int32_t checksTime) noexcept;

private:
    // After an activation: where the system refused it and tells what is in
    // force, the side does not count as current, and each refusal in a row
    // doubles the hold before the next try.
    void AfterActivation(bool activated);

    const Settings& settings_;
    RunState& run_;
    LoadMeter& meter_;
    ISchemeActivator& activator_;
    IControllerView& view_;
    bool switched_ = false;  // a side's scheme was activated since the start
    int refusals_ = 0;       // refused activations in a row, where the system tells what is in force
};

// "prefix" + decimal value + "%" into `buffer`; returns the text.
std::string_view FormatPercent(char (&buffer)[48], std::string_view prefix, std::int32_t value) noexcept;

}  // namespace kvl
