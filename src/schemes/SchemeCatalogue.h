// The installed power schemes, listed once at start, and the two boxes that
// choose the low and the high scheme from them.
#pragma once

#include <cstdint>

#include "SharedState.h"
#include "platform/ComboBox.h"
#include "platform/SystemPorts.h"
#include "platform/Types.h"

namespace kvl {

class SchemeCatalogue : NonCopyable {
public:
    static constexpr int kMaxSchemes = 32;
    static constexpr int kNameUnits = 256;  // UTF-16 units of one name buffer (512 bytes)

    // Lists the schemes (at most 32) into both boxes and marks the stored ones.
    void BuildCatalogue(IPowerSchemes& power, IAnsiCodePage& codePage, ComboBox& low, ComboBox& high,
                        const Guid& lowScheme, const Guid& highScheme);

    // Take the scheme chosen in a box. With no catalogued item selected (text
    // typed in the edit field) the scheme stays as it was.
    void ComboBoxLowChange(const ComboBox& box, SharedState& state) const;
    void ComboBoxHighChange(const ComboBox& box, SharedState& state) const;

    std::int32_t SchemeCount = 0;
    Guid SchemeGuids[kMaxSchemes]{};
    char16_t SchemeNames[kMaxSchemes][kNameUnits]{};
    Guid NoSubgroupGuid{};

private:
    void Choose(const ComboBox& box, Guid& scheme, SharedState& state) const;
};

}  // namespace kvl
