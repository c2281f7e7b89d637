#include "cli/bitmap_loader.h"

#include "cli/limits.h"
#include "host/file.h"
#include "host/program.h"

namespace cli {

LoadedBitmap load_bitmap(const std::string& name, const shape::ColourMatcher& matcher) {
    LoadedBitmap b;
    std::vector<std::uint8_t> bytes;
    b.open_error = host::read_file(name.c_str(), bytes, kMaxBitmapFile);
    if (b.open_error == 0) b.why = pack::read_bmp(bytes, matcher, b.image);
    return b;
}

int default_threads() { return host::processors(); }

BitmapLoader::BitmapLoader(std::vector<std::string> names, const shape::ColourMatcher& matcher, int threads)
    : names_(std::move(names)),
      matcher_(matcher),
      ahead_(2 * static_cast<std::size_t>(std::max(threads, 1))),
      done_(names_.size()) {
    // No more workers than there are bitmaps; with one thread, none at all.
    const std::size_t workers = threads > 1 ? std::min(static_cast<std::size_t>(threads), names_.size()) : 0;
    for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

BitmapLoader::~BitmapLoader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    room_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void BitmapLoader::work() {
    host::leave_interruptions_to_the_main_thread();
    for (;;) {
        std::size_t i;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            room_.wait(lock, [this] { return stopping_ || (claimed_ < names_.size() && claimed_ < taken_ + ahead_); });
            if (stopping_ || claimed_ == names_.size()) return;
            i = claimed_++;
        }
        auto b = std::make_unique<LoadedBitmap>(load_bitmap(names_[i], matcher_));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_[i] = std::move(b);
        }
        loaded_.notify_all();
    }
}

LoadedBitmap BitmapLoader::next() {
    if (workers_.empty()) return load_bitmap(names_[taken_++], matcher_);
    std::unique_ptr<LoadedBitmap> b;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        loaded_.wait(lock, [this] { return done_[taken_] != nullptr; });
        b = std::move(done_[taken_]);
        ++taken_;
    }
    room_.notify_all();
    return std::move(*b);
}

}  // namespace cli
