// Hand-written fakes of the system ports, shared by the unit tests.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "monitor/SwitchPolicy.h"
#include "platform/SystemPorts.h"

namespace kvl::test {

// Cumulative counters that advance by a chosen load per reading.
class FakeTimes final : public ISystemTimes {
public:
    void GetSystemTimes(FileTime& idle, FileTime& kernel, FileTime& user) override {
        ++calls;
        if (!queued.empty()) {
            now = queued.front();
            queued.pop_front();
        }
        idle = now.Idle;
        kernel = now.Kernel;
        user = now.User;
    }
    // Advances the counters by one interval of `span` units at `percent` load
    // (all busy time counted as user time).
    void Advance(std::uint64_t percent, std::uint64_t span = 10000) {
        const std::uint64_t busy = span * percent / 100;
        now.Idle = FromU64(ToU64(now.Idle) + (span - busy));
        now.Kernel = FromU64(ToU64(now.Kernel) + (span - busy));
        now.User = FromU64(ToU64(now.User) + busy);
    }
    SystemTimes now{};
    std::deque<SystemTimes> queued;
    int calls = 0;
};

// The system as the switching policy sees it: it activates whatever it is
// given and answers `succeeds`; what is in force follows its activations
// where `tells` (a plan, or a mode on top of `plan` for the schemes in
// `modes`), and another program may set it.
class FakeSystem final : public ISwitchSystem {
public:
    bool Activate(const Guid& scheme) override {
        activated.push_back(scheme);
        if (succeeds) Put(scheme);
        return succeeds;
    }
    bool IsPowerMode(const Guid& scheme) const override {
        for (const Guid& m : modes)
            if (m == scheme) return true;
        return false;
    }
    ActiveScheme ReadInForce() override {
        ++reads;
        return inForce;
    }
    std::int64_t NowMs() override { return now; }
    // What is in force becomes `scheme`, as an activation leaves it.
    void Put(const Guid& scheme) {
        if (!tells) return;
        inForce.known = true;
        if (IsPowerMode(scheme)) {
            inForce.modes = ActiveScheme::Mode::Told;
            inForce.mode = scheme;
        } else {
            inForce.plan = scheme;
        }
    }
    std::vector<Guid> activated;
    bool succeeds = true;
    bool tells = false;
    ActiveScheme inForce;
    std::vector<Guid> modes;
    std::int64_t now = 12 * 3600000;
    int reads = 0;
};

}  // namespace kvl::test
