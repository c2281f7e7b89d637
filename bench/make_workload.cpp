// Writes the benchmark workloads: 24-bit bitmaps and the index file that lists them.
//
//   make_workload icons DIR [COUNT]    COUNT bitmaps (default 1000) of about 64 x 64:
//                                      sprites in colours of the built-in palette on
//                                      the key colour; index file DIR/icons.idx
//   make_workload photos DIR [COUNT]   COUNT bitmaps (default 40) of 800 x 600 in
//                                      random true colours; index file DIR/photos.idx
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

#include "host/binary_file.h"
#include "host/text_file.h"
#include "shape/palette.h"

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

// A picture of true colours, row 0 at the top, three bytes a pixel in the order
// blue, green, red.
struct Picture {
    int width;
    int height;
    std::vector<std::uint8_t> bgr;
    void set(int x, int y, shape::Rgb c) {
        std::uint8_t* p = &bgr[(static_cast<std::size_t>(y) * width + x) * 3];
        p[0] = c.B;
        p[1] = c.G;
        p[2] = c.R;
    }
};

Picture blank(int width, int height, shape::Rgb fill) {
    Picture p{width, height, std::vector<std::uint8_t>(std::size_t{3} * width * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.set(x, y, fill);
    return p;
}

bool write_bmp(const std::string& path, const Picture& p) {
    const int stride = (3 * p.width + 3) / 4 * 4;
    const int image = stride * p.height;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(54 + image), 0);
    std::uint8_t* h = out.data();
    h[0] = 'B';
    h[1] = 'M';
    host::put_i32(h + 2, 54 + image);
    host::put_i32(h + 10, 54);
    host::put_i32(h + 14, 40);
    host::put_i32(h + 18, p.width);
    host::put_i32(h + 22, p.height);
    host::put_u16(h + 26, 1);
    host::put_u16(h + 28, 24);
    host::put_i32(h + 34, image);
    for (int y = 0; y < p.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(p.height - 1 - y);
        std::memcpy(&out[54 + static_cast<std::size_t>(y) * stride], &p.bgr[row * 3 * p.width],
                    std::size_t{3} * p.width);
    }
    host::File f = host::File::open(path.c_str(), "wb");
    return f && host::write_bytes(f.get(), out.data(), out.size()) && f.close();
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
                if (d <= 1.0) p.set(x, y, d > (box ? 0.85 : 0.75) ? edge : fill);
            }
        }
    }
    // A dithered band of two colours across part of the sprite.
    const shape::Rgb d1 = colour(), d2 = colour();
    const int y0 = rnd.between(0, h - 8);
    const int x0 = rnd.between(0, w / 2), x1 = rnd.between(w / 2, w - 1);
    for (int y = y0; y < y0 + 6; ++y)
        for (int x = x0; x <= x1; ++x) p.set(x, y, (x + y) % 2 ? d1 : d2);
    // Specks.
    for (int i = rnd.between(5, 30); i > 0; --i) p.set(rnd.between(0, w - 1), rnd.between(0, h - 1), colour());
    return p;
}

Picture photo(Random& rnd) {
    Picture p{800, 600, std::vector<std::uint8_t>(std::size_t{3} * 800 * 600)};
    for (std::size_t i = 0; i < p.bgr.size(); i += 3) {
        const std::uint64_t v = rnd.next();
        p.bgr[i] = static_cast<std::uint8_t>(v);
        p.bgr[i + 1] = static_cast<std::uint8_t>(v >> 8);
        p.bgr[i + 2] = static_cast<std::uint8_t>(v >> 16);
    }
    return p;
}

int usage() {
    std::fprintf(stderr,
                 "usage: make_workload icons DIR [COUNT]\n"
                 "       make_workload photos DIR [COUNT]\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string kind = argv[1];
    const std::string dir = argv[2];
    const bool icons = kind == "icons";
    if (!icons && kind != "photos") return usage();
    const int count = argc > 3 ? std::atoi(argv[3]) : icons ? 1000 : 40;
    if (count < 1 || count > 9999) return usage();

    const shape::Palette pal = shape::default_palette();
    Random rnd(icons ? 1 : 2);
    const std::string idx = dir + "/" + kind + ".idx";
    host::TextWriter index(idx.c_str());
    if (!index.is_open()) {
        std::fprintf(stderr, "make_workload: cannot create %s\n", idx.c_str());
        return 1;
    }
    index.print(";%d %s for the benchmark\n", count, kind.c_str());
    for (int i = 1; i <= count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "b%04d.bmp", i);
        const Picture p = icons ? sprite(rnd, pal) : photo(rnd);
        if (!write_bmp(dir + "/" + name, p)) {
            std::fprintf(stderr, "make_workload: cannot write %s/%s\n", dir.c_str(), name);
            return 1;
        }
        index.print("%s\n", name);
    }
    if (!index.close()) {
        std::fprintf(stderr, "make_workload: cannot write %s\n", idx.c_str());
        return 1;
    }
    return 0;
}
