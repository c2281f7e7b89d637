#include "cli/bitmap_loader.h"

#include "cli/limits.h"
#include "host/file.h"
#include "host/program.h"
#include "pack/encoder.h"

namespace cli {

LoadedBitmap load_bitmap(const std::string& name, const shape::ColourMatcher& matcher) {
    LoadedBitmap b;
    host::FileBytes bytes;
    b.open_error = host::read_file(name.c_str(), bytes, kMaxBitmapFile);
    if (b.open_error == 0) b.why = pack::read_bmp(bytes, matcher, b.image);
    if (b.ok()) b.icon = pack::picture_icon(b.image);
    return b;
}

int default_threads() { return host::processors(); }

BitmapLoader::BitmapLoader(std::vector<std::string> names, const shape::ColourMatcher& matcher, int threads)
    : names_(std::move(names)),
      work_(
          names_.size(),
          [this, &matcher](std::size_t i, int) { return load_bitmap(names_[i], matcher); }, threads,
          // One bitmap a thread in the making and two more in hand keep every
          // thread busy; more would only hold more memory (a large picture and its
          // icon take a megabyte).
          static_cast<std::size_t>(std::max(threads, 1)) + 2) {}

}  // namespace cli
