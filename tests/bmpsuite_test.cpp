// The bitmap reader against a public suite of bitmap files and an independent
// decoder. Every file of the suite's good set must be read, each pixel being the
// palette index that match_colour gives for the colour the decoder shows (or 255
// where the decoder shows alpha 0 in a picture whose alpha is in use). Files of
// the questionable set are read or refused as listed below, and those read where
// the decoders agree with us must match too. Files of the bad set are refused or
// read, never more: a refused file leaves the picture it was given alone.
//
// The suite is not part of the project: it is looked for in the directory that
// SHAPETOOLS_BMPSUITE names, else in ../shared/corpus/bmpsuite beside the source
// tree. The decoder is ImageMagick's convert. Without either the tests are skipped.
// With Pillow installed as well (python3 -c "import PIL"), it is a second decoder
// for the report. SHAPETOOLS_BMPSUITE_REPORT names a file to write the table of
// outcomes to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "shapetools/picture.h"
#include "shapetools/colour_matcher.h"
#include "shapetools/palette.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::run_program;

fs::path corpus_dir() {
    if (const char* env = std::getenv("SHAPETOOLS_BMPSUITE"); env != nullptr && *env != '\0')
        return env;
    return fs::path(SOURCE_DIR).parent_path() / "shared" / "corpus" / "bmpsuite";
}

// A picture as a decoder shows it: red, green, blue, alpha for every pixel, top row
// first.
struct Decoded {
    // The picture may be used only when ok is true; otherwise error says why there is none. rgba
    // has four bytes a pixel whatever depth the decoder wrote, so compare needs one way of
    // indexing.
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    bool has_alpha = false;
    std::vector<std::uint8_t> rgba;
};

// Parses the PAM (P7) image a decoder wrote.
Decoded parse_pam(const std::string& pam) {
    Decoded d;
    std::istringstream in(pam);
    std::string word;
    int depth = 0, maxval = 0;
    in >> word;
    if (word != "P7") {
        d.error = "no PAM image";
        return d;
    }
    std::string tupltype;
    // Fields may come in any order. The value of TUPLTYPE is not used, but it is consumed so that
    // the next word read is a field name again.
    while (in >> word && word != "ENDHDR") {
        if (word == "WIDTH") in >> d.width;
        else if (word == "HEIGHT") in >> d.height;
        else if (word == "DEPTH") in >> depth;
        else if (word == "MAXVAL") in >> maxval;
        else if (word == "TUPLTYPE") in >> tupltype;
    }
    in.get();  // the newline after ENDHDR
    const std::size_t pixels = static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height);
    // The header is read through the stream, the pixels straight from the string at the offset
    // where the stream stopped, because formatted reading would skip pixel bytes that look like
    // white space.
    const std::size_t at = static_cast<std::size_t>(in.tellg());
    // Only 8-bit RGB and RGBA are taken; a greyscale image of depth 1 is refused. The copy below
    // needs pixels * depth bytes from at on, 12 for a 2 x 2 picture of depth 3, so shorter output
    // is refused as well.
    if (maxval != 255 || (depth != 3 && depth != 4) || pam.size() < at + pixels * depth) {
        d.error = "unexpected PAM layout";
        return d;
    }
    // Recorded apart from the bytes, since a picture of depth 3 gets alpha 255 filled in and would
    // otherwise look as if it had an alpha channel.
    d.has_alpha = depth == 4;
    d.rgba.resize(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < depth; ++c)
            d.rgba[4 * i + c] = static_cast<std::uint8_t>(pam[at + i * depth + c]);
        if (depth == 3) d.rgba[4 * i + 3] = 255;
    }
    d.ok = true;
    return d;
}

// An external program that prints a picture as PAM on its standard output. Two argument lists are
// needed because convert takes its output options after the file name, while python3 takes the
// script before it.
struct Decoder {
    std::string name;
    std::string program;
    std::vector<std::string> args_before, args_after;  // around the file name

    Decoded decode(const fs::path& file) const {
        std::vector<std::string> args = args_before;
        args.push_back(file.string());
        args.insert(args.end(), args_after.begin(), args_after.end());
        TempDir dir;
        const RunResult r = run_program(program, args, dir.path(), "", 30000);
        // A failed run gives ok false and the first line of the error output. Without a newline
        // find returns npos, and substr then takes the whole text.
        if (r.status != 0) {
            Decoded d;
            d.error = r.err.substr(0, r.err.find('\n'));
            return d;
        }
        return parse_pam(r.raw_out);
    }
};

// A palette picture can carry transparency in info without having an A band, so both are looked
// at. The depth of 4 or 3 has to agree with the RGBA or RGB conversion, because tobytes writes
// that many bytes a pixel. TUPLTYPE X only fills the field, whose value parse_pam ignores. With
// python3 -c, sys.argv[1] is the first argument after the script.
const char* const kPillowToPam =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.open(sys.argv[1])\n"
    "alpha = 'A' in im.getbands() or 'transparency' in im.info\n"
    "im = im.convert('RGBA' if alpha else 'RGB')\n"
    "sys.stdout.buffer.write(b'P7\\nWIDTH %d\\nHEIGHT %d\\nDEPTH %d\\nMAXVAL 255\\nTUPLTYPE X\\n"
    "ENDHDR\\n' % (im.width, im.height, 4 if alpha else 3) + im.tobytes())\n";

// ImageMagick's convert, or nothing when it is not installed.
std::unique_ptr<Decoder> imagemagick_decoder() {
    const std::string convert = testing_support::imagemagick("convert");
    if (convert.empty()) return nullptr;
    return std::make_unique<Decoder>(Decoder{"ImageMagick", convert, {}, {"-depth", "8", "pam:-"}});
}

// The first python3 on PATH that has Pillow, or nothing.
std::unique_ptr<Decoder> pillow_decoder() {
    const std::string python = testing_support::python_with_pillow();
    if (python.empty()) return nullptr;
    return std::make_unique<Decoder>(Decoder{"Pillow", python, {"-c", kPillowToPam}, {}});
}

// What our reader made of a file.
struct Ours {
    bool read = false;
    std::string reason;  // why it was refused
    pack::IndexedImage image;
};

// The picture every file is read into: 5 x 5 of index 7, which a refused file
// leaves as it is.
pack::IndexedImage before_reading() {
    pack::IndexedImage image;
    image.width = 5;
    image.height = 5;
    image.px.assign(25, 7);
    return image;
}

Ours read_ours(const fs::path& file, const shape::ColourMatcher& matcher) {
    Ours o;
    o.image = before_reading();
    o.reason = pack::read_bmp(testing_support::read_file(file), matcher, o.image).detail;
    o.read = o.reason.empty();
    return o;
}

// How our picture compares with a decoder's picture mapped through match_colour.
struct Comparison {
    // Later fields depend on earlier ones: same_size counts only when the decoder and our reader
    // both read the file, and differing only when same_size is true. An early return leaves
    // differing at 0, so 0 alone does not prove a match.
    bool decoded = false;
    std::string error;        // why the decoder did not read the file
    bool same_size = false;
    long differing = 0;       // pixels of another index
    long ours_transparent = 0;  // of them, pixels we made transparent
};

Comparison compare(const Ours& o, const Decoded& d, const shape::Palette& palette) {
    Comparison c;
    c.decoded = d.ok;
    c.error = d.error;
    if (!d.ok || !o.read) return c;
    c.same_size = d.width == o.image.width && d.height == o.image.height;
    if (!c.same_size) return c;
    bool alpha_in_use = false;
    for (std::size_t i = 3; d.has_alpha && i < d.rgba.size(); i += 4) alpha_in_use |= d.rgba[i] != 0;
    std::map<std::uint32_t, int> matched;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const std::uint8_t* p = &d.rgba[(static_cast<std::size_t>(y) * d.width + x) * 4];
            int want = 255;
            if (!alpha_in_use || p[3] != 0) {
                const std::uint32_t key = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
                auto it = matched.find(key);
                if (it == matched.end())
                    it = matched.emplace(key, shape::match_colour(palette, p[0], p[1], p[2])).first;
                want = it->second;
            }
            const int got = o.image.px[static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width) +
                                       static_cast<std::size_t>(x)];
            if (got != want) {
                ++c.differing;
                if (got == 255) ++c.ours_transparent;
            }
        }
    return c;
}

std::string describe(const Comparison& c) {
    // differing is also 0 when nothing was compared, so a failed decode and another size have to
    // be ruled out before y may be returned.
    if (!c.decoded) return "not decoded (" + c.error + ")";
    if (!c.same_size) return "other size";
    if (c.differing == 0) return "y";
    std::string s = "n: " + std::to_string(c.differing) + " pixels differ";
    if (c.ours_transparent == c.differing) s += ", all of them transparent in ours";
    return s;
}

// What we do with a file and whether the decoders must agree.
enum class Expect {
    kReadLikeDecoder,         // read, every pixel as ImageMagick shows it
    kReadLikePillow,          // read, every pixel as Pillow shows it (when installed)
    kReadSkippedTransparent,  // read as ImageMagick shows it, but for the pixels a
                              // run-length stream skips: they are transparent, where
                              // ImageMagick shows colour 0
    kRead,                    // read; the decoders read it otherwise or not at all
    kRefused,
    // Accepts both outcomes, yet run_set still checks the message and, after a refusal, the
    // untouched canvas and dimensions.
    kEither,
};
using Expectations = std::map<std::string, std::pair<Expect, std::string>>;

// One line of the report. A dash in a decoder's column means no comparison: we refused the file
// or, for Pillow, it is not installed.
struct Row {
    std::string file, outcome, imagemagick, pillow, note;
};

// The function's static vector gathers rows from all the tests of the suite, in the order they
// run, until write_report prints them at the end.
std::vector<Row>& report() {
    static std::vector<Row> rows;
    return rows;
}

void write_report() {
    const char* path = std::getenv("SHAPETOOLS_BMPSUITE_REPORT");
    if (path == nullptr || *path == '\0') return;
    std::ofstream out(path);
    out << "| File | What we did | Matches ImageMagick | Matches Pillow | Notes |\n"
           "|---|---|---|---|---|\n";
    for (const Row& r : report())
        out << "| " << r.file << " | " << r.outcome << " | " << r.imagemagick << " | " << r.pillow
            << " | " << r.note << " |\n";
}

class BmpSuite : public testing::Test {
protected:
    static void SetUpTestSuite() {
        im_ = imagemagick_decoder().release();
        pil_ = pillow_decoder().release();
    }
    static void TearDownTestSuite() {
        write_report();
        delete im_;
        delete pil_;
        im_ = pil_ = nullptr;
    }
    void SetUp() override {
        if (!fs::is_directory(corpus_dir()))
            GTEST_SKIP() << "no bitmap suite at " << corpus_dir() << " (set SHAPETOOLS_BMPSUITE)";
        if (im_ == nullptr) GTEST_SKIP() << "ImageMagick's convert is not installed";
    }

    // Reads every file of the suite's directory sub and checks it against expect
    // (files not listed get fallback).
    void run_set(const std::string& sub, const Expectations& expect, Expect fallback) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(corpus_dir() / sub))
            if (e.path().extension() == ".bmp") files.push_back(e.path());
        std::sort(files.begin(), files.end());
        ASSERT_FALSE(files.empty()) << "no bitmaps in " << (corpus_dir() / sub);
        for (const auto& [name, what] : expect)
            EXPECT_TRUE(fs::exists(corpus_dir() / sub / name)) << "listed but missing: " << name;
        for (const fs::path& file : files) {
            const std::string name = file.filename().string();
            SCOPED_TRACE(sub + "/" + name);
            const auto listed = expect.find(name);
            const Expect want = listed != expect.end() ? listed->second.first : fallback;
            const std::string note = listed != expect.end() ? listed->second.second : "";
            const Ours o = read_ours(file, matcher_);
            const Comparison im = compare(o, im_->decode(file), palette_);
            Comparison pil;
            if (pil_ != nullptr && o.read) pil = compare(o, pil_->decode(file), palette_);
            Row row{sub + "/" + name, "", o.read ? describe(im) : "-",
                    o.read && pil_ != nullptr ? describe(pil) : "-", note};
            if (o.read) {
                row.outcome = "read " + std::to_string(o.image.width) + " x " +
                              std::to_string(o.image.height);
                EXPECT_EQ(o.image.px.size(), static_cast<std::size_t>(o.image.width) *
                                                 static_cast<std::size_t>(o.image.height));
            } else {
                row.outcome = "refused: " + o.reason;
                // The picture as it was.
                const pack::IndexedImage before = before_reading();
                EXPECT_EQ(o.image.width, before.width);
                EXPECT_EQ(o.image.height, before.height);
                EXPECT_EQ(o.image.px, before.px);
            }
            report().push_back(row);
            switch (want) {
                case Expect::kReadLikeDecoder:
                    EXPECT_TRUE(o.read) << o.reason;
                    EXPECT_TRUE(im.decoded) << im.error;
                    EXPECT_TRUE(im.same_size);
                    EXPECT_EQ(im.differing, 0) << "pixels differing from " << im_->name;
                    break;
                case Expect::kReadLikePillow:
                    EXPECT_TRUE(o.read) << o.reason;
                    if (pil_ != nullptr) {
                        EXPECT_TRUE(pil.decoded && pil.same_size) << pil.error;
                        EXPECT_EQ(pil.differing, 0) << "pixels differing from " << pil_->name;
                    }
                    break;
                case Expect::kReadSkippedTransparent:
                    EXPECT_TRUE(o.read) << o.reason;
                    EXPECT_TRUE(im.decoded && im.same_size) << im.error;
                    EXPECT_EQ(im.differing, im.ours_transparent) << "pixels differing from "
                                                                 << im_->name << " not skipped";
                    break;
                case Expect::kRead: EXPECT_TRUE(o.read) << o.reason; break;
                case Expect::kRefused: EXPECT_FALSE(o.read); break;
                case Expect::kEither: break;
            }
        }
    }

    shape::Palette palette_ = shape::default_palette();
    shape::ColourMatcher matcher_{palette_};
    static Decoder* im_;
    static Decoder* pil_;
};

Decoder* BmpSuite::im_ = nullptr;
Decoder* BmpSuite::pil_ = nullptr;

TEST_F(BmpSuite, GoodFilesMatchTheDecoder) {
    // Nothing is listed, so the fallback holds for the whole set.
    run_set("g", {}, Expect::kReadLikeDecoder);
}

TEST_F(BmpSuite, QuestionableFilesReadWhereTheirMeaningIsClear) {
    // Shared note for files expected as kRead. Where channels are widened differently, a colour
    // can land on another palette index, so equality with a decoder is not demanded.
    const std::string widened =
        "channels of other widths than 8 bits: we repeat the bits of a narrower value "
        "(4-bit 15 is 255) and keep the top 8 bits of a wider one; ImageMagick shifts "
        "narrower values (4-bit 15 is 240, 1-bit 1 is 128); Pillow does not take these masks";
    // The first member of each pair decides what is checked; the text beside it goes only into the
    // report.
    const Expectations expect = {
        {"pal1huffmsb.bmp", {Expect::kRefused, "OS/2 Huffman 1D compression"}},
        {"pal1p1.bmp", {Expect::kReadLikeDecoder, "a table of 1 colour: index 1 is past it and shows black"}},
        {"pal2.bmp", {Expect::kRefused, "2 bits a pixel"}},
        {"pal2color.bmp", {Expect::kRefused, "2 bits a pixel"}},
        {"pal4rlecut.bmp", {Expect::kRead, "early ends of line and of the data: pixels never written are transparent; ImageMagick refuses the file"}},
        {"pal4rletrns.bmp", {Expect::kReadSkippedTransparent, "pixels skipped by moves and early ends of line are transparent; ImageMagick shows colour 0 there"}},
        {"pal8offs.bmp", {Expect::kReadLikeDecoder, "pixel data offset past the table"}},
        {"pal8os2-hs.bmp", {Expect::kReadLikePillow, "OS/2 1.x; the file header's size and hot spot fields are not looked at; ImageMagick refuses the size field"}},
        {"pal8os2-sz.bmp", {Expect::kReadLikePillow, "OS/2 1.x; the file header's size field is not looked at; ImageMagick refuses it"}},
        {"pal8os2sp.bmp", {Expect::kReadLikeDecoder, "OS/2 1.x with a table of 252 entries, found from the pixel data offset"}},
        {"pal8os2v2-16.bmp", {Expect::kReadLikeDecoder, "OS/2 2.x header of 16 bytes"}},
        {"pal8os2v2-40sz.bmp", {Expect::kReadLikePillow, "the size field is not looked at; ImageMagick refuses it"}},
        {"pal8os2v2-sz.bmp", {Expect::kReadLikePillow, "OS/2 2.x header of 64 bytes; the size field is not looked at; ImageMagick refuses it"}},
        {"pal8os2v2.bmp", {Expect::kReadLikePillow, "OS/2 2.x header of 64 bytes, 4-byte table entries; ImageMagick takes them for 3-byte ones"}},
        {"pal8oversizepal.bmp", {Expect::kRead, "a table of 300 entries: the first 256 are used; neither decoder reads the file"}},
        {"pal8rlecut.bmp", {Expect::kRead, "early ends of line and of the data: pixels never written are transparent; ImageMagick refuses the file"}},
        {"pal8rletrns.bmp", {Expect::kReadSkippedTransparent, "pixels skipped by moves are transparent; ImageMagick shows colour 0 there"}},
        {"rgb16-231.bmp", {Expect::kRead, widened}},
        {"rgb16-3103.bmp", {Expect::kRead, widened}},
        {"rgb16faketrns.bmp", {Expect::kReadLikeDecoder, "the unused top bit of 5-5-5 pixels is not alpha"}},
        {"rgb24jpeg.bmp", {Expect::kRefused, "an embedded JPEG image"}},
        {"rgb24largepal.bmp", {Expect::kReadLikeDecoder, "the colour table of a 24-bit bitmap is not used"}},
        {"rgb24lprof.bmp", {Expect::kReadLikeDecoder, "the colour profile is not applied"}},
        {"rgb24png.bmp", {Expect::kRefused, "an embedded PNG image"}},
        {"rgb24prof.bmp", {Expect::kReadLikeDecoder, "the colour profile is not applied"}},
        {"rgb24prof2.bmp", {Expect::kReadLikeDecoder, "the colour profile is not applied"}},
        {"rgb24rle24.bmp", {Expect::kRefused, "OS/2 RLE24 compression"}},
        {"rgb32-111110.bmp", {Expect::kRead, widened}},
        {"rgb32-7187.bmp", {Expect::kRead, widened}},
        {"rgb32-xbgr.bmp", {Expect::kReadLikeDecoder, ""}},
        {"rgb32fakealpha.bmp", {Expect::kReadLikePillow, "the unused fourth byte of plain 32-bit pixels is not alpha; ImageMagick takes it for alpha"}},
        {"rgb32h52.bmp", {Expect::kReadLikeDecoder, "masks in a 52-byte header"}},
        {"rgba16-1924.bmp", {Expect::kRead, widened}},
        {"rgba16-4444.bmp", {Expect::kRead, widened}},
        {"rgba16-5551.bmp", {Expect::kReadLikeDecoder, "alpha mask"}},
        {"rgba32-1.bmp", {Expect::kReadLikeDecoder, "alpha mask"}},
        {"rgba32-1010102.bmp", {Expect::kRead, widened}},
        {"rgba32-2.bmp", {Expect::kReadLikeDecoder, "alpha mask"}},
        {"rgba32-61754.bmp", {Expect::kRead, widened}},
        {"rgba32-81284.bmp", {Expect::kRead, widened}},
        {"rgba32abf.bmp", {Expect::kRead, "four masks after a 40-byte header (compression 6); neither decoder reads it"}},
        {"rgba32h56.bmp", {Expect::kReadLikeDecoder, "masks in a 56-byte header"}},
        {"rgba64.bmp", {Expect::kRefused, "64 bits a pixel"}},
    };
    // Files that are not listed may be read or refused, so a file added to the suite does not fail
    // the test by its outcome.
    run_set("q", expect, Expect::kEither);
}

TEST_F(BmpSuite, BadFilesAreRefusedOrReadSafely) {
    const std::string rle = "runs past the row end are cut there; pixels never written are transparent";
    // kRefused does not check the reason for a refusal. The printed reason goes into the report's
    // outcome column, so the note may stay empty.
    const Expectations bad = {
        {"badbitcount.bmp", {Expect::kRefused, ""}},
        {"badbitssize.bmp", {Expect::kReadLikeDecoder, "the image size field of an uncompressed bitmap is not used"}},
        {"baddens1.bmp", {Expect::kReadLikeDecoder, "the resolution fields are not used"}},
        {"baddens2.bmp", {Expect::kReadLikeDecoder, "the resolution fields are not used"}},
        {"badfilesize.bmp", {Expect::kReadLikePillow, "the file size field is not used"}},
        {"badheadersize.bmp", {Expect::kRefused, ""}},
        {"badpalettesize.bmp", {Expect::kRead, "a colour count beyond 256: the table is read up to the pixel data"}},
        {"badplanes.bmp", {Expect::kReadLikePillow, "the planes field is not used"}},
        {"badrle.bmp", {Expect::kRead, rle}},
        {"badrle4.bmp", {Expect::kRead, rle}},
        {"badrle4bis.bmp", {Expect::kRead, rle + "; moves past the row end"}},
        {"badrle4ter.bmp", {Expect::kRead, rle + "; moves past the top stop the picture"}},
        {"badrlebis.bmp", {Expect::kRead, rle + "; moves past the row end"}},
        {"badrleter.bmp", {Expect::kRead, rle + "; moves past the top stop the picture"}},
        {"badwidth.bmp", {Expect::kRefused, ""}},
        {"pal8badindex.bmp", {Expect::kRead, "indices past the table of 101 colours show black"}},
        {"reallybig.bmp", {Expect::kRefused, ""}},
        {"rgb16-880.bmp", {Expect::kReadLikeDecoder, "a blue mask of 0: blue is 0"}},
        {"rletopdown.bmp", {Expect::kRefused, ""}},
        {"shortfile.bmp", {Expect::kRefused, ""}},
    };
    run_set("b", bad, Expect::kEither);
    // Runs even if the call before it stopped at its ASSERT, so both directories get their rows in
    // the report.
    run_set("x", {{"ba-bm.bmp", {Expect::kRefused, "an OS/2 bitmap array"}}}, Expect::kEither);
}

}  // namespace
