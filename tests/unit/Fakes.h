// Hand-written fakes of the system ports, shared by the unit tests.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "monitor/SchemeController.h"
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

// The view's reports, in the order they came.
struct EventLog {
    std::vector<std::string> events;
    std::string Joined() const {
        std::string s;
        for (const auto& e : events) s += (s.empty() ? "" : "|") + e;
        return s;
    }
};

// Activates whatever it is given, and answers `succeeds`.
class FakePower final : public ISchemeActivator {
public:
    bool Activate(const Guid& scheme) override {
        activated.push_back(scheme);
        return succeeds;
    }
    std::vector<Guid> activated;
    bool succeeds = true;
};

class FakeView final : public IControllerView {
public:
    explicit FakeView(EventLog* log = nullptr) : log_(log) {}
    bool MainWindowVisible() const override { return visible; }
    void SetLabelCpu(std::string_view text) override { labelCpu = text; }
    void SetTrayTooltip(std::string_view text) override {
        tooltip = text;
        ++tooltips;
    }
    void SetMarkers(std::string_view low, std::string_view high) override {
        markerLow = low;
        markerHigh = high;
        if (log_) log_->events.push_back("markers[" + markerLow + "][" + markerHigh + "]");
    }
    void SetActiveSide(SchemeSide s) override {
        side = s;
        ++sides;
        if (log_) log_->events.push_back(s == SchemeSide::Low ? "side low" : "side high");
    }
    void SetActivationResult(SchemeSide s, bool activated) override {
        results.push_back({s, activated});
        resultsAfterSide.push_back(sides);
    }
    struct Result {
        SchemeSide side;
        bool activated;
    };
    std::vector<Result> results;
    std::vector<int> resultsAfterSide;  // how many sides had been reported at each result
    bool visible = true;
    std::string labelCpu = "Current CPU Load 5%";
    std::string tooltip = "Korvalune Power Control";
    std::string markerLow = " ", markerHigh = " ";
    SchemeSide side = SchemeSide::High;
    int sides = 0;  // reports of a side
    int tooltips = 0;

private:
    EventLog* log_;
};

}  // namespace kvl::test
