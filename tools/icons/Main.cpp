// kvlicons: draws the program's icons. The icon files it writes are kept in
// res/ so that the Windows builds need no program built for the build host;
// a test runs it again and compares.
//
//   kvlicons --ico-dir DIR            writes program.ico, app.ico, low.ico, high.ico into DIR
//   kvlicons --png-dir DIR            writes the program's icon as kvlpowerctrl-SIZE.png into DIR,
//                                     at each size its icon file holds in true colour
//   kvlicons --sheet FILE [--scale N] writes every image onto one PNG, enlarged N times (4)
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "ContactSheet.h"
#include "Pictures.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

int Usage() {
    std::fprintf(stderr, "usage: kvlicons [--ico-dir DIR] [--png-dir DIR] [--sheet FILE.png [--scale N]]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string icoDir, pngDir, sheet;
    int scale = 4;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        if (arg == "--ico-dir") {
            icoDir = argv[++i];
        } else if (arg == "--png-dir") {
            pngDir = argv[++i];
        } else if (arg == "--sheet") {
            sheet = argv[++i];
        } else if (arg == "--scale") {
            scale = std::atoi(argv[++i]);
            if (scale < 1 || scale > 16) return Usage();
        } else {
            return Usage();
        }
    }
    if (icoDir.empty() && pngDir.empty() && sheet.empty()) return Usage();

    try {
        using namespace kvl::icons;
        std::vector<std::vector<IconImage>> icons;
        for (const IconDefinition& icon : kIcons) icons.push_back(BuildIcon(icon.picture));
        if (!icoDir.empty()) {
            for (std::size_t i = 0; i < icons.size(); ++i) {
                const std::string path = icoDir + "/" + kIcons[i].fileName;
                if (!WriteFile(path, EncodeIconFile(icons[i]))) {
                    std::fprintf(stderr, "kvlicons: cannot write %s\n", path.c_str());
                    return 1;
                }
            }
        }
        // The desktop's icon theme takes the program file's picture, one PNG a size.
        for (const ImageFormat& format : kFormats) {
            if (pngDir.empty() || format.bitsPerPixel != 32) continue;
            const std::string path = pngDir + "/kvlpowerctrl-" + std::to_string(format.size) + ".png";
            if (!WriteFile(path, EncodePngImage(Draw(Picture::Program, format.size)))) {
                std::fprintf(stderr, "kvlicons: cannot write %s\n", path.c_str());
                return 1;
            }
        }
        if (!sheet.empty() && !WriteFile(sheet, ContactSheetPng(icons, scale))) {
            std::fprintf(stderr, "kvlicons: cannot write %s\n", sheet.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvlicons: %s\n", e.what());
        return 1;
    }
    return 0;
}
