#include "schemes/SchemeCatalogue.h"

namespace kvl {
namespace {

constexpr Guid kNoSubgroupGuid = ParseGuid("{fea3413e-7e05-4911-9a71-700331f1c294}");

}  // namespace

void SchemeCatalogue::BuildCatalogue(IPowerSchemes& power, IAnsiCodePage& codePage, ISchemeList& low,
                                     ISchemeList& high, const Guid& lowScheme, const Guid& highScheme) {
    NoSubgroupGuid = kNoSubgroupGuid;
    SchemeCount = 0;
    while (SchemeCount < kMaxSchemes) {
        const int i = SchemeCount;
        std::uint32_t size = sizeof(Guid);
        if (power.Enumerate(nullptr, nullptr, IPowerSchemes::AccessScheme, static_cast<std::uint32_t>(i),
                            reinterpret_cast<std::uint8_t*>(&SchemeGuids[i]), &size) != 0)
            break;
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
    for (int i = 0; i < SchemeCount; ++i) {
        if (SchemeGuids[i] == lowScheme) low.SetItemIndex(i);
        if (SchemeGuids[i] == highScheme) high.SetItemIndex(i);
    }
}

void SchemeCatalogue::Choose(const ISchemeList& list, Guid& scheme, SharedState& state) const {
    const int index = list.ItemIndex();
    if (index >= 0 && index < SchemeCount) scheme = SchemeGuids[index];
    state.FModified = true;
}

void SchemeCatalogue::ComboBoxLowChange(const ISchemeList& list, SharedState& state) const {
    Choose(list, state.LowScheme, state);
}

void SchemeCatalogue::ComboBoxHighChange(const ISchemeList& list, SharedState& state) const {
    Choose(list, state.HighScheme, state);
}

}  // namespace kvl
