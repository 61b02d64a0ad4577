// Scheme identifiers the scheme tests of every backend use.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace kvl::test {

inline constexpr Guid kSaver = ParseGuid("{a1841308-3541-4fab-bc81-f71556f20b4a}");
inline constexpr Guid kBalanced = ParseGuid("{381b4222-f694-41f0-9685-ff5bb260df2e}");
inline constexpr Guid kHighPerformance = ParseGuid("{8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c}");

// A made-up identifier that differs from its neighbours in its first field.
inline Guid Numbered(std::uint32_t n) {
    Guid g{};
    g.Data1 = n;
    return g;
}

}  // namespace kvl::test
