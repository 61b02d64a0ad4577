#include "platform/Rounding.h"

#include <cmath>

namespace kvl {

std::int32_t RoundHalfEvenLow32(long double x) noexcept {
    if (!std::isfinite(x)) return 0;
    long double r = std::floor(x);
    const long double frac = x - r;  // exact: r and x share their exponent range
    if (frac > 0.5L || (frac == 0.5L && std::fmod(r, 2.0L) != 0.0L)) r += 1.0L;
    // The low 32 bits of the integer r, without an out-of-range conversion.
    constexpr long double two32 = 4294967296.0L;
    long double low = std::fmod(r, two32);  // exact, same sign as r
    if (low < 0) low += two32;
    const auto bits = static_cast<std::uint32_t>(low);
    return static_cast<std::int32_t>(bits);
}

}  // namespace kvl
