// The installed power schemes, listed once at start, and the two lists that
// choose the low and the high scheme from them.
#pragma once

#include <cstdint>
#include <string>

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
    static constexpr int kMaxSchemes = 32;
    static constexpr int kNameUnits = 256;  // UTF-16 units of one name buffer (512 bytes)

    // Lists the schemes (at most 32) into both lists and marks the stored ones.
    void BuildCatalogue(IPowerSchemes& power, IAnsiCodePage& codePage, ISchemeList& low, ISchemeList& high,
                        const Guid& lowScheme, const Guid& highScheme);

    // Take the scheme chosen in a list. With no catalogued item chosen (text
    // typed in the edit field) the scheme stays as it was.
    void ComboBoxLowChange(const ISchemeList& list, SharedState& state) const;
    void ComboBoxHighChange(const ISchemeList& list, SharedState& state) const;

    std::int32_t SchemeCount = 0;
    Guid SchemeGuids[kMaxSchemes]{};
    char16_t SchemeNames[kMaxSchemes][kNameUnits]{};
    Guid NoSubgroupGuid{};

private:
    void Choose(const ISchemeList& list, Guid& scheme, SharedState& state) const;
};

}  // namespace kvl
