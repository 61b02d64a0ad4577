// Little-endian reads from a file's bytes that fail loudly instead of reading
// past the end: a truncated or mislaid structure is a finding, not a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvl::test {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFileBytes(const std::string& path);

inline void Require(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what);
}

inline void RequireRange(const Bytes& b, std::size_t at, std::size_t n, const char* what) {
    Require(at <= b.size() && n <= b.size() - at, std::string(what) + " lies beyond the end of the data");
}

inline std::uint8_t U8(const Bytes& b, std::size_t at) {
    RequireRange(b, at, 1, "a byte");
    return b[at];
}

inline std::uint16_t U16(const Bytes& b, std::size_t at) {
    RequireRange(b, at, 2, "a 16-bit value");
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::uint32_t U32(const Bytes& b, std::size_t at) {
    RequireRange(b, at, 4, "a 32-bit value");
    return static_cast<std::uint32_t>(U16(b, at)) | (static_cast<std::uint32_t>(U16(b, at + 2)) << 16);
}

inline Bytes Slice(const Bytes& b, std::size_t at, std::size_t n, const char* what) {
    RequireRange(b, at, n, what);
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                 b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

}  // namespace kvl::test
