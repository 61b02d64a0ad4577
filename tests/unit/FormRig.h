// The main form on the in-memory backend, created as the program does.
#pragma once

#include <memory>
#include <string>

#include "Fakes.h"
#include "KorvaluneUnit.h"
#include "MemoryPorts.h"
#include "SchemeIds.h"
#include "settings/SettingsStore.h"

namespace kvl::test {

inline const std::string kSettingsPath = "Software\\KVLPowerCtrl";

struct FormRig : MemoryPortSet<FakeTimes> {
    FormRig() {
        power.schemes = {{kDefaultLowScheme, u"Power saver"},
                         {kDefaultHighScheme, u"Balanced"},
                         {kHighPerformance, u"High performance"}};
    }
    // A stored key with the five integers; without the two schemes, which
    // then stay all zero and select nothing.
    void PlantIntegers(std::uint32_t paused, std::uint32_t low, std::uint32_t high, std::uint32_t checks,
                       std::uint32_t minTime) {
        registry.SetDword(kSettingsPath, "paused", paused);
        registry.SetDword(kSettingsPath, "lowcpu", low);
        registry.SetDword(kSettingsPath, "highcpu", high);
        registry.SetDword(kSettingsPath, "checkstime", checks);
        registry.SetDword(kSettingsPath, "mintime", minTime);
    }
    // The creation sequence, then the window shows, as the backend does it.
    TPowerCtrlForm& Create() {
        form = std::make_unique<TPowerCtrlForm>(Ports(), host);
        form->FormCreate();
        host.ShowWindow();
        return *form;
    }
    // Runs the message loop until the queue is empty.
    void Pump() {
        host.Pump([this](const Message& m) {
            bool handled = false;
            if (form->AppMessageInstalled()) form->AppMessage(m, handled);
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
