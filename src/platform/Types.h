// Value types shared by every part of the system. Portable: no platform headers.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

namespace kvl {

// A scheme identifier in the Windows GUID memory layout (little-endian fields).
struct Guid {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};
};
static_assert(sizeof(Guid) == 16, "a scheme identifier is 16 raw bytes");

// Identifiers compare as their 16 raw bytes.
inline bool SameGuid(const Guid& a, const Guid& b) noexcept {
    return std::memcmp(&a, &b, sizeof(Guid)) == 0;
}
inline bool operator==(const Guid& a, const Guid& b) noexcept {
    return SameGuid(a, b);
}

namespace detail {
constexpr int HexDigit(char c) {
    return (c >= '0' && c <= '9')   ? c - '0'
           : (c >= 'a' && c <= 'f') ? c - 'a' + 10
           : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                    : throw "not a hexadecimal digit";  // stops constant evaluation
}
constexpr std::uint64_t HexField(const char* s, int from, int digits) {
    std::uint64_t v = 0;
    for (int i = 0; i < digits; ++i) v = v * 16 + static_cast<std::uint64_t>(HexDigit(s[from + i]));
    return v;
}
}  // namespace detail

// Parses "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}". Used in constant expressions,
// so a malformed literal stops the build instead of yielding a wrong identifier.
constexpr Guid ParseGuid(const char (&text)[39]) {
    if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' ||
        text[37] != '}')
        throw "not an identifier in braces";
    Guid g{};
    g.Data1 = static_cast<std::uint32_t>(detail::HexField(text, 1, 8));
    g.Data2 = static_cast<std::uint16_t>(detail::HexField(text, 10, 4));
    g.Data3 = static_cast<std::uint16_t>(detail::HexField(text, 15, 4));
    g.Data4[0] = static_cast<std::uint8_t>(detail::HexField(text, 20, 2));
    g.Data4[1] = static_cast<std::uint8_t>(detail::HexField(text, 22, 2));
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<std::uint8_t>(detail::HexField(text, 25 + 2 * i, 2));
    return g;
}

// A FILETIME: a 64-bit count of 100-nanosecond units as two 32-bit halves.
struct FileTime {
    std::uint32_t Low = 0;
    std::uint32_t High = 0;
};

constexpr std::uint64_t ToU64(FileTime t) noexcept {
    return (static_cast<std::uint64_t>(t.High) << 32) | t.Low;
}
constexpr FileTime FromU64(std::uint64_t v) noexcept {
    return FileTime{static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(v >> 32)};
}

// The system's cumulative idle, kernel (idle included) and user times.
struct SystemTimes {
    FileTime Idle;
    FileTime Kernel;
    FileTime User;
};

// The load ratio and the hold length are computed in x87 extended precision
// on every target; a narrower long double would change rounded results.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the 80-bit extended format");

}  // namespace kvl
