#include "cli/bitmap_loader.h"

#include "cli/limits.h"
#include "host/file.h"
#include "host/program.h"

namespace cli {

LoadedBitmap load_bitmap(const std::string& name, const shape::ColourMatcher& matcher) {
    LoadedBitmap b;
    host::FileBytes bytes;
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
    // The calling thread loads too; no more workers than there are bitmaps.
    const std::size_t workers = std::min(static_cast<std::size_t>(std::max(threads, 1) - 1), names_.size());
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
            while (!stopping_ && !(claimed_ < names_.size() && claimed_ < taken_ + ahead_)) {
                ++idle_;
                room_.wait(lock);
                --idle_;
            }
            if (stopping_) return;
            i = claimed_++;
        }
        auto b = std::make_unique<LoadedBitmap>(load_bitmap(names_[i], matcher_));
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_[i] = std::move(b);
            wake = waiting_ && i == taken_;
        }
        if (wake) loaded_.notify_one();
    }
}

LoadedBitmap BitmapLoader::next() {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::size_t i = taken_;
    if (claimed_ == i) {
        // No thread has started on it: load it here rather than wait.
        ++claimed_;
        lock.unlock();
        LoadedBitmap b = load_bitmap(names_[i], matcher_);
        lock.lock();
        ++taken_;
        return b;
    }
    while (done_[i] == nullptr) {
        waiting_ = true;
        loaded_.wait(lock);
    }
    waiting_ = false;
    std::unique_ptr<LoadedBitmap> b = std::move(done_[i]);
    ++taken_;
    // Workers waiting for room start again once half the room ahead is free, not
    // for every bitmap taken.
    const bool wake = idle_ > 0 && claimed_ - taken_ <= ahead_ / 2;
    lock.unlock();
    if (wake) room_.notify_all();
    return std::move(*b);
}

}  // namespace cli
