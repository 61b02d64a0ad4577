// The main form on the in-memory backend, created as the program does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Fakes.h"
#include "KorvaluneUnit.h"
#include "MemoryPorts.h"
#include "SchemeIds.h"
#include "settings/SettingRows.h"
#include "settings/SettingsStore.h"

namespace kvl::test {

inline const std::string kSettingsPath = "Software\\KVLPowerCtrl";

struct FormRig : MemoryPortSet<FakeTimes> {
    FormRig() {
        power.schemes = {{kDefaultLowScheme, u"Power saver"},
                         {kDefaultHighScheme, u"Balanced"},
                         {kHighPerformance, u"High performance"}};
    }
    // A stored key with the values kept as DWORDs, given in the order the
    // store reads them (paused, lowcpu, highcpu, checkstime, mintime), any
    // left over at their defaults; without the two schemes, which then stay
    // all zero and select nothing.
    template <typename... Values>
    void PlantIntegers(Values... values) {
        static_assert(sizeof...(values) <= DwordCount(), "more values than are kept as DWORDs");
        const std::uint32_t given[] = {static_cast<std::uint32_t>(values)..., 0};
        std::size_t next = 0;
        for (const SettingRow& row : kSettingRows) {
            if (row.type != RegDword) continue;
            const auto byDefault = static_cast<std::uint32_t>(row.numberDefault);  // a flag's is 0 or 1
            registry.SetDword(kSettingsPath, row.name, next < sizeof...(values) ? given[next] : byDefault);
            ++next;
        }
    }
    static constexpr std::size_t DwordCount() {
        std::size_t n = 0;
        for (const SettingRow& row : kSettingRows) n += row.type == RegDword ? 1 : 0;
        return n;
    }
    // The creation sequence, then the window shows, as the backend does it.
    TPowerCtrlForm& Create() {
        form = std::make_unique<TPowerCtrlForm>(Ports(), host);
        form->FormCreate();
        host.ShowWindow();
        return *form;
    }
    // Runs the message loop until the queue is empty; the messages go to
    // the form's hook as the Windows entry hands them over.
    void Pump() {
        host.Pump([this](const Message& m) {
            bool handled = false;
            form->AppMessage(m, handled);
            return handled;
        });
    }
    // One timer period with `percent` load before it.
    void Tick(std::uint64_t percent) {
        times.Advance(percent);
        form->RefreshTimer.Fire();
    }
    std::uint32_t StoredDword(const char* name) const {
        const auto* v = registry.Find(kSettingsPath, name);
        if (!v || v->data.size() != 4) return 0xDEADBEEF;
        return static_cast<std::uint32_t>(v->data[0] | v->data[1] << 8 | v->data[2] << 16 | v->data[3] << 24);
    }

    MemoryWindowHost host;
    std::unique_ptr<TPowerCtrlForm> form;
};

}  // namespace kvl::test
