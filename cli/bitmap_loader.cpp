#include "cli/bitmap_loader.h"

#include "cli/limits.h"
#include "host/file.h"

namespace cli {

LoadedBitmap load_bitmap(const std::string& name, const shape::ColourMatcher& matcher) {
    LoadedBitmap b;
    std::vector<std::uint8_t> bytes;
    b.open_error = host::read_file(name.c_str(), bytes, kMaxBitmapFile);
    if (b.open_error == 0) b.why = pack::read_bmp(bytes, matcher, b.image);
    return b;
}

BitmapLoader::BitmapLoader(std::vector<std::string> names, const shape::ColourMatcher& matcher)
    : names_(std::move(names)), matcher_(matcher) {}

LoadedBitmap BitmapLoader::next() { return load_bitmap(names_[next_++], matcher_); }

}  // namespace cli
