// Reads the bitmaps of a packing run as palette indices, on worker threads ahead
// of the thread that packs them, and hands them over in order.
//
// Reading, decoding and matching a bitmap depend only on its file and the palette,
// and so does encoding its icon nearly always (pack::picture_icon_holds), so any
// thread may do them in any order; everything else (the canvas, the icons,
// the messages) stays with the one thread that calls next(), in the order of the
// names.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "shapetools/ordered_work.h"
#include "shapetools/picture.h"
#include "shapetools/colour_matcher.h"

namespace cli {

// One bitmap as the loader gives it.
struct LoadedBitmap {
    int open_error = 0;        // the errno value when the file could not be read, else 0
    shape::Error error;        // why the file is not a bitmap the reader takes, when it is not
    pack::IndexedImage image;  // the picture, when both are empty
    shape::Bytes icon;         // its icon, worked out from the picture alone (pack::picture_icon)
    bool ok() const { return open_error == 0 && error.ok(); }
};

// Reads and matches one bitmap file, and encodes its icon from the picture alone.
LoadedBitmap load_bitmap(const std::string& name, const shape::ColourMatcher& matcher);

class BitmapLoader {
public:
    // Loads the files names, in order, matching their colours with matcher, on
    // threads threads: the calling thread, when next() waits, and threads - 1
    // workers that read ahead.
    BitmapLoader(std::vector<std::string> names, const shape::ColourMatcher& matcher, int threads);

    // The next file's bitmap; call it once for each name.
    LoadedBitmap next();

private:
    // Jobs load runs of consecutive files: one at first, more once the bitmaps
    // are seen to be small, so that small ones cost the threads less handing over.
    void claim(std::size_t job);
    std::vector<LoadedBitmap> load(std::size_t job);

    std::vector<std::string> names_;
    const shape::ColourMatcher& matcher_;
    std::vector<std::size_t> first_;          // job j loads files first_[j] to first_[j + 1] - 1
    std::atomic<std::size_t> largest_{0};     // bytes of the largest bitmap loaded so far
    std::vector<LoadedBitmap> batch_;         // the files of the job handed over last
    std::size_t in_batch_ = 0;                // of which this many were handed over
    shape::OrderedWork<std::vector<LoadedBitmap>> work_;
};

// The number of threads a packing run uses without being told: one for each
// processor the program may run on.
int default_threads();

}  // namespace cli
