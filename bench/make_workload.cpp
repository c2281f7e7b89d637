// Writes the benchmark workloads: 24-bit bitmaps and the index file that lists them.
//
//   make_workload icons DIR [COUNT]    COUNT bitmaps (default 1000) of about 64 x 64:
//                                      sprites in colours of the built-in palette on
//                                      the key colour; index file DIR/icons.idx
//   make_workload photos DIR [COUNT]   COUNT bitmaps (default 40) of 800 x 600 in
//                                      random true colours; index file DIR/photos.idx
//   make_workload scale DIR COUNT      COUNT bitmaps of 8 to 64 pixels a side, three
//                                      pixels in five opaque in palette colours;
//                                      index file DIR/scale.idx
//
// The bitmaps are named b0001.bmp and so on. The same arguments give the same bytes
// on every run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/file.h"
#include "shapetools/palette.h"
#include "shapetools/text_mode.h"
#include "support/bmp_fixture.h"

namespace {

// A small, fast generator with a fixed seed, so every run draws the same files.
class Random {
public:
    explicit Random(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in lo to hi inclusive.
    int between(int lo, int hi) {
        return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }

private:
    std::uint64_t s_;
};

using testing_support::Picture;

void set(Picture& p, int x, int y, shape::Rgb c) { p.px[static_cast<std::size_t>(y * p.width + x)] = c; }

Picture blank(int width, int height, shape::Rgb fill) {
    return Picture{width, height, std::vector<shape::Rgb>(static_cast<std::size_t>(width * height), fill)};
}

bool write_bmp(const std::string& path, const Picture& p) {
    return static_cast<bool>(host::overwrite_file(path.c_str(), testing_support::make_bmp(p)));
}

// A sprite: a few filled ellipses and boxes with outlines, a band of dithering and
// some single-pixel noise, in palette colours on the key colour.
Picture sprite(Random& rnd, const shape::Palette& pal) {
    const int w = rnd.between(48, 80);
    const int h = rnd.between(48, 80);
    Picture p = blank(w, h, pal.key);
    auto colour = [&] { return pal.pal[rnd.between(0, 254)]; };
    const int shapes = rnd.between(2, 5);
    for (int s = 0; s < shapes; ++s) {
        const shape::Rgb fill = colour();
        const shape::Rgb edge = colour();
        const int cx = rnd.between(w / 4, 3 * w / 4), cy = rnd.between(h / 4, 3 * h / 4);
        const int rx = rnd.between(4, w / 3), ry = rnd.between(4, h / 3);
        const bool box = rnd.between(0, 2) == 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int dx = x - cx, dy = y - cy;
                double d;
                if (box)
                    d = std::max(std::abs(dx) / double(rx), std::abs(dy) / double(ry));
                else
                    d = (dx * dx) / double(rx * rx) + (dy * dy) / double(ry * ry);
                if (d <= 1.0) set(p, x, y, d > (box ? 0.85 : 0.75) ? edge : fill);
            }
        }
    }
    // A dithered band of two colours across part of the sprite.
    const shape::Rgb d1 = colour(), d2 = colour();
    const int y0 = rnd.between(0, h - 8);
    const int x0 = rnd.between(0, w / 2), x1 = rnd.between(w / 2, w - 1);
    for (int y = y0; y < y0 + 6; ++y)
        for (int x = x0; x <= x1; ++x) set(p, x, y, (x + y) % 2 ? d1 : d2);
    // Specks.
    for (int i = rnd.between(5, 30); i > 0; --i) {
        const int x = rnd.between(0, w - 1);
        const int y = rnd.between(0, h - 1);
        set(p, x, y, colour());
    }
    return p;
}

Picture photo(Random& rnd) {
    Picture p = blank(800, 600, {});
    for (shape::Rgb& c : p.px) {
        const std::uint64_t v = rnd.next();
        c = {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
             static_cast<std::uint8_t>(v)};
    }
    return p;
}

// A picture of 8 to 64 pixels a side, each pixel opaque (a palette colour) three
// times in five, else the key colour.
Picture speckled(Random& rnd, const shape::Palette& pal) {
    Picture p = blank(rnd.between(8, 64), rnd.between(8, 64), pal.key);
    for (shape::Rgb& c : p.px)
        if (rnd.between(0, 4) < 3) c = pal.pal[rnd.between(0, 254)];
    return p;
}

int usage() {
    std::fprintf(stderr,
                 "usage: make_workload icons DIR [COUNT]\n"
                 "       make_workload photos DIR [COUNT]\n"
                 "       make_workload scale DIR COUNT\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string kind = argv[1];
    const std::string dir = argv[2];
    const bool icons = kind == "icons";
    const bool scale = kind == "scale";
    if (!icons && !scale && kind != "photos") return usage();
    const int count = argc > 3 ? std::atoi(argv[3]) : icons ? 1000 : 40;
    if (count < 1 || count > (scale ? 999999 : 9999)) return usage();

    const shape::Palette pal = shape::default_palette();
    Random rnd(icons ? 1 : scale ? 3 : 2);
    const std::string idx = dir + "/" + kind + ".idx";
    std::string index(1, ';');
    index += std::to_string(count) + " " + kind + " for the benchmark\n";
    for (int i = 1; i <= count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, scale ? "b%06d.bmp" : "b%04d.bmp", i);
        const Picture p = icons ? sprite(rnd, pal) : scale ? speckled(rnd, pal) : photo(rnd);
        if (!write_bmp(dir + "/" + name, p)) {
            std::fprintf(stderr, "make_workload: cannot write %s/%s\n", dir.c_str(), name);
            return 1;
        }
        index += std::string(name) + "\n";
    }
    if (!host::overwrite_file(idx.c_str(), shape::as_bytes(shape::dos_text(index)))) {
        std::fprintf(stderr, "make_workload: cannot write %s\n", idx.c_str());
        return 1;
    }
    return 0;
}
