// The installed power schemes, listed once at start, followed by the power
// modes where the system has them, and the two lists that choose the low and
// the high scheme from them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/PowerModes.h"
#include "platform/SharedState.h"
#include "platform/SystemPorts.h"
#include "platform/Types.h"

namespace kvl {

// A list the user chooses a scheme from, by position: the window gives one
// for each of its two selection boxes.
class ISchemeList {
public:
    virtual ~ISchemeList() = default;
    virtual void AddItem(std::string text) = 0;
    // Selecting from code runs no change handler.
    virtual void SetItemIndex(int index) = 0;
    // The chosen position, or -1 when nothing listed is chosen.
    virtual int ItemIndex() const = 0;
};

class SchemeCatalogue : NonCopyable {
public:
    static constexpr int kMaxSchemes = 32;  // installed plans
    static constexpr int kCapacity = kMaxSchemes + kPowerModeCount;
    static constexpr int kNameUnits = 256;  // UTF-16 units of one name buffer (512 bytes)

    // Lists the plans (at most 32), then the power modes the system offers,
    // into both lists and marks the stored schemes. When neither scheme came
    // from the settings (`schemesStored` false) on a system that has power
    // modes but no Power saver plan, the two schemes become the modes of best
    // efficiency (low) and balance (high) first: the built-in low scheme
    // would name a plan that is not there.
    void BuildCatalogue(IPowerSchemes& power, IPowerModes& modes, IAnsiCodePage& codePage, ISchemeList& low,
                        ISchemeList& high, Settings& settings, bool schemesStored);

    // Take the scheme chosen in a list. With no catalogued item chosen (text
    // typed in the edit field) the scheme stays as it was.
    void ComboBoxLowChange(const ISchemeList& list, SchemeSet& settings, RunState& run) const;
    void ComboBoxHighChange(const ISchemeList& list, SchemeSet& settings, RunState& run) const;
    // Selects the item of `scheme` in `list` (the last, should two have it);
    // none when no item has it. Runs no change handler.
    void Mark(ISchemeList& list, const Guid& scheme) const;

    // Whether `scheme` is one of the power modes this system offers.
    bool IsPowerMode(const Guid& scheme) const noexcept;
    // Makes `scheme` the machine's: a plan as PowerSetActiveScheme does, a
    // mode on top of the active plan when that is Balanced or a plan of
    // Balanced's personality, else on top of Balanced, activated first.
    // False when the platform refused, or when the plan (or the Balanced a
    // mode needs) is known not to be installed (the complete list lacks it),
    // since some platforms accept any identifier.
    bool Activate(IPowerSchemes& power, IPowerModes& modes, const Guid& scheme) const;

    // Listed items: the plans, then the modes.
    int ItemCount() const noexcept { return SchemeCount + ModeCount; }

    std::int32_t SchemeCount = 0;  // installed plans listed, 0..32
    std::int32_t ModeCount = 0;    // power modes listed after them, 0 or 3
    // The enumeration ended by itself, so a plan missing from the list is
    // not installed; false after an error or at the 32-plan limit.
    bool ListComplete = false;
    Guid SchemeGuids[kCapacity]{};
    char16_t SchemeNames[kMaxSchemes][kNameUnits]{};
    Guid NoSubgroupGuid{};

private:
    void Choose(const ISchemeList& list, Guid& scheme, RunState& run) const;
    bool ListsPlan(const Guid& scheme) const noexcept;
};

}  // namespace kvl
