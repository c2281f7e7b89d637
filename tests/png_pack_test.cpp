// PNG files packed through the real programs. Files that Pillow and ImageMagick
// write, of every mode and depth they offer, are packed by iconpack (from an index
// file) and by shapetool pack (named one by one) into byte-identical shape files
// whose icons, unpacked again, are the pictures those decoders show matched to the
// palette. Indexed pictures painted in the palette keep their indices. And the PNG
// files that shapetool unpack writes open in both tools as indexed pictures in the
// palette, index 255 transparent. Tests that need a tool are skipped when it is
// missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "shapetools/palette.h"
#include "shapetools/png.h"
#include "support/png_forms.h"
#include "support/png_reference.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using shape::Rgb;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;

RunResult run(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd) {
    RunResult r = testing_support::run_program(program, args, cwd, "", 60000);
    EXPECT_EQ(r.signal, 0) << program;
    EXPECT_FALSE(r.timed_out) << program;
    return r;
}

// A picture of palette indices, row 0 at the top.
struct Icon {
    int width = 0, height = 0;
    Bytes indices;
};

// Empty when got is want, else where they first differ.
std::string difference(const Icon& got, const Icon& want) {
    if (got.width != want.width || got.height != want.height)
        return std::to_string(got.width) + " x " + std::to_string(got.height) + ", not " +
               std::to_string(want.width) + " x " + std::to_string(want.height);
    for (std::size_t i = 0; i < want.indices.size(); ++i)
        if (got.indices[i] != want.indices[i])
            return "pixel (" + std::to_string(i % static_cast<std::size_t>(want.width)) + ", " +
                   std::to_string(i / static_cast<std::size_t>(want.width)) + "): index " +
                   std::to_string(got.indices[i]) + ", not " + std::to_string(want.indices[i]);
    return "";
}

// What the packer must make of 8-bit RGBA pixels: alpha 0 transparent, any other
// alpha opaque with its colour matched as stored (exactly the key colour is
// transparent too).
Icon matched(int width, int height, const Bytes& rgba) {
    const shape::Palette palette = shape::default_palette();
    Icon icon{width, height, {}};
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        icon.indices.push_back(rgba[i + 3] == 0 ? 255
                                                : static_cast<std::uint8_t>(shape::match_colour(
                                                      palette, rgba[i], rgba[i + 1], rgba[i + 2])));
    return icon;
}

// Packs the files of dir, in order, through iconpack (an index file listing them)
// and shapetool pack (naming them), checks that both write the same shape file
// without a problem, and gives back its icons as shapetool unpack writes them.
std::vector<Icon> pack_both_and_unpack(const fs::path& dir, const std::vector<std::string>& files) {
    std::string index;
    for (const std::string& f : files) index += f + "\r\n";
    write_file(dir / "list.idx", index);
    RunResult r = run(ICONPACK_EXE, {"classic.shp", "list.idx"}, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<std::string> args = {"pack", "modern.shp"};
    args.insert(args.end(), files.begin(), files.end());
    r = run(SHAPETOOL_EXE, args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // Nothing but the notes on colours that several entries share (tested below).
    std::istringstream notes(testing_support::lf_line_ends(r.err));
    for (std::string line; std::getline(notes, line);)
        EXPECT_TRUE(line.ends_with(" that colour too")) << line;
    EXPECT_EQ(read_file(dir / "classic.shp"), read_file(dir / "modern.shp"))
        << "iconpack and shapetool differ";

    r = run(SHAPETOOL_EXE, {"unpack", "modern.shp", "-o", "unpacked"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Icon> icons;
    for (std::size_t i = 1; i <= files.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "modern%04d.png", static_cast<int>(i));
        shape::PngImage im;
        if (!fs::exists(dir / "unpacked" / name) ||
            !shape::decode_png(read_file(dir / "unpacked" / name), im).ok()) {
            ADD_FAILURE() << "no icon " << name;
            icons.emplace_back();
            continue;
        }
        icons.push_back({im.width, im.height, im.pixels});
    }
    return icons;
}

// 16-bit grey samples t * 256 + 255 whose top byte t and t + 1 match different
// palette entries: a reader that rounded to 8 bits instead of keeping the top byte
// would pick the other one.
std::vector<int> grey_edges() {
    const shape::Palette p = shape::default_palette();
    std::vector<int> edges;
    for (int t = 0; t < 120; ++t)
        if (shape::match_colour(p, t, t, t) != shape::match_colour(p, t + 1, t + 1, t + 1))
            edges.push_back(t * 256 + 255);
    return edges;
}

std::string python_list(const std::vector<int>& values) {
    std::string s = "[";
    for (int v : values) s += std::to_string(v) + ",";
    return s + "]";
}

// ---------------------------------------------------------------------------
// Pillow

// The Python that makes the pictures: 13 x 11 in every mode, with pixels of exactly
// the key colour, alphas of 0, 1 and between, and 16-bit samples whose low bytes
// would round the top byte up. DEFAULT is the built-in palette.
std::string pillow_prelude() {
    std::string colours;
    const shape::Palette p = shape::default_palette();
    for (int i = 0; i < 256; ++i) {
        const Rgb c = i == 255 ? shape::kKeyColour : p.pal[i];
        colours += std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B) + ",";
    }
    return "from PIL import Image\n"
           "W, H = 13, 11\n"
           "DEFAULT = [" +
           colours + "]\nEDGES = " + python_list(grey_edges()) + "\n" + R"(
def img(mode, f):
    im = Image.new(mode, (W, H))
    im.putdata([f(x, y) for y in range(H) for x in range(W)])
    return im
def pal(n, f):
    im = img('P', f)
    im.putpalette([c for i in range(n) for c in ((i * 41) % 256, (i * 97) % 256, 255 - i)])
    return im
KEY = (255, 225, 225)
def rgb(x, y):
    if (x + 2 * y) % 7 == 0: return KEY
    if (x + 2 * y) % 7 == 1: return (255, 255, 255)
    return (x * 19 % 256, y * 23 % 256, x * y * 5 % 256)
)";
}

struct PillowCase {
    const char* name;
    const char* make;   // a Python statement that writes the file OUT
    const char* form;   // what the writer must have chosen
    bool kept = false;  // painted in the palette: the indices as they are
};

const PillowCase kPillowCases[] = {
    {"mode-1", "img('1', lambda x, y: 255 * ((x * y + x) % 3 == 0)).save(OUT)", "1/0/0"},
    {"mode-L", "img('L', lambda x, y: (x * 19 + y * 23) % 256).save(OUT)", "8/0/0"},
    {"mode-L-key", "img('L', lambda x, y: (x + y) % 7 * 30).save(OUT, transparency=60)", "8/0/0"},
    {"mode-LA", "img('LA', lambda x, y: (x * 19 % 256, [0, 1, 128, 255][(x + y) % 4])).save(OUT)", "8/4/0"},
    {"mode-P", "pal(200, lambda x, y: (x * 17 + y * 29) % 200).save(OUT)", "8/3/0"},
    {"mode-P-1-bit", "pal(2, lambda x, y: (x ^ y) & 1).save(OUT)", "1/3/0"},
    {"mode-P-key-index", "pal(3, lambda x, y: (x + y) % 3).save(OUT, transparency=1)", "2/3/0"},
    {"mode-P-alphas",
     "pal(12, lambda x, y: (x * 5 + y) % 12).save(OUT, transparency=bytes([0, 128, 255, 7, 64]))", "4/3/0"},
    {"mode-P-in-the-palette",
     "im = img('P', lambda x, y: [29, 15, 255, 39, 55, 7, (x * 17 + y) % 254][(x + y) % 7]); "
     "im.putpalette(DEFAULT); im.save(OUT, transparency=255)",
     "8/3/0", true},
    {"mode-RGB", "img('RGB', rgb).save(OUT)", "8/2/0"},
    {"mode-RGB-key", "img('RGB', rgb).save(OUT, transparency=(255, 255, 255))", "8/2/0"},
    {"mode-RGBA", "img('RGBA', lambda x, y: rgb(x, y) + ([0, 1, 128, 255][(x * y) % 4],)).save(OUT)",
     "8/6/0"},
    {"mode-I;16",
     "img('I;16', lambda x, y: EDGES[(x + y * W) % len(EDGES)] if (x + y) % 3 else 0xfe80).save(OUT)",
     "16/0/0"},
};

TEST(PngPack, FilesPillowWritesPackToThePicturePillowShows) {
    const std::string& python = testing_support::pillow_python();
    if (python.empty()) GTEST_SKIP() << "python3 with Pillow is not installed";
    TempDir dir;
    std::string script = pillow_prelude();
    std::vector<std::string> files;
    for (const PillowCase& c : kPillowCases) {
        files.push_back(std::string(c.name) + ".png");
        script += "OUT = '" + files.back() + "'\n" + c.make + "\n";
    }
    RunResult r = run(python, {"-c", script}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> args = {"-c", testing_support::kPillowReference};
    args.insert(args.end(), files.begin(), files.end());
    r = run(python, args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;

    const std::vector<Icon> icons = pack_both_and_unpack(dir.path(), files);
    ASSERT_EQ(icons.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const PillowCase& c = kPillowCases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testing_support::png_form(read_file(dir / files[i])), c.form)
            << "the writer chose another form than this case is for";
        const testing_support::PngReference ref = testing_support::read_png_reference(dir / (files[i] + ".ref"));
        Icon want = matched(ref.width, ref.height, ref.rgba);
        if (c.kept) {
            ASSERT_EQ(ref.indices.size(), want.indices.size());
            want.indices = ref.indices;
        }
        EXPECT_EQ(difference(icons[i], want), "");
    }
}

// ---------------------------------------------------------------------------
// ImageMagick

struct MagickCase {
    const char* name;
    const char* format;  // PNG8, PNG24, ...
    bool interlaced;
    const char* form;
};

const MagickCase kMagickCases[] = {
    {"png8", "PNG8", false, "8/3/0"},
    {"png8-interlaced", "PNG8", true, "8/3/1"},
    {"png24", "PNG24", false, "8/2/0"},
    {"png32", "PNG32", false, "8/6/0"},
    {"png32-interlaced", "PNG32", true, "8/6/1"},
    {"png48", "PNG48", false, "16/2/0"},
    {"png64", "PNG64", false, "16/6/0"},
    {"png64-interlaced", "PNG64", true, "16/6/1"},
};

// A 16-bit RGBA source: colours whose low bytes would round the top byte up, greys
// where that would change the palette entry, pixels of exactly the key colour and
// of white, alphas of 0, of top byte 0 and 1, and between.
std::string magick_source(int w, int h) {
    std::string pam = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                      "\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    auto put16 = [&pam](int v) {
        pam += static_cast<char>(v >> 8 & 0xFF);
        pam += static_cast<char>(v & 0xFF);
    };
    const std::vector<int> edges = grey_edges();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int kind = (x + 2 * y) % 7;
            if (kind == 0) {
                for (int v : {0xFFFF, 0xE1E1, 0xE1E1, 0xFFFF}) put16(v);
            } else if (kind == 1) {
                for (int v : {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}) put16(v);
            } else if (kind == 5) {
                const int grey = edges[static_cast<std::size_t>(x + y * w) % edges.size()];
                for (int v : {grey, grey, grey, 0xFFFF}) put16(v);
            } else {
                put16((x * 4099 + y * 611) % 65536 | 0x80);
                put16((x * y * 1031 + 0x80) % 65536);
                put16(((x + y) * 7919) % 65536 | 0xC0);
                // Alpha 0, top byte 0 and 1, and between.
                put16(kind == 2 ? 0 : kind == 3 ? (x % 2 ? 0x00FF : 0x0100) : kind == 4 ? 0x8000 + x : 65535);
            }
        }
    return pam;
}

TEST(PngPack, FilesImageMagickWritesPackToThePictureImageMagickShows) {
    const std::string convert = testing_support::imagemagick("convert");
    if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    TempDir dir;
    write_file(dir / "src.pam", magick_source(13, 11));
    std::vector<std::string> files;
    std::vector<Icon> want;
    for (const MagickCase& c : kMagickCases) {
        SCOPED_TRACE(c.name);
        files.push_back(std::string(c.name) + ".png");
        std::vector<std::string> args = {"src.pam"};
        if (c.interlaced) args.insert(args.end(), {"-interlace", "PNG"});
        args.push_back(std::string(c.format) + ":" + files.back());
        RunResult r = run(convert, args, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes png = read_file(dir / files.back());
        EXPECT_EQ(testing_support::png_form(png), c.form) << "the writer chose another form than this case is for";
        // ImageMagick's own reading, 16 bits a sample, most significant byte first:
        // the top byte of each sample is what the packer must see.
        r = run(convert, {files.back(), "-depth", "16", "-endian", "MSB", "RGBA:-"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        Bytes rgba;
        for (std::size_t i = 0; i < r.raw_out.size(); i += 2)
            rgba.push_back(static_cast<std::uint8_t>(r.raw_out[i]));
        ASSERT_EQ(rgba.size(), 13u * 11u * 4u);
        want.push_back(matched(13, 11, rgba));
    }
    const std::vector<Icon> icons = pack_both_and_unpack(dir.path(), files);
    ASSERT_EQ(icons.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(difference(icons[i], want[i]), "") << kMagickCases[i].name;
}

// ---------------------------------------------------------------------------
// Indexed pictures: painted in the palette, or in another.

TEST(PngPack, IndexedPicturesInThePaletteKeepTheirIndicesOthersAreMatched) {
    const shape::Palette palette = shape::default_palette();
    // Indices 15, 29, 39 and 55 are one white; 7 is made fully transparent, 200
    // half transparent, and entry 255 an opaque colour of its own. Index 254 lies
    // past a palette of 254 entries.
    const Bytes indices = {29, 15, 39, 55, 255, 7, 200, 1, 254, 29, 29, 29, 0, 15, 255, 100, 7, 3};
    struct Case {
        const char* what;
        int changed_entry;  // an entry of the first 255 given another colour, or -1
        int entries;        // of the PNG's palette
    };
    const Case cases[] = {
        {"the palette's colours", -1, 256},
        {"the palette's first 255 colours only", -1, 255},
        {"one colour changed", 3, 256},
        {"the palette's first 254 colours only", -1, 254},
    };
    TempDir dir;
    std::vector<std::string> files;
    std::vector<Icon> want;
    for (const Case& c : cases) {
        Rgb colours[256];
        std::uint8_t alpha[256];
        for (int i = 0; i < 256; ++i) {
            colours[i] = i == 255 ? Rgb{1, 2, 3} : palette.pal[i];
            alpha[i] = i == 7 ? 0 : i == 200 ? 128 : 255;
        }
        if (c.changed_entry >= 0) colours[c.changed_entry] = Rgb{9, 200, 9};
        // The palette of c.entries entries, and the alpha of the first 201.
        png_forms::Form f;
        f.width = 6;
        f.height = 3;
        f.colour_type = 3;
        Bytes plte, trns;
        for (int i = 0; i < c.entries; ++i)
            plte.insert(plte.end(), {colours[i].R, colours[i].G, colours[i].B});
        for (int i = 0; i <= 200; ++i) trns.push_back(alpha[i]);
        f.chunks = {{"PLTE", plte}, {"tRNS", trns}};
        files.push_back("indexed" + std::to_string(files.size()) + ".png");
        write_file(dir / files.back(),
                   png_forms::encode(f, std::vector<std::uint16_t>(indices.begin(), indices.end())));
        // What the packer must make of it, entry by entry: an opaque entry at its own
        // place keeps its index, a transparent one is 255, any other is matched by
        // colour (an index past the palette is black).
        Icon w{6, 3, {}};
        for (const std::uint8_t i : indices) {
            if (i < c.entries && alpha[i] != 0 && colours[i] == palette.pal[i]) {
                w.indices.push_back(i);
                continue;
            }
            const Rgb colour = i < c.entries ? colours[i] : Rgb{};
            w.indices.push_back(alpha[i] == 0 ? 255
                                              : static_cast<std::uint8_t>(shape::match_colour(
                                                    palette, colour.R, colour.G, colour.B)));
        }
        want.push_back(w);
    }
    const std::vector<Icon> icons = pack_both_and_unpack(dir.path(), files);
    ASSERT_EQ(icons.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(difference(icons[i], want[i]), "") << cases[i].what;
    // The whites keep their indices wherever their entries are in place, also beside
    // a changed entry; index 255, whose entry is a colour of its own, is matched and
    // opaque; the half transparent 200 is opaque.
    for (const Icon& w : want) EXPECT_EQ(w.indices[0], 29);
    EXPECT_EQ(want[2].indices[2], 39);
    EXPECT_NE(want[0].indices[4], 255);
    EXPECT_EQ(want[0].indices[6], 200);
    EXPECT_NE(want[2].indices[17], 3);
}

// Pixels matched by colour to a colour that several entries share are named by
// shapetool pack, one line for each picture and colour, the status unchanged; the
// same picture kept in the palette, and iconpack, say nothing; both programs write
// the same file, also for paletted BMPs whose entries moved.
TEST(PngPack, ColoursSharedByEntriesAreNamedOncePerPictureAndColour) {
    const shape::Palette palette = shape::default_palette();
    // White three times (15, 29, 39, 55), 0000AB once (1, 122), 9FA783 twice (87,
    // 124, 241), a white less one (111, its own), and the key colour.
    const int painted[] = {39, 15, 1, 87, 241, 55, 111, 255};
    Bytes rgb;
    for (const int k : painted) {
        const Rgb c = k == 255 ? shape::kKeyColour : palette.pal[k];
        rgb.insert(rgb.end(), {c.R, c.G, c.B});
    }
    std::uint8_t alpha[256];
    Rgb colours[256];
    for (int i = 0; i < 256; ++i) {
        alpha[i] = i == 255 ? 0 : 255;
        colours[i] = i == 255 ? shape::kKeyColour : palette.pal[i];
    }
    std::uint8_t indices[8];
    for (int i = 0; i < 8; ++i) indices[i] = static_cast<std::uint8_t>(painted[i]);
    TempDir dir;
    write_file(dir / "a.png", shape::encode_png_rgb(4, 2, rgb.data(), 12));
    write_file(dir / "kept.png", shape::encode_png_indexed(4, 2, indices, 4, colours, alpha));
    // The same picture as an 8-bit BMP whose entries 15 and 16 are swapped.
    Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (const std::int32_t v : {40, 4, 2}) testing_support::append_i32(bmp, v);
    testing_support::append_u16(bmp, 1);
    testing_support::append_u16(bmp, 8);
    for (const std::int32_t v : {0, 8, 2835, 2835, 256, 0}) testing_support::append_i32(bmp, v);
    for (int i = 0; i < 256; ++i) {
        const Rgb c = colours[i == 15 ? 16 : i == 16 ? 15 : i];
        bmp.insert(bmp.end(), {c.B, c.G, c.R, 0});
    }
    bmp[10] = static_cast<std::uint8_t>(bmp.size() & 0xFF);
    bmp[11] = static_cast<std::uint8_t>(bmp.size() >> 8);
    for (const int row : {1, 0})
        for (int x = 0; x < 4; ++x) {
            const int k = painted[row * 4 + x];
            bmp.push_back(static_cast<std::uint8_t>(k == 15 ? 16 : k));
        }
    write_file(dir / "moved.bmp", bmp);

    write_file(dir / "list.idx", std::string("a.png\r\nkept.png\r\nmoved.bmp\r\n"));
    RunResult classic = run(ICONPACK_EXE, {"classic.shp", "list.idx"}, dir.path());
    EXPECT_EQ(classic.status, 0) << classic.out;
    // Its console text (on standard error without a terminal) is the names alone.
    EXPECT_EQ(classic.err, "           a.png        kept.png       moved.bmp");
    EXPECT_EQ(classic.out, "ICONPACK bmp to shp converter Version 0.3\n3 icons in the index file\nWriting classic.shp\n\nDone\n");
    RunResult r = run(SHAPETOOL_EXE, {"pack", "modern.shp", "a.png", "kept.png", "moved.bmp"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testing_support::lf_line_ends(r.err),
              "shapetool: a.png: 1 pixel of 0000AB given entry 1; 122 has that colour too\n"
              "shapetool: a.png: 3 pixels of FFFFFF given entry 15; 29, 39 and 55 have that colour too\n"
              "shapetool: a.png: 2 pixels of 9FA783 given entry 87; 124 and 241 have that colour too\n"
              "shapetool: moved.bmp: 1 pixel of FFFFFF given entry 15; 29, 39 and 55 have that colour too\n");
    EXPECT_EQ(read_file(dir / "classic.shp"), read_file(dir / "modern.shp")) << "iconpack and shapetool differ";

    r = run(SHAPETOOL_EXE, {"unpack", "modern.shp", "-o", "unpacked"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes want_matched = {15, 15, 1, 87, 87, 15, 111, 255};
    const Bytes want_kept(indices, indices + 8);
    // The BMP's 15 was stored as 16, whose entry there is white: matched, so 15 as
    // painted; 39 and 55 are at their places.
    const Bytes want_moved = want_kept;
    const char* names[] = {"modern0001.png", "modern0002.png", "modern0003.png"};
    const Bytes* wants[] = {&want_matched, &want_kept, &want_moved};
    for (int i = 0; i < 3; ++i) {
        shape::PngImage im;
        ASSERT_EQ(shape::decode_png(read_file(dir / "unpacked" / names[i]), im).detail, "") << names[i];
        EXPECT_EQ(im.pixels, *wants[i]) << names[i];
    }
}

// ---------------------------------------------------------------------------
// The PNG files unpack writes, in the other tools.

// A shape file of one 4 x 2 icon painted with the whites of the palette and
// transparent pixels, and the indices it unpacks to.
Bytes painted_shape() {
    Bytes b = {'1', '.', '1', '0', 1,  0, 0, 0,  16, 0, 0, 0,   0, 0, 0, 0,
               1,   0,   3,   0,   0,  0, 0, 0,  // height 2, width 4, reserved 0 0
               0,   0,   0,   0,   0,  0, 0, 0,  3,  0, 0, 0,   1, 0, 0, 0,  // box 0, 0 to 3, 1
               9,   15,  29,  39,  55, 0, 3, 29, 1,  2, 3, 200, 0};
    return b;
}
const Bytes kPaintedIndices = {15, 29, 39, 55, 29, 255, 255, 200};

TEST(PngUnpack, OpensInPillowAsAPaletteImageWithIndex255Transparent) {
    const std::string& python = testing_support::pillow_python();
    if (python.empty()) GTEST_SKIP() << "python3 with Pillow is not installed";
    TempDir dir;
    write_file(dir / "w.shp", painted_shape());
    RunResult r = run(SHAPETOOL_EXE, {"unpack", "w.shp"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    r = run(python,
            {"-c",
             "from PIL import Image\n"
             "im = Image.open('w0001.png')\n"
             "print(im.mode, im.width, im.height)\n"
             "print(' '.join(map(str, im.getpalette())))\n"
             "print(repr(im.info.get('transparency')))\n"
             "print(' '.join(map(str, im.tobytes())))\n"
             "print(' '.join(str(a) for a in im.convert('RGBA').tobytes()[3::4]))\n"},
            dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string palette, indices, alphas;
    const shape::Palette p = shape::default_palette();
    for (int i = 0; i < 256; ++i) {
        const Rgb c = i == 255 ? shape::kKeyColour : p.pal[i];
        for (int v : {c.R, c.G, c.B}) palette += (palette.empty() ? "" : " ") + std::to_string(v);
    }
    for (std::uint8_t v : kPaintedIndices) {
        indices += (indices.empty() ? "" : " ") + std::to_string(v);
        alphas += (alphas.empty() ? "" : " ") + std::string(v == 255 ? "0" : "255");
    }
    // Pillow names a transparency of only 0 and 255 by the index at 0.
    EXPECT_EQ(r.out, "P 4 2\n" + palette + "\n255\n" + indices + "\n" + alphas + "\n");
}

TEST(PngUnpack, OpensInImageMagickAsAPaletteImageWithIndex255Transparent) {
    const std::string identify = testing_support::imagemagick("identify");
    const std::string convert = testing_support::imagemagick("convert");
    if (identify.empty() || convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    TempDir dir;
    write_file(dir / "w.shp", painted_shape());
    RunResult r = run(SHAPETOOL_EXE, {"unpack", "w.shp"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    r = run(identify, {"-verbose", "w0001.png"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  Type: Palette"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("png:IHDR.color_type: 3 (Indexed)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("png:IHDR.bit_depth: 8"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Geometry: 4x2+0+0"), std::string::npos) << r.out;
    // Its pixels: each index's palette colour, and index 255 the key colour made
    // transparent.
    r = run(convert, {"w0001.png", "-depth", "8", "RGBA:-"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const shape::Palette p = shape::default_palette();
    Bytes want;
    for (std::uint8_t i : kPaintedIndices) {
        const Rgb c = i == 255 ? shape::kKeyColour : p.pal[i];
        want.insert(want.end(), {c.R, c.G, c.B, static_cast<std::uint8_t>(i == 255 ? 0 : 255)});
    }
    EXPECT_EQ(Bytes(r.raw_out.begin(), r.raw_out.end()), want);
}

}  // namespace
