/*
 * Reads a palette file whole, within kMaxPaletteFile, and then parses it over the caller's
 * palette.
 */
#include "palette_file.h"

#include <vector>

#include "drivers/limits.h"
#include "host/file.h"

namespace cli {

void load_palette_file(shape::Palette& palette, const char* name, std::FILE* out) {
    host::FileBytes bytes;
    if (host::read_file(name, bytes, kMaxPaletteFile) != 0) {
        std::fprintf(out, "Could not open palette %s\n", name);
        palette.pal_name = "default";
        return;
    }
    // The condition holds only when e carries a failure, so a successful load falls through to the
    // naming below.
    if (const shape::Error e = shape::load_palette(palette, bytes)) {
        std::fprintf(out, "Could not read palette %s: %s\n", name, e.detail.c_str());
        palette.pal_name = "default";
        return;
    }
    palette.pal_name = name;
}

}  // namespace cli
