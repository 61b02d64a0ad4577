/*
 * Reads a whole file in binary mode into one byte vector, up to 64 KiB at a time, throwing if it
 * cannot be opened.
 */
#include "Bytes.h"

#include <cstdio>

namespace kvl::test {

Bytes ReadFileBytes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    Require(f != nullptr, "cannot open " + path);
    Bytes bytes;
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

}  // namespace kvl::test
