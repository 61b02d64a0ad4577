// Counts heap allocations made by the timer's ticks and by manual switches:
// the program runs all day, so its steady work must allocate nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "FormRig.h"

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace kvl::test {
namespace {

// Activates schemes without keeping a record (the record itself would allocate).
class SilentPower final : public IPowerSchemes {
public:
    explicit SilentPower(IPowerSchemes& catalogue) : catalogue_(catalogue) {}
    std::uint32_t Enumerate(const Guid* a, const Guid* b, std::uint32_t c, std::uint32_t d, std::uint8_t* e,
                            std::uint32_t* f) override {
        return catalogue_.Enumerate(a, b, c, d, e, f);
    }
    std::uint32_t ReadFriendlyName(const Guid* a, const Guid* b, const Guid* c, std::uint8_t* d,
                                   std::uint32_t* e) override {
        return catalogue_.ReadFriendlyName(a, b, c, d, e);
    }
    std::uint32_t SetActiveScheme(const Guid*) override {
        ++activations;
        return 0;
    }
    int activations = 0;

private:
    IPowerSchemes& catalogue_;
};

TEST(TickAllocation, TicksAndSwitchesAllocateNothing) {
    FormRig rig;
    SilentPower power(rig.power);
    FormPorts ports = rig.Ports();
    ports.power = power;
    TPowerCtrlForm f(ports, rig.host);
    f.FormCreate();
    rig.host.ShowWindow();

    struct Row {
        const char* what;
        std::uint64_t load;
        int ticks;
    } rows[] = {{"measuring, no switch", 50, 10},
                {"switch to high is a no-op at start", 99, 3},
                {"switch to low, then the hold", 1, 8},
                {"switch to high, then the hold", 99, 8},
                {"loads of three digits", 100, 20}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const long before = g_allocations.load();
        for (int i = 0; i < r.ticks; ++i) {
            rig.times.Advance(r.load);
            f.RefreshTimer.Fire();
        }
        EXPECT_EQ(g_allocations.load() - before, 0);
    }
    EXPECT_GE(power.activations, 2) << "the rows above did switch";

    const long before = g_allocations.load();
    for (int i = 0; i < 1000; ++i) f.theTrayIcon.Click();
    rig.host.visible = false;
    for (int i = 0; i < 10; ++i) {
        rig.times.Advance(60);
        f.RefreshTimer.Fire();
    }
    EXPECT_EQ(g_allocations.load() - before, 0) << "toggles and hidden-window ticks";
}

}  // namespace
}  // namespace kvl::test
