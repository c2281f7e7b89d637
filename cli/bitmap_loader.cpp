#include "cli/bitmap_loader.h"

#include <algorithm>

#include "cli/limits.h"
#include "host/file.h"
#include "host/program.h"
#include "pack/encoder.h"

namespace cli {

namespace {

// Bytes of bitmaps in hand at a time, for bitmaps small enough that more than a
// few a thread fit.
constexpr std::size_t kBitmapsInHand = 8u << 20;

}  // namespace

LoadedBitmap load_bitmap(const std::string& name, const shape::ColourMatcher& matcher) {
    LoadedBitmap b;
    {
        host::FileBytes bytes;  // given back before the icon takes memory of its own
        b.open_error = host::read_file(name.c_str(), bytes, kMaxBitmapFile);
        if (b.open_error == 0) b.why = pack::read_bmp(bytes, matcher, b.image);
    }
    if (b.ok()) b.icon = pack::picture_icon(b.image);
    return b;
}

int default_threads() { return host::processors(); }

BitmapLoader::BitmapLoader(std::vector<std::string> names, const shape::ColourMatcher& matcher, int threads)
    : names_(std::move(names)),
      threads_(static_cast<std::size_t>(std::max(threads, 1))),
      work_(
          names_.size(),
          [this, &matcher](std::size_t i, int) { return load_bitmap(names_[i], matcher); }, threads,
          // One bitmap a thread in the making and two more in hand keep every
          // thread busy; more would only hold more memory (a large picture and its
          // icon take a megabyte), until the bitmaps are seen to be small.
          threads_ + 2) {}

LoadedBitmap BitmapLoader::next() {
    LoadedBitmap b = work_.next();
    // Small bitmaps may run further ahead, within a bound on the memory of those
    // in hand: that spares the workers waiting for room, and this thread waking
    // them so often.
    const std::size_t bytes = b.image.px.size() + b.icon.size();
    if (bytes > largest_) {
        largest_ = bytes;
        work_.set_window(std::clamp(kBitmapsInHand / largest_, threads_ + 2, 4 * threads_));
    }
    return b;
}

}  // namespace cli
