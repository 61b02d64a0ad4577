// What the program's resources must hold, shared by the checks of the icon
// files and of the executables.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "IconFormat.h"
#include "resource.h"

namespace kvl::test {

struct ExpectedImage {
    int size;
    int bitCount;
    Storage storage;
};

// Every icon, in this order: the shell and the tray pick by size and depth,
// and older systems take the first one that fits. The large true-colour
// images are PNGs to keep the program small; the rest stay DIBs, for what asks
// for a small icon and for displays of 16 or 256 colours.
inline constexpr ExpectedImage kExpectedImages[] = {
    {32, 4, Storage::Dib},  {16, 4, Storage::Dib},  {48, 8, Storage::Dib},
    {32, 8, Storage::Dib},  {16, 8, Storage::Dib},  {64, 32, Storage::Png},
    {48, 32, Storage::Png}, {32, 32, Storage::Dib}, {16, 32, Storage::Dib},
};

// Where each arrow of a picture points: red above the middle, green below.
enum class Arrows { UpAndDown, DownOnly, UpOnly };

struct ExpectedIcon {
    std::uint16_t id;
    const char* file;  // in res/
    Arrows arrows;
};

// In resource ID order; the program file icon must come first.
inline constexpr ExpectedIcon kExpectedIcons[] = {
    {IDI_PROGRAM, "program.ico", Arrows::UpAndDown},
    {IDI_APP, "app.ico", Arrows::UpAndDown},
    {IDI_LOW, "low.ico", Arrows::DownOnly},
    {IDI_HIGH, "high.ico", Arrows::UpOnly},
};

inline void PrintTo(Storage storage, std::ostream* os) {
    *os << (storage == Storage::Png ? "PNG" : "DIB");
}

// Names the case in test output instead of a dump of its bytes.
inline void PrintTo(const ExpectedIcon& icon, std::ostream* os) {
    *os << icon.file;
}

inline std::string KeptIconPath(const ExpectedIcon& icon) {
    return std::string(KVL_RES_DIR) + "/" + icon.file;
}

}  // namespace kvl::test
