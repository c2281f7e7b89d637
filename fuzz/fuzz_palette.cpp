// Palette-file bytes through the loader, then matches on the result: a few fixed
// probes against the rules of match_colour, and the colour matcher the packer uses
// against match_colour's plain scan, for colours at and next to entries of the
// loaded palette (where ties and near ties are) and colours taken from the input.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "shape/colour_matcher.h"
#include "shape/palette.h"

namespace {

// Both matchers must give the scan's answer for the colour.
void check_colour(const shape::Palette& p, const shape::ColourMatcher& full,
                  const shape::ColourMatcher& small, int r, int g, int b) {
    const int want = shape::match_colour(p, r, g, b);
    fuzz::check(full.match(r, g, b) == want, "colour matcher differs from the scan");
    fuzz::check(small.match(r, g, b) == want, "colour matcher with a small pool differs from the scan");
}

int clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = fuzz::put_file("in.pal", data, size);
    shape::Palette p = shape::default_palette();
    shape::load_palette(p, name.c_str());
    fuzz::check(std::memchr(p.pal_name, '\0', sizeof p.pal_name) != nullptr, "name unterminated");
    fuzz::check(p.key == shape::kKeyColour, "key colour changed");
    const int probes[][3] = {{0, 0, 0}, {255, 255, 255}, {255, 225, 225}, {255, 225, 224}, {17, 99, 200}};
    for (const auto& c : probes) {
        int i = shape::match_colour(p, c[0], c[1], c[2]);
        bool key = c[0] == 255 && c[1] == 225 && c[2] == 225;
        fuzz::check(key ? i == 255 : (i >= 0 && i < 255), "match out of range");
    }

    const shape::ColourMatcher full(p);
    const shape::ColourMatcher small(p, 4096);  // candidate lists dropped and worked out again
    for (const auto& c : probes) check_colour(p, full, small, c[0], c[1], c[2]);
    // The entries a file sets first, and a few more picked by the input's bytes.
    int entries[32];
    for (int k = 0; k < 32; ++k)
        entries[k] = k < 16 || size == 0 ? k : data[(static_cast<std::size_t>(k) * 7919) % size] % 255;
    for (int i : entries) {
        const int r = p.pal[i].R, g = p.pal[i].G, b = p.pal[i].B;
        check_colour(p, full, small, r, g, b);
        const int d = 1 + i % 3;  // a step off the entry, a different channel each time
        check_colour(p, full, small, clamp(r + (i % 3 == 0 ? d : 0)), clamp(g - (i % 3 == 1 ? d : 0)),
                     clamp(b + (i % 3 == 2 ? d : 0)));
    }
    for (std::size_t k = 0; k + 3 <= size && k < 3 * 32; k += 3)
        check_colour(p, full, small, data[size - 1 - k], data[size - 1 - k - 1] ^ 0x55,
                     data[size - 1 - k - 2] ^ 0xAA);
    return 0;
}
