// The program's stored settings as the end-to-end scripts plant and check
// them: one line a row of its table, in the order the store reads them,
//
//   NAME <tab> PLACE <tab> DEFAULT
//
// PLACE is the value's place in a save, 0 for one a save does not write;
// DEFAULT is what the value holds when nothing else is stored, in the
// registry export's notation that the Windows scripts' .reg files and the
// Linux settings file share: dword:00000014, hex:08,13,...,4a, or a quoted
// text. Printed by `probe settings-rows` (Windows) and by `settings_rows`
// (Linux), so the scripts keep no list of their own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "settings/SettingRows.h"

namespace kvl::test {

inline std::string SettingRowsText() {
    std::string text;
    for (const SettingRow& row : kSettingRows) {
        char data[64];
        if (row.scheme != nullptr) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(&row.schemeDefault);
            int at = std::snprintf(data, sizeof data, "hex:");
            for (std::size_t i = 0; i < sizeof(Guid); ++i)
                at += std::snprintf(data + at, sizeof data - static_cast<std::size_t>(at),
                                    i ? ",%02x" : "%02x", bytes[i]);
        } else if (row.type == RegDword) {
            std::snprintf(data, sizeof data, "dword:%08x", static_cast<unsigned>(row.numberDefault));
        } else {  // a text flag: "yes" when true, and no text reads as false
            std::snprintf(data, sizeof data, "\"%s\"", row.numberDefault != 0 ? kYesText : "");
        }
        text += std::string(row.name) + '\t' + std::to_string(row.savedAt) + '\t' + data + '\n';
    }
    return text;
}

}  // namespace kvl::test
