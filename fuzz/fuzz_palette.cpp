// Palette-file bytes through the loader, then a few matches on the result.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "shape/palette.h"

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
    return 0;
}
