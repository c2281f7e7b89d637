// ICONPACK: builds a shape file from the bitmaps listed in an index file.
#include <cstdio>
#include <cstring>
#include <memory>

#include "pack/packer.h"

namespace {

// Name arguments must fit their buffers whole: a cut output name could overwrite
// an unrelated file.
bool fits(const char* what, const char* arg) {
    if (std::strlen(arg) <= static_cast<std::size_t>(pack::kMaxNameLength)) return true;
    std::printf("%s %s is too long: at most %d characters\n", what, arg, pack::kMaxNameLength);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("ICONPACK bmp to shp converter Version 0.3\n");
    if (argc < 3) {
        std::printf("ICONPACK will convert bmp images as listed in the index file\n");
        std::printf("To a Marchfield compatible .shp file \n");
        std::printf("The command line parameters are:\n");
        std::printf("ICONPACK\n");
        std::printf("  shpname (the name of the new shp file with the shp extention)\n");
        std::printf("  idx_name (the name of the index file containing the bmp file names)\n");
        std::printf("  palette_name (an optional ASCII PSP palette file)\n");
        return pack::kUsage;
    }
    const bool shp_fits = fits("shpname", argv[1]);
    const bool idx_fits = fits("idx_name", argv[2]);
    if (!shp_fits || !idx_fits) return pack::kUsage;

    char shp_name[pack::kNameSize];
    char idx_name[pack::kNameSize];
    std::strcpy(idx_name, argv[2]);
    std::strcpy(shp_name, argv[1]);
    const char* palette_name = argc == 4 ? argv[3] : nullptr;

    auto state = std::make_unique<pack::PackState>();
    return pack::pack_index(shp_name, idx_name, palette_name, *state);
}
