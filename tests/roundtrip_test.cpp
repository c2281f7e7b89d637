// The three tools together: unpack, repack and copy headers back; and bitmaps from
// an independent writer packed like ICONDUMP's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "shapetools/palette.h"
#include "shapetools/shape_file.h"
#include "support/bmp_fixture.h"
#include "support/shape_fixture.h"
#include "support/test_support.h"
#include "shapetools/decoder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::FixtureIcon;
using testing_support::Picture;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;

RunResult run(const char* program, const std::vector<std::string>& args, const TempDir& dir,
              const std::string& stdin_bytes = "", int status = 0) {
    RunResult r = testing_support::run_program(program, args, dir.path(), stdin_bytes);
    EXPECT_EQ(r.status, status) << program << " " << (args.empty() ? "" : args[0]) << "\n" << r.out;
    EXPECT_EQ(r.signal, 0);
    return r;
}

// Pictures in true colours of every kind: few colours in runs, noise, transparency,
// odd widths, a full-width one, and a narrow one after a wide one.
std::vector<Picture> pictures() {
    // The seed is fixed and the generator is local, so two calls return identical pictures. The
    // noise depends on the order of the draws: moving an add call or another random_colour call
    // changes the pictures after it.
    std::mt19937 rng(2024);
    const shape::Rgb key = shape::kKeyColour;
    auto random_colour = [&rng] {
        return shape::Rgb{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                          static_cast<std::uint8_t>(rng())};
    };
    std::vector<Picture> out;
    // Calls colour_at row by row from the top, left to right, which is also the order of the
    // pixels in px.
    auto add = [&out](int w, int h, auto colour_at) {
        Picture p{w, h, {}};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) p.px.push_back(colour_at(x, y));
        out.push_back(p);
    };
    const std::vector<shape::Rgb> few = {{0, 0, 0}, {171, 0, 0}, {87, 255, 87}, random_colour()};
    add(37, 23, [&](int x, int y) {
        // A disc around (18, 11). At (18, 0) the sum is 121, so row 0 is wholly transparent, as is
        // row 22, while (18, 1) gives 100 and is drawn. The picture thus has a transparent border
        // on all four sides.
        if ((x - 18) * (x - 18) + (y - 11) * (y - 11) > 120) return key;
        return few[static_cast<std::size_t>((x / 5 + y / 3) % 4)];
    });
    // Wholly transparent, so there is no opaque pixel to find.
    add(5, 3, [&](int, int) { return key; });
    add(800, 2, [&](int x, int y) {
        // The last column is opaque in both rows, so neither line can end early at a transparent
        // tail.
        if (x == 799) return few[1];
        return (x / 97 + y) % 3 == 0 ? key : few[static_cast<std::size_t>(x / 131 % 4)];
    });
    add(1, 1, [&](int, int) { return few[0]; });
    add(61, 9, [&](int, int) { return rng() % 4 == 0 ? key : random_colour(); });
    // Long runs on one line: 130 opaque pixels, 169 transparent ones (x 130 to 298), then a single
    // opaque pixel at the right edge.
    add(300, 1, [&](int x, int) { return x < 130 ? few[2] : x < 299 ? key : few[3]; });
    add(3, 2, [&](int x, int) { return x == 2 ? few[2] : few[3]; });
    return out;
}

TEST(RoundTrip, IcondumpThenIconpackGivesTheSameBytes) {
    TempDir dir;
    std::string index = "gone.bmp\n";  // nothing read yet: an icon of one transparent pixel
    const std::vector<Picture> pics = pictures();
    for (std::size_t i = 0; i < pics.size(); ++i) {
        const std::string name = "p" + std::to_string(i) + ".bmp";
        write_file(dir / name, testing_support::make_bmp(pics[i]));
        index += name + "\n";
        if (i == 2) index += "\n";  // an empty line repeats the previous icon
    }
    write_file(dir / "list.idx", index);
    // Two entries are not packed from a bitmap of their own.
    run(ICONPACK_EXE, {"first.shp", "list.idx"}, dir, "", 4);
    run(ICONDUMP_EXE, {"first.shp", "ico"}, dir);
    run(ICONPACK_EXE, {"second.shp", "ico.idx"}, dir);
    const Bytes first = read_file(dir / "first.shp");
    EXPECT_EQ(shape::get_i32(first.data() + 4), static_cast<std::int32_t>(pics.size() + 2));
    EXPECT_EQ(read_file(dir / "second.shp"), first);

    // Headers that carry more than ICONPACK writes (reserved words, as other
    // programs set them) come back through HEADCOPY.
    Bytes marked = first;
    for (int i = 0; i < shape::get_i32(marked.data() + 4); ++i) {
        const std::int32_t at = testing_support::table_entry(marked, i);
        shape::put_u16(marked.data() + at + 4, static_cast<std::uint16_t>(0x100 + i));
        shape::put_u16(marked.data() + at + 6, static_cast<std::uint16_t>(0xBEEF));
    }
    write_file(dir / "marked.shp", marked);
    run(ICONDUMP_EXE, {"marked.shp", "mrk"}, dir);
    run(ICONPACK_EXE, {"rebuilt.shp", "mrk.idx"}, dir);
    EXPECT_EQ(read_file(dir / "rebuilt.shp"), first);
    run(HEADCOPY_EXE, {"marked.shp", "rebuilt.shp"}, dir, "y");
    EXPECT_EQ(read_file(dir / "rebuilt.shp"), marked);
}

// The colours an icon decodes to over its bitmap's area, the key colour for
// transparent pixels.
std::vector<shape::Rgb> decoded_colours(const fs::path& shp, int i, int& width, int& height) {
    const Bytes file = read_file(shp);
    const shape::ShapeView view(file);
    std::int32_t offset = 0;
    shape::IconHeader header;
    EXPECT_TRUE(view.read_offset(i, offset));
    EXPECT_TRUE(view.read_header(offset, header));
    auto canvas = std::make_unique<shape::Canvas>();
    unpack::clear_canvas(*canvas);
    unpack::decode_icon(view.line_code(offset), header, *canvas);
    width = header.width();
    height = header.height();
    const shape::Palette palette = shape::default_palette();
    std::vector<shape::Rgb> colours;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t v = canvas->at(x, y);
            colours.push_back(v == 255 ? palette.key : palette.pal[v]);
        }
    return colours;
}

TEST(RoundTrip, DecodedIconRepacksToTheSamePixels) {
    using testing_support::icon_header;
    // Line code as other programs may write it: repeats of one pixel, skips of 0,
    // transparent pixels inside literals, bare end-of-line rows, a line that runs
    // past the box, palette entries that share their colour with a lower entry,
    // a negative xmin, and a box that claims more rows than the line code holds.
    const std::vector<FixtureIcon> icons = {
        {icon_header(6, 3, 1, 0, 4, 2), {2, 5, 1, 0, 7, 7, 255, 29, 0, 0, 4, 9, 3, 12, 0}},
        {icon_header(4, 2, -2, 0, 1, 1), {3, 5, 0, 1, 1, 3, 6, 0}},
        {icon_header(9, 4, 2, 1, 3, 3), {1, 1, 11, 120, 121, 122, 123, 124, 0}},
    };
    TempDir dir;
    write_file(dir / "fix.shp", testing_support::make_shape(icons));
    run(ICONDUMP_EXE, {"fix.shp", "fix"}, dir);
    run(ICONPACK_EXE, {"re.shp", "fix.idx"}, dir);
    for (int i = 0; i < static_cast<int>(icons.size()); ++i) {
        SCOPED_TRACE(i);
        int w0 = 0, h0 = 0, w1 = 0, h1 = 0;
        const auto before = decoded_colours(dir / "fix.shp", i, w0, h0);
        const auto after = decoded_colours(dir / "re.shp", i, w1, h1);
        EXPECT_EQ(w1, w0);
        EXPECT_EQ(h1, h0);
        EXPECT_TRUE(before == after);
        EXPECT_NE(before, std::vector<shape::Rgb>(before.size(), shape::kKeyColour));
    }
}

Bytes ppm_of(const Picture& p) {
    // Binary PPM: a text header with the size and the maximum value 255, one newline, then three
    // bytes per pixel with no row padding.
    const std::string head =
        "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    Bytes b(head.begin(), head.end());
    for (const shape::Rgb& c : p.px) {
        b.push_back(c.R);
        b.push_back(c.G);
        b.push_back(c.B);
    }
    return b;
}

TEST(RoundTrip, ImageMagickBitmapsPackLikeIcondumps) {
    const std::string convert = testing_support::imagemagick("convert");
    if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    TempDir dir;
    const std::vector<Picture> pics = pictures();
    std::string ours, theirs;
    for (std::size_t i = 0; i < pics.size(); ++i) {
        const std::string n = std::to_string(i);
        write_file(dir / ("p" + n + ".bmp"), testing_support::make_bmp(pics[i]));
        write_file(dir / ("p" + n + ".ppm"), ppm_of(pics[i]));
        ours += "p" + n + ".bmp\n";
        theirs += "m" + n + ".bmp\n";
        RunResult r = testing_support::run_program(
            convert, {"p" + n + ".ppm", "-type", "TrueColor", "BMP3:m" + n + ".bmp"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const Bytes m = read_file(dir / ("m" + n + ".bmp"));
        ASSERT_GE(m.size(), 54u);
        ASSERT_EQ(shape::get_u16(m.data() + 28), 24) << "not a 24-bit bitmap: m" << n;
    }
    write_file(dir / "ours.idx", ours);
    write_file(dir / "theirs.idx", theirs);
    run(ICONPACK_EXE, {"ours.shp", "ours.idx"}, dir);
    run(ICONDUMP_EXE, {"ours.shp", "ico"}, dir);
    run(ICONPACK_EXE, {"dumped.shp", "ico.idx"}, dir);
    run(ICONPACK_EXE, {"theirs.shp", "theirs.idx"}, dir);
    EXPECT_EQ(read_file(dir / "theirs.shp"), read_file(dir / "dumped.shp"));
    EXPECT_EQ(read_file(dir / "theirs.shp"), read_file(dir / "ours.shp"));
}

}  // namespace
