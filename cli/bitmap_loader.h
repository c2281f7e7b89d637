// Reads the bitmaps of a packing run as palette indices, on worker threads ahead
// of the thread that packs them, and hands them over in order.
//
// Reading, decoding and matching a bitmap depend only on its file and the palette,
// so any thread may do them in any order; everything else (the canvas, the icons,
// the messages) stays with the one thread that calls next(), in the order of the
// names. So a run's output is the same whatever the number of threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pack/bitmap_reader.h"
#include "shape/colour_matcher.h"

namespace cli {

// One bitmap as the loader gives it.
struct LoadedBitmap {
    int open_error = 0;        // the errno value when the file could not be read, else 0
    std::string why;           // why the file is not a bitmap the reader takes, or empty
    pack::IndexedImage image;  // the picture, when both are empty
    bool ok() const { return open_error == 0 && why.empty(); }
};

// Reads and matches one bitmap file.
LoadedBitmap load_bitmap(const std::string& name, const shape::ColourMatcher& matcher);

class BitmapLoader {
public:
    // Loads the files names, in order, matching their colours with matcher, on
    // threads threads: the calling thread, when next() asks for a bitmap no other
    // has started on, and threads - 1 workers that read ahead.
    BitmapLoader(std::vector<std::string> names, const shape::ColourMatcher& matcher, int threads);
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;
    ~BitmapLoader();

    // The next file's bitmap; call it once for each name.
    LoadedBitmap next();

private:
    void work();

    std::vector<std::string> names_;
    const shape::ColourMatcher& matcher_;
    std::size_t ahead_;  // most bitmaps loaded or loading beyond the one asked for next
    std::mutex mutex_;
    std::condition_variable loaded_;  // a bitmap is ready
    std::condition_variable room_;    // a bitmap was taken: a worker may start another
    std::vector<std::unique_ptr<LoadedBitmap>> done_;  // by index, until taken
    std::size_t claimed_ = 0;  // names a thread has started on so far, from the first
    std::size_t taken_ = 0;    // bitmaps next() has given
    bool waiting_ = false;     // next() waits for the bitmap a worker is loading
    int idle_ = 0;             // workers waiting for room
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// The number of threads a packing run uses without being told: one for each
// processor the program may run on.
int default_threads();

}  // namespace cli
