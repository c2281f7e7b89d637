// Draws the sample pictures: small sprites in colours of the built-in palette on
// the key colour, written as 24-bit bitmaps with an index file that lists them.
//
//   make_sample [directory]
//
// The files are the same bytes on every run, so the shape file packed from them
// can be kept beside them and checked against a fresh build.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/file.h"
#include "shapetools/bmp.h"
#include "shapetools/canvas.h"
#include "shapetools/palette.h"
#include "shapetools/text_mode.h"

namespace {

struct Sprite {
    const char* name;
    int width = 0;
    int height = 0;
    std::vector<int> px;  // palette indices, row by row from the top; 255 is transparent
};

// Palette entries by letter; '.' is transparent.
int index_of(char c) {
    switch (c) {
        case '.': return 255;
        case 'K': return 0;   // black
        case 'B': return 1;   // blue
        case 'G': return 2;   // green
        case 'C': return 3;   // cyan
        case 'N': return 6;   // brown
        case 'S': return 7;   // grey
        case 'D': return 8;   // dark grey
        case 'b': return 9;   // light blue
        case 'g': return 10;  // light green
        case 'R': return 12;  // light red
        case 'M': return 13;  // light magenta
        case 'Y': return 14;  // yellow
        case 'W': return 15;  // white
        case 'r': return 22;  // red
        case 'O': return 24;  // orange
        default:
            std::fprintf(stderr, "make_sample: no colour for '%c'\n", c);
            std::exit(1);
    }
}

Sprite from_art(const char* name, const std::vector<std::string>& rows) {
    Sprite s{name, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), {}};
    for (const std::string& row : rows) {
        if (static_cast<int>(row.size()) != s.width) {
            std::fprintf(stderr, "make_sample: rows of %s differ in length\n", name);
            std::exit(1);
        }
        for (char c : row) s.px.push_back(index_of(c));
    }
    return s;
}

// Rolling hills under a sky: long runs of one colour, and wider than the sprites.
Sprite hills() {
    Sprite s{"hills.bmp", 64, 20, {}};
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const int far = 9 + (x % 24 < 12 ? x % 12 : 12 - x % 12) / 2;
            const int near = 13 + (x % 16 < 8 ? 8 - x % 8 : x % 8) / 3;
            int c = 255;
            if (y >= near) c = y == near ? 10 : 2;
            else if (y >= far) c = y == far ? 3 : 8;
            else if (y < 4 && x >= 50 && x < 56) c = 14;  // the sun
            s.px.push_back(c);
        }
    }
    return s;
}

std::vector<Sprite> sprites() {
    return {
        from_art("heart.bmp", {
            ".KK...KK.",
            "KRRK.KRRK",
            "KRWRKRRrK",
            "KRRRRRRrK",
            ".KRRRRrK.",
            "..KRRrK..",
            "...KrK...",
            "....K....",
        }),
        from_art("coin.bmp", {
            "...KKKKK...",
            "..KYYYYYK..",
            ".KYWYYYYOK.",
            "KYWYYKYYYOK",
            "KYYYKYKYYOK",
            "KYYYKYKYYOK",
            "KYYYKYKYYOK",
            "KYYYYKYYYOK",
            ".KYYYYYYOK.",
            "..KOOOOOK..",
            "...KKKKK...",
        }),
        from_art("tree.bmp", {
            "......K......",
            ".....KgK.....",
            "....KgGGK....",
            "....KgGGK....",
            "...KgGGGGK...",
            "..KgGgGGGGK..",
            "...KKGGGKK...",
            "..KgGGGGGGK..",
            ".KgGGgGGGGGK.",
            "KgGGGGGGGGGGK",
            ".KKKKGGGKKKK.",
            ".....KNK.....",
            ".....KNK.....",
            "....KNNNK....",
        }),
        from_art("rocket.bmp", {
            "......K........",
            ".....KSK.......",
            "....KSWSK......",
            "....KSbSK......",
            "....KSbSK......",
            "....KSSSK......",
            "...KrSSSrK.....",
            "..KrrSDSrrK....",
            "..KrKKKKKrK....",
            "....OYOYO......",
            ".....OYO.......",
            "......O........",
        }),
        from_art("slime.bmp", {
            "......KKKK......",
            "....KKggggKK....",
            "...KggWggggGK...",
            "..KggWWgggggGK..",
            ".KgggggggggggGK.",
            ".KggKKggggKKgGK.",
            "KgggKKggggKKggGK",
            "KggggggggggggGGK",
            "KGggggMMMMgggGGK",
            ".KKKKKKKKKKKKKK.",
        }),
        from_art("gem.bmp", {
            "..KKKKK..",
            ".KCbWbCK.",
            "KCbWbbBCK",
            "KBBBBBBBK",
            ".KBbBBBK.",
            "..KBbBK..",
            "...KBK...",
            "....K....",
        }),
        from_art("spark.bmp", {
            "Y",
        }),
        hills(),
    };
}

// The bitmap as the unpacker writes it: the sprite put on a canvas and encoded.
bool write_bitmap(const std::string& path, const Sprite& s, const shape::Palette& palette) {
    auto canvas = std::make_unique<shape::Canvas>();
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            canvas->at(x, y) = static_cast<std::uint8_t>(s.px[static_cast<std::size_t>(y * s.width + x)]);
    return static_cast<bool>(
        host::overwrite_file(path.c_str(), shape::encode_bmp(*canvas, s.width, s.height, palette)));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? std::string(argv[1]) + "/" : "";
    const shape::Palette palette = shape::default_palette();
    std::string index = ";Sample sprites drawn by make_sample\n";
    for (const Sprite& s : sprites()) {
        if (!write_bitmap(dir + s.name, s, palette)) {
            std::fprintf(stderr, "make_sample: cannot write %s%s\n", dir.c_str(), s.name);
            return 1;
        }
        index += std::string(s.name) + "\n";
    }
    if (!host::overwrite_file((dir + "sample.idx").c_str(), shape::as_bytes(shape::dos_text(index)))) {
        std::fprintf(stderr, "make_sample: cannot write %ssample.idx\n", dir.c_str());
        return 1;
    }
    return 0;
}
