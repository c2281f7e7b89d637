// Reads the bitmaps of a packing run, in order, as palette indices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/bitmap_reader.h"
#include "shape/colour_matcher.h"

namespace cli {

// One bitmap as the loader gives it.
struct LoadedBitmap {
    int open_error = 0;       // the errno value when the file could not be read, else 0
    std::string why;          // why the file is not a bitmap the reader takes, or empty
    pack::IndexedImage image;  // the picture, when both are empty
    bool ok() const { return open_error == 0 && why.empty(); }
};

class BitmapLoader {
public:
    // Loads the files names, in order, matching their colours with matcher.
    BitmapLoader(std::vector<std::string> names, const shape::ColourMatcher& matcher);

    // The next file's bitmap; call it once for each name.
    LoadedBitmap next();

private:
    std::vector<std::string> names_;
    const shape::ColourMatcher& matcher_;
    std::size_t next_ = 0;
};

// Reads and matches one bitmap file.
LoadedBitmap load_bitmap(const std::string& name, const shape::ColourMatcher& matcher);

}  // namespace cli
