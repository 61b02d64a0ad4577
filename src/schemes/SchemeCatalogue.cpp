#include "schemes/SchemeCatalogue.h"

namespace kvl {
namespace {

constexpr Guid kNoSubgroupGuid = ParseGuid("{fea3413e-7e05-4911-9a71-700331f1c294}");
constexpr std::uint32_t kNoMoreItems = 259;  // ERROR_NO_MORE_ITEMS

}  // namespace

void SchemeCatalogue::BuildCatalogue(IPowerSchemes& power, IPowerModes& modes, IAnsiCodePage& codePage,
                                     ISchemeList& low, ISchemeList& high, Settings& settings,
                                     bool schemesStored) {
    NoSubgroupGuid = kNoSubgroupGuid;
    SchemeCount = 0;
    ModeCount = 0;
    ListComplete = false;
    while (SchemeCount < kMaxSchemes) {
        const int i = SchemeCount;
        std::uint32_t size = sizeof(Guid);
        const std::uint32_t result =
            power.Enumerate(nullptr, nullptr, IPowerSchemes::AccessScheme, static_cast<std::uint32_t>(i),
                            reinterpret_cast<std::uint8_t*>(&SchemeGuids[i]), &size);
        if (result != 0) {
            ListComplete = result == kNoMoreItems;
            break;
        }
        std::uint32_t nameSize = sizeof SchemeNames[i];
        power.ReadFriendlyName(&SchemeGuids[i], &NoSubgroupGuid, nullptr,
                               reinterpret_cast<std::uint8_t*>(SchemeNames[i]), &nameSize);
        // The name ends at its first NUL, or fills the whole buffer.
        std::size_t units = 0;
        while (units < kNameUnits && SchemeNames[i][units] != u'\0') ++units;
        low.AddItem(codePage.FromUtf16(SchemeNames[i], units));
        high.AddItem(codePage.FromUtf16(SchemeNames[i], units));
        ++SchemeCount;
    }
    if (modes.Supported()) {
        for (const PowerMode& mode : kPowerModes) {
            SchemeGuids[SchemeCount + ModeCount++] = mode.Id;
            low.AddItem(mode.Name);
            high.AddItem(mode.Name);
        }
        if (!schemesStored && !ListsPlan(kPowerSaverPlan)) {
            settings.LowScheme = kModeBestEfficiency;
            settings.HighScheme = kModeBalanced;
        }
    }
    for (int i = 0; i < ItemCount(); ++i) {
        if (SchemeGuids[i] == settings.LowScheme) low.SetItemIndex(i);
        if (SchemeGuids[i] == settings.HighScheme) high.SetItemIndex(i);
    }
}

bool SchemeCatalogue::ListsPlan(const Guid& scheme) const noexcept {
    for (int i = 0; i < SchemeCount; ++i)
        if (SchemeGuids[i] == scheme) return true;
    return false;
}

bool SchemeCatalogue::IsPowerMode(const Guid& scheme) const noexcept {
    for (int i = SchemeCount; i < ItemCount(); ++i)
        if (SchemeGuids[i] == scheme) return true;
    return false;
}

namespace {

// The modes work on Balanced and on every plan derived from it, as vendors'
// plans often are; such a plan stays. An active plan that cannot be told, or
// whose personality cannot be read, counts as another plan unless it is
// Balanced itself: activating Balanced again costs nothing, a mode on
// another plan does nothing.
bool ActivePlanTakesModes(IPowerModes& modes) {
    Guid active{};
    return modes.GetActiveScheme(active) == 0 && modes.TakesModes(active);
}

}  // namespace

bool SchemeCatalogue::Activate(IPowerSchemes& power, IPowerModes& modes, const Guid& scheme) const {
    if (IsPowerMode(scheme)) {
        if (!ActivePlanTakesModes(modes)) {
            // Without Balanced installed there is nothing to put the mode on.
            if (ListComplete && !ListsPlan(kBalancedPlan)) return false;
            if (power.SetActiveScheme(&kBalancedPlan) != 0) return false;
        }
        return modes.SetMode(scheme) == 0;
    }
    const bool accepted = power.SetActiveScheme(&scheme) == 0;
    return accepted && !(ListComplete && !ListsPlan(scheme));
}

void SchemeCatalogue::Choose(const ISchemeList& list, Guid& scheme, RunState& run) const {
    const int index = list.ItemIndex();
    if (index >= 0 && index < ItemCount()) scheme = SchemeGuids[index];
    run.FModified = true;
}

void SchemeCatalogue::Mark(ISchemeList& list, const Guid& scheme) const {
    int index = -1;
    for (int i = 0; i < ItemCount(); ++i)
        if (SchemeGuids[i] == scheme) index = i;
    list.SetItemIndex(index);
}

void SchemeCatalogue::ComboBoxLowChange(const ISchemeList& list, SchemeSet& settings, RunState& run) const {
    Choose(list, settings.LowScheme, run);
}

void SchemeCatalogue::ComboBoxHighChange(const ISchemeList& list, SchemeSet& settings, RunState& run) const {
    Choose(list, settings.HighScheme, run);
}

}  // namespace kvl
