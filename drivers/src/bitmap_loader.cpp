#include "drivers/bitmap_loader.h"

#include <algorithm>
#include <utility>

#include "drivers/limits.h"
#include "host/file.h"
#include "host/program.h"
#include "shapetools/encoder.h"

namespace cli {

namespace {

// Bytes of bitmaps one job loads, for bitmaps small enough that more than one fit,
// and the most files it loads.
constexpr std::size_t kBatchBytes = 64u << 10;
constexpr std::size_t kMaxBatch = 16;

}  // namespace

LoadedBitmap load_bitmap(const std::string& name, const shape::ColourMatcher& matcher) {
    LoadedBitmap b;
    {
        host::FileBytes bytes;  // given back before the icon takes memory of its own
        b.open_error = host::read_file(name.c_str(), bytes, kMaxBitmapFile);
        if (b.open_error == 0) b.error = pack::read_bmp(bytes, matcher, b.image);
    }
    if (b.ok()) b.icon = pack::picture_icon(b.image);
    return b;
}

int default_threads() { return host::processors(); }

BitmapLoader::BitmapLoader(std::vector<std::string> names, const shape::ColourMatcher& matcher, int threads)
    : names_(std::move(names)),
      matcher_(matcher),
      first_(names_.size() + 1, 0),
      work_(
          names_.size(), [this](std::size_t job, int) { return load(job); }, threads,
          // One job a thread in the making and two more in hand keep every thread
          // busy; more would only hold more memory (a large picture and its icon
          // take a megabyte).
          static_cast<std::size_t>(std::max(threads, 1)) + 2, [this](std::size_t job) { claim(job); },
          host::leave_interruptions_to_the_main_thread) {}

void BitmapLoader::claim(std::size_t job) {
    // As many files as take about kBatchBytes by the largest bitmap so far, one
    // while none is known; the last jobs get none.
    const std::size_t largest = largest_.load(std::memory_order_relaxed);
    const std::size_t files = largest == 0 ? 1 : std::clamp<std::size_t>(kBatchBytes / largest, 1, kMaxBatch);
    // first_[job] was set by the job claimed before (it starts at 0); nothing is
    // written again once a job may read it.
    first_[job + 1] = std::min(names_.size(), first_[job] + files);
}

std::vector<LoadedBitmap> BitmapLoader::load(std::size_t job) {
    std::vector<LoadedBitmap> loaded;
    loaded.reserve(first_[job + 1] - first_[job]);
    for (std::size_t k = first_[job]; k < first_[job + 1]; ++k) {
        loaded.push_back(load_bitmap(names_[k], matcher_));
        const std::size_t bytes = loaded.back().image.px.size() + loaded.back().icon.size();
        std::size_t seen = largest_.load(std::memory_order_relaxed);
        while (bytes > seen && !largest_.compare_exchange_weak(seen, bytes, std::memory_order_relaxed)) {
        }
    }
    return loaded;
}

LoadedBitmap BitmapLoader::next() {
    while (in_batch_ == batch_.size()) {
        batch_ = work_.next();
        in_batch_ = 0;
    }
    return std::move(batch_[in_batch_++]);
}

}  // namespace cli
