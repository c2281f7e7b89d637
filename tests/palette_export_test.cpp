// shapetool palette export and show through the real program: every format loads
// back, through every program, to the palette exported, entry 255 as the key
// colour; the GIMP file reads in Pillow; the Adobe file is the format's bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shapetools/palette.h"
#include "shapetools/png.h"
#include "support/bmp_fixture.h"
#include "support/test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;

RunResult shapetool(const TempDir& dir, const std::vector<std::string>& args) {
    return testing_support::run_program(SHAPETOOL_EXE, args, dir.path());
}

// A JASC-PAL file of 256 colours unlike the built-in ones (entry i: i, 255 - i, 7i).
std::string source_palette() {
    std::string text = "JASC-PAL\r\n0100\r\n256\r\n";
    for (int i = 0; i < 256; ++i)
        text += std::to_string(i) + " " + std::to_string(255 - i) + " " + std::to_string(i * 7 % 256) + "\r\n";
    return text;
}

// The table palette show prints, without its first line (which names the file).
std::string shown(const RunResult& r) { return r.out.substr(r.out.find('\n') + 1); }

TEST(PaletteExport, EveryFormatLoadsBackToTheSameColours) {
    TempDir dir;
    write_file(dir / "src.pal", source_palette());
    const RunResult want = shapetool(dir, {"palette", "show", "--palette", "src.pal"});
    ASSERT_EQ(want.status, 0) << want.err;
    EXPECT_NE(want.out.find("  255  255  225  225  FFE1E1"), std::string::npos) << "entry 255 as the key colour";
    for (const std::string format : {"jasc", "gpl", "act"}) {
        SCOPED_TRACE(format);
        const std::string file = "out." + format;
        RunResult r = shapetool(dir, {"palette", "export", "--palette", "src.pal", "--format", format, "-o", file});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        r = shapetool(dir, {"palette", "show", "--palette", file});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(shown(r), shown(want));
        // Without -o the same bytes go to standard output.
        r = shapetool(dir, {"palette", "export", "--palette", "src.pal", "--format", format});
        EXPECT_EQ(r.raw_out, testing_support::read_text(dir / file));
    }
    // The Adobe table: 256 colours of 3 bytes, then the count 256 and the
    // transparent index 255, big-endian.
    const Bytes act = read_file(dir / "out.act");
    ASSERT_EQ(act.size(), 772u);
    EXPECT_EQ(Bytes(act.begin() + 3 * 17, act.begin() + 3 * 18), (Bytes{17, 238, 119}));
    EXPECT_EQ(Bytes(act.begin() + 765, act.end()), (Bytes{255, 225, 225, 1, 0, 0, 255}));
    // The built-in palette by default.
    const RunResult builtin = shapetool(dir, {"palette", "show"});
    EXPECT_NE(builtin.out.find("   15  255  255  255  FFFFFF"), std::string::npos);
}

// The exported palette packs a picture painted in it as that palette's indices, in
// the classic packer as in shapetool.
TEST(PaletteExport, ExportedFilesWorkAsPalettesOfThePackers) {
    TempDir dir;
    write_file(dir / "src.pal", source_palette());
    ASSERT_EQ(shapetool(dir, {"palette", "export", "--palette", "src.pal", "--format", "gpl", "-o", "g.gpl"}).status,
              0);
    // A 2 x 1 picture of the colours of entries 100 and 3 of the source palette.
    testing_support::Picture pic{2, 1, {{100, 155, 188}, {3, 252, 21}}};
    write_file(dir / "p.bmp", testing_support::make_bmp(pic));
    write_file(dir / "p.idx", std::string("p.bmp\n"));
    const RunResult classic = testing_support::run_program(ICONPACK_EXE, {"a.shp", "p.idx", "g.gpl"}, dir.path());
    EXPECT_EQ(classic.status, 0) << classic.out;
    EXPECT_EQ(shapetool(dir, {"pack", "b.shp", "p.bmp", "--palette", "g.gpl"}).status, 0);
    const Bytes a = read_file(dir / "a.shp");
    EXPECT_EQ(read_file(dir / "b.shp"), a);
    // One literal of two pixels: 100 and 3.
    EXPECT_EQ(Bytes(a.end() - 4, a.end()), (Bytes{5, 100, 3, 0}));
}

TEST(PaletteExport, GimpPaletteReadsInPillow) {
    const std::string python = testing_support::python_with_pillow();
    if (python.empty()) GTEST_SKIP() << "python3 with Pillow is not installed";
    TempDir dir;
    write_file(dir / "src.pal", source_palette());
    ASSERT_EQ(shapetool(dir, {"palette", "export", "--palette", "src.pal", "--format", "gpl", "-o", "p.gpl"}).status,
              0);
    const RunResult r = testing_support::run_program(
        python,
        {"-c",
         "from PIL import GimpPaletteFile\n"
         "p = GimpPaletteFile.GimpPaletteFile(open('p.gpl', 'rb')).getpalette()[0]\n"
         "print(' '.join(str(b) for b in p[:6]), len(p), ' '.join(str(b) for b in p[-3:]))\n"},
        dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0 255 0 1 254 7 768 255 225 225\n");
}

TEST(PaletteExport, SwatchShowsEveryEntry) {
    TempDir dir;
    ASSERT_EQ(shapetool(dir, {"palette", "export", "--format", "png", "-o", "s.png"}).status, 0);
    shape::PngImage png;
    ASSERT_EQ(shape::decode_png(read_file(dir / "s.png"), png).detail, "");
    ASSERT_EQ(png.width, 256);
    ASSERT_EQ(png.height, 256);
    const shape::Palette p = shape::default_palette();
    for (int i = 0; i < 256; ++i) {
        const int x = (i % 16) * 16 + 8, y = (i / 16) * 16 + 8;
        const std::uint8_t* px = &png.pixels[(static_cast<std::size_t>(y) * 256 + x) * 4];
        const shape::Rgb c = i == 255 ? p.key : p.pal[i];
        EXPECT_EQ((shape::Rgb{px[0], px[1], px[2]}), c) << "entry " << i;
    }
}

TEST(PaletteExport, UsageAndInputs) {
    TempDir dir;
    write_file(dir / "empty.pal", std::string("JASC-PAL\r\n0100\r\n0\r\n"));
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"palette"}, 1},
        {{"palette", "export", "--format", "bmp"}, 1},
        {{"palette", "show", "-o", "x"}, 1},
        {{"palette", "export", "--palette", "missing.pal"}, 2},
        {{"palette", "show", "--palette", "empty.pal"}, 2},  // sets no colour
        {{"palette", "export", "-o", "missing/x.pal"}, 3},
    };
    for (const Case& c : cases) {
        const RunResult r = shapetool(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err, "");
    }
}

}  // namespace
