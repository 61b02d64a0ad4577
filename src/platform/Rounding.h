// Rounding of extended-precision values to integers, halves to the even neighbour.
#pragma once

#include <cstdint>

namespace kvl {

// Rounds to the nearest integer, halves to even, and keeps the low 32 bits of
// the result as two's complement. Defined for every finite input (values far
// outside the 64-bit range wrap like the low bits of the exact integer).
std::int32_t RoundHalfEvenLow32(long double x) noexcept;

}  // namespace kvl
