// The program's four icons, each drawn afresh for every size: the small sizes
// get larger arrows and a plainer chip so that the arrows read in a tray.
#pragma once

#include <string>
#include <vector>

#include "IconFile.h"
#include "Raster.h"

namespace kvl::icons {

enum class Picture { Program, App, Low, High };

struct IconDefinition {
    Picture picture;
    const char* fileName;  // in res/
};

// In the order of the resource IDs: the program file icon comes first so that
// the shell shows it for the executable.
extern const IconDefinition kIcons[4];

struct ImageFormat {
    int size;
    int bitsPerPixel;
    // Stored as a PNG rather than a DIB. Only the large true-colour images: a
    // tray or a list view asks for the small ones, and the 4- and 8-bit ones
    // serve displays that would not read a PNG.
    bool png = false;
};

// The images of every icon, in the order the icon file lists them.
extern const ImageFormat kFormats[9];

Image Draw(Picture picture, int size);

// Every image of one icon, drawn and encoded.
std::vector<IconImage> BuildIcon(Picture picture);

}  // namespace kvl::icons
