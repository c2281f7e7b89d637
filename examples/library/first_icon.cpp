// The shapetools library on its own: opens a shape file, prints how many icons it
// holds, and writes its first icon as an indexed PNG in the built-in palette.
//
//   first_icon FILE.shp OUT.png
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "shapetools/palette.h"
#include "shapetools/png.h"
#include "shapetools/reader.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: first_icon FILE.shp OUT.png\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 2;
    }

    shape::ShapeReader reader;
    if (const shape::Error e = reader.open(bytes)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.detail.c_str());
        return 2;
    }
    std::printf("%s: %d icons\n", argv[1], reader.count());
    if (reader.count() < 1) return 0;

    shape::IconInfo icon = reader.icon(1);
    shape::IndexedImage picture;
    reader.decode(icon, picture);
    std::printf("icon 1: %d x %d, %s\n", icon.header.width(), icon.header.height(), shape::state_name(icon.state));
    if (icon.state == shape::IconState::kSkipped) return 0;

    // Index 255 is transparent, shown as the palette's key colour.
    const shape::Palette palette = shape::default_palette();
    shape::Rgb colours[256];
    std::uint8_t alpha[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = i == shape::kTransparent ? palette.key : palette.pal[i];
        alpha[i] = i == shape::kTransparent ? 0 : 255;
    }
    const std::vector<std::uint8_t> png = shape::encode_png_indexed(
        picture.width, picture.height, picture.px.data(), static_cast<std::size_t>(picture.width), colours, alpha);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
        return 3;
    }
    return 0;
}
