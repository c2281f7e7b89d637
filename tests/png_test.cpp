// The PNG module. The decoder is checked against hand-built files of every colour
// type, bit depth and interlace (their pixels worked out here from the samples put
// in), against files that Pillow and ImageMagick write (each tool's own reading of
// them being the reference), and against oversized, cut and damaged files. The
// encoders' files are decoded back and opened with Pillow and ImageMagick. Tests
// that need a tool are skipped when it is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "shapetools/png.h"
#include "support/png_forms.h"
#include "support/png_reference.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using shape::PngImage;
using shape::Rgb;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;

// Reads four bytes, most significant first, as PNG stores its lengths and sizes: 00 00 04 B0 gives
// 1200. Each byte is widened to 32 unsigned bits before the shift, since a plain byte promotes to
// int and a top byte of 128 or more would reach the sign bit. The caller must make sure that four
// bytes can be read at p.
std::uint32_t get_u32be(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Where one chunk lies in the file. It takes 12 + size bytes: a 4-byte length, a 4-byte type, the
// data from at + 8 and a 4-byte checksum from at + 8 + size. The damage tests work out from these
// offsets which byte to change or where to cut.
struct Chunk {
    std::string type;
    std::size_t at;  // offset of its length field
    std::size_t size;
};

// The chunks of a PNG file, in order.
std::vector<Chunk> chunks_of(const Bytes& png) {
    std::vector<Chunk> chunks;
    // The walk starts past the 8-byte signature and goes on only while a whole empty chunk, 12
    // bytes, still fits. That condition also keeps the subtraction on the next lines from wrapping
    // below zero.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t n = get_u32be(&png[at]);
        // A chunk whose data would run past the end of the file ends the walk, so a cut file gives
        // only its complete chunks. The length is compared with what is left rather than added to
        // at, so a huge length cannot overflow.
        if (n > png.size() - at - 12) break;
        chunks.push_back({std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                      png.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                          at, n});
        // An IHDR has 13 bytes of data, so from offset 8 the next chunk is at 8 + 12 + 13 = 33.
        at += 12 + n;
    }
    return chunks;
}

// The chunk types in order, a run of IDAT chunks given once.
std::string chunk_types(const Bytes& png) {
    std::string types, last;
    for (const Chunk& c : chunks_of(png)) {
        // Only neighbouring IDAT chunks are merged. If another chunk stood between two of them,
        // IDAT would be listed twice and a comparison with the expected order would fail.
        if (c.type == "IDAT" && last == "IDAT") continue;
        types += (types.empty() ? "" : " ") + c.type;
        last = c.type;
    }
    return types;
}

// The 8-bit RGBA that a decoded image stands for: its pixels, or for an indexed
// image each index's palette colour (black past the palette) and tRNS alpha.
Bytes rgba_of(const PngImage& im) {
    if (!im.indexed) return im.pixels;
    Bytes out;
    for (const std::uint8_t i : im.pixels) {
        // The palette has to be guarded by palette_entries, but index_alpha can be read for any
        // byte, as it has 256 entries. An index past the palette therefore still takes its alpha
        // from there.
        const Rgb c = i < im.palette_entries ? im.palette[i] : Rgb{};
        out.insert(out.end(), {c.R, c.G, c.B, im.index_alpha[i]});
    }
    return out;
}

// Empty when got equals want, else where they first differ.
std::string difference(const Bytes& got, const Bytes& want, int width, int channels) {
    // Sizes are compared first because the loop indexes both buffers by the length of got. The
    // callers expect an empty string, so that a failing test prints the place and the values
    // instead of two whole buffers.
    if (got.size() != want.size())
        return std::to_string(got.size()) + " bytes, not " + std::to_string(want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i]) continue;
        // Width and channels serve only to turn the byte offset into a position. With 13 pixels a
        // row and 4 channels, byte 62 is in pixel 15, which is reported as pixel (2, 1) byte 2.
        const std::size_t px = i / static_cast<std::size_t>(channels);
        std::ostringstream s;
        // The samples are streamed as int, because a std::uint8_t would be printed as a character.
        s << "pixel (" << px % static_cast<std::size_t>(width) << ", " << px / static_cast<std::size_t>(width)
          << ") byte " << i % static_cast<std::size_t>(channels) << ": " << int{got[i]} << ", not "
          << int{want[i]};
        return s.str();
    }
    return "";
}

// Builds a file that has a signature, a header and an end chunk but no image data, so sizes far
// too large to encode can be put to the decoder. Width and height are unsigned 32-bit so that
// values beyond the int range can be written too.
Bytes header_only(std::uint32_t width, std::uint32_t height) {
    Bytes ihdr;
    png_forms::put_u32be(ihdr, width);
    png_forms::put_u32be(ihdr, height);
    // Depth 8 and colour type 2 (RGB), then compression, filter and interlace methods, all 0. The
    // form itself is valid, so the size is the only thing in the header to refuse.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Bytes png = {137, 80, 78, 71, 13, 10, 26, 10};
    for (const Bytes& c : {png_forms::chunk("IHDR", ihdr), png_forms::chunk("IEND", {})})
        png.insert(png.end(), c.begin(), c.end());
    return png;
}

// ---------------------------------------------------------------------------
// Hand-built files.

enum Extras { kNone = 0, kColourChunks = 1, kIccp = 2, kSplitIdat = 4 };

// One hand-built image, written in the table as an aggregate, so the order of the fields matters
// and the last three can be left out. colour_type uses PNG's numbers: 0 grey, 2 RGB, 3 indexed, 4
// grey with alpha, 6 RGBA.
struct HandCase {
    const char* name;
    int width, height, colour_type, depth;
    bool interlaced;
    int palette = 0;  // PLTE entries (indexed)
    int trns = 0;     // indexed: tRNS entries; grey and RGB: 1 for a colour key
    // An int rather than an Extras, so that flags can be combined with |; build() tests each bit
    // on its own.
    int extras = kNone;
};

// Gives a sample that depends only on its position, channel and depth, so a failing case gives the
// same pixels on each run. The arithmetic is unsigned, where overflow wraps by definition.
std::uint16_t noise(int x, int y, int c, int depth) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 2654435761u ^
                      static_cast<std::uint32_t>(y) * 2246822519u ^
                      static_cast<std::uint32_t>(c + 1) * 3266489917u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    // Keeps as many low bits as the depth holds: at 2 bits the mask is 3 and the samples run from
    // 0 to 3.
    return static_cast<std::uint16_t>(depth == 16 ? h & 0xFFFF : h & ((1u << depth) - 1));
}

// The colour key of a grey (one value) or RGB (three) image of this depth.
std::vector<std::uint16_t> key_of(int channels, int depth) {
    // The value 1 is used below 8 bits because it fits even a 1-bit sample. expected_rgba() also
    // calls this for forms without a key, and then ignores the result.
    if (channels == 1) return {static_cast<std::uint16_t>(depth == 16 ? 0x12FF : depth == 8 ? 0x5A : 1)};
    if (depth == 16) return {0x12FF, 0x3400, 0xABCD};
    return {0x12, 0x34, 0xAB};
}
// A colour next to the key: at 16 bits with the same top byte, so that a key
// compared on top bytes alone would catch it too.
std::vector<std::uint16_t> near_key(std::vector<std::uint16_t> key, int depth) {
    // Only the last sample changes, so an RGB key has to be compared in all three channels to tell
    // the two apart. At 16 bits grey 0x12FF becomes 0x1280, at 8 bits 0x5A becomes 0x5B, and at 1
    // bit 1 becomes 0.
    key.back() = static_cast<std::uint16_t>(key.back() ^ (depth == 16 ? 0x7F : 1));
    return key;
}

// Each of the 256 entries is a different colour, since green alone takes a different value for
// each i, so a shifted or swapped entry shows. Red and blue wrap at 256: entry 100 is (44, 155,
// 188).
Rgb palette_colour(int i) {
    return Rgb{static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(255 - i),
               static_cast<std::uint8_t>(i * 7)};
}
// As 91 is odd, the products modulo 256 differ for all 256 entries, and an alpha given to the
// wrong entry is noticed. Entry 3 gives 273, stored as 17.
std::uint8_t palette_alpha(int i) {
    return static_cast<std::uint8_t>(i * 91);
}

// A finished file with the samples that went into it. The samples stay unpacked, one value each
// whatever the depth, with the channels of a pixel side by side and the rows from top to bottom
// even when the file is interlaced. The expected pixels are worked out from them and not from the
// file.
struct Built {
    Bytes png;
    std::vector<std::uint16_t> samples;
};

// Makes the samples first, then gathers the form and its extra chunks, and encodes both at the
// end. The test can thus compare the decoder's result with values that never went through
// compression or interlacing.
Built build(const HandCase& c) {
    const int ch = png_forms::channels(c.colour_type);
    // For an indexed image trns counts tRNS entries, so it asks for a colour key only in grey and
    // RGB images.
    const bool keyed = c.trns > 0 && (c.colour_type == 0 || c.colour_type == 2);
    Built b;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            std::vector<std::uint16_t> px;
            for (int k = 0; k < ch; ++k) px.push_back(noise(x, y, k, c.depth));
            // Noise would seldom hit the key, so keyed images get it on a fixed pattern with the
            // neighbouring colour beside it. In row 0 the key is at x = 0, 5 and 10 and its
            // neighbour at 1, 6 and 11; the pattern shifts from row to row.
            if (keyed && (x + 2 * y) % 5 == 0) px = key_of(ch, c.depth);
            if (keyed && (x + 2 * y) % 5 == 1) px = near_key(key_of(ch, c.depth), c.depth);
            b.samples.insert(b.samples.end(), px.begin(), px.end());
        }
    }
    png_forms::Form f;
    f.width = c.width;
    f.height = c.height;
    f.colour_type = c.colour_type;
    f.depth = c.depth;
    f.interlaced = c.interlaced;
    if (c.extras & kSplitIdat) f.idat_size = 7;
    auto be = [](std::initializer_list<std::uint32_t> values) {
        Bytes out;
        for (std::uint32_t v : values) png_forms::put_u32be(out, v);
        return out;
    };
    // PNG wants the colour chunks and iCCP before PLTE, and tRNS after it, so the chunks are added
    // to the form in that order.
    if (c.extras & kColourChunks) {
        // Gamma 1.0: applied against a display gamma, it would change every sample.
        f.chunks.push_back({"gAMA", be({100000})});
        f.chunks.push_back({"cHRM", be({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000})});
        f.chunks.push_back({"sRGB", {0}});
    }
    if (c.extras & kIccp) {
        // An iCCP chunk is a name ended by a zero byte, a compression method (0 for zlib) and the
        // compressed profile. The profile here is 300 equal bytes, not a valid ICC profile, and
        // the image is still expected to decode with its samples unchanged.
        Bytes iccp = {'p', 'r', 'o', 'b', 'e', 0, 0};
        const Bytes profile = png_forms::zlib_stored(Bytes(300, 0x42));
        iccp.insert(iccp.end(), profile.begin(), profile.end());
        f.chunks.push_back({"iCCP", iccp});
    }
    // The indices come from noise() without regard to the palette size, so a palette with fewer
    // entries than the depth allows leaves some of them past its end. With 3 entries at 2 bits,
    // index 3 is such a one.
    if (c.colour_type == 3) {
        Bytes plte, trns;
        for (int i = 0; i < c.palette; ++i) {
            const Rgb rgb = palette_colour(i);
            plte.insert(plte.end(), {rgb.R, rgb.G, rgb.B});
        }
        for (int i = 0; i < c.trns; ++i) trns.push_back(palette_alpha(i));
        f.chunks.push_back({"PLTE", plte});
        // A case without tRNS entries gets no chunk at all rather than an empty one.
        if (!trns.empty()) f.chunks.push_back({"tRNS", trns});
    } else if (keyed) {
        // In a colour key each sample takes two bytes, high byte first, at any depth: the 8-bit
        // key 0x5A is written as 00 5A.
        Bytes trns;
        for (std::uint16_t v : key_of(ch, c.depth))
            trns.insert(trns.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
        f.chunks.push_back({"tRNS", trns});
    }
    b.png = png_forms::encode(f, b.samples);
    return b;
}

// The 8-bit RGBA of a non-indexed hand-built image: samples of 1, 2 and 4 bits
// scaled to 0..255, 16 bits cut to their top byte, alpha from the alpha channel or 0
// for exactly the key.
Bytes expected_rgba(const HandCase& c, const std::vector<std::uint16_t>& samples) {
    const int ch = png_forms::channels(c.colour_type);
    // Enough without a look at the colour type, as the test calls this only for non-indexed images
    // and the cases with an alpha channel leave trns at 0.
    const bool keyed = c.trns > 0;
    const std::vector<std::uint16_t> key = key_of(ch, c.depth);
    auto to8 = [&c](std::uint16_t v) {
        // Below 16 bits the division leaves no remainder, because 1, 3, 15 and 255 all divide 255:
        // 2 at 2 bits gives 170, 9 at 4 bits gives 153, and 8-bit samples stay as they are. A
        // 16-bit sample is cut, not rounded, so 0x12FF gives 0x12.
        return static_cast<std::uint8_t>(c.depth == 16 ? v >> 8 : v * 255 / ((1 << c.depth) - 1));
    };
    Bytes out;
    for (std::size_t at = 0; at < samples.size(); at += static_cast<std::size_t>(ch)) {
        const std::uint16_t* s = &samples[at];
        const bool grey = c.colour_type == 0 || c.colour_type == 4;
        // A grey image has one colour sample, which is repeated for red, green and blue.
        out.insert(out.end(), {to8(s[0]), to8(s[grey ? 0 : 1]), to8(s[grey ? 0 : 2])});
        // The alpha channel is the last sample of the pixel. The key is compared with the samples
        // at full depth, before they are cut to 8 bits: 0x12FF and 0x1280 both come out as grey
        // 0x12, but only the first gets alpha 0.
        if (c.colour_type == 4 || c.colour_type == 6)
            out.push_back(to8(s[ch - 1]));
        else
            out.push_back(keyed && std::equal(key.begin(), key.end(), s) ? 0 : 255);
    }
    return out;
}

// Neither 13 nor 11 is a multiple of 8, so rows of small samples end inside a byte (13 one-bit
// samples fill one byte and 5 bits of the next) and interlace passes are cut off at the edges. The
// image 2 pixels wide leaves the passes that start at column 4 and column 2 empty. The 800 x 600
// cases have the largest size the decoder takes.
const HandCase kHandCases[] = {
    {"grey-1", 13, 11, 0, 1, false},
    {"grey-1-interlaced-key", 13, 11, 0, 1, true, 0, 1},
    {"grey-2-key", 13, 11, 0, 2, false, 0, 1},
    {"grey-2-interlaced", 13, 11, 0, 2, true},
    {"grey-4-interlaced-key", 13, 11, 0, 4, true, 0, 1},
    {"grey-8-key", 13, 11, 0, 8, false, 0, 1},
    {"grey-16-key", 13, 11, 0, 16, false, 0, 1},
    {"grey-16-interlaced-key", 13, 11, 0, 16, true, 0, 1},
    {"rgb-8-key-colour-chunks", 13, 11, 2, 8, false, 0, 1, kColourChunks},
    {"rgb-8-interlaced-split-data", 13, 11, 2, 8, true, 0, 0, kSplitIdat},
    {"rgb-16-key", 13, 11, 2, 16, false, 0, 1},
    {"rgb-16-interlaced-key-iccp", 13, 11, 2, 16, true, 0, 1, kIccp},
    {"indexed-1", 13, 11, 3, 1, false, 2, 1},
    {"indexed-2-interlaced-index-past-palette", 13, 11, 3, 2, true, 3, 2},
    {"indexed-4-interlaced", 13, 11, 3, 4, true, 16, 16},
    {"indexed-4-short-palette", 13, 11, 3, 4, false, 9, 0, kColourChunks},
    {"indexed-8", 13, 11, 3, 8, false, 256, 256},
    {"indexed-8-interlaced-indices-past-palette", 13, 11, 3, 8, true, 200, 5, kSplitIdat},
    {"indexed-1-interlaced-narrow", 2, 9, 3, 1, true, 2, 0},
    {"grey-alpha-8", 13, 11, 4, 8, false},
    {"grey-alpha-16-interlaced", 13, 11, 4, 16, true},
    {"rgba-8-interlaced-colour-chunks", 13, 11, 6, 8, true, 0, 0, kColourChunks},
    {"rgba-16", 13, 11, 6, 16, false},
    {"rgba-8-one-pixel-interlaced", 1, 1, 6, 8, true},  // six of the seven passes empty
    {"rgba-16-largest", 800, 600, 6, 16, false},
    {"indexed-8-largest-interlaced", 800, 600, 3, 8, true, 256, 1},
};

TEST(PngDecode, HandBuiltFilesOfEveryForm) {
    for (const HandCase& c : kHandCases) {
        SCOPED_TRACE(c.name);
        const Built b = build(c);
        PngImage im;
        // Comparing the message with an empty string, and not just testing for success, makes a
        // failure print the decoder's reason. The assertion ends the whole test, so the cases
        // after it are not run.
        ASSERT_EQ(shape::decode_png(b.png, im).detail, "");
        EXPECT_EQ(im.width, c.width);
        EXPECT_EQ(im.height, c.height);
        EXPECT_EQ(im.indexed, c.colour_type == 3);
        if (c.colour_type == 3) {
            EXPECT_EQ(im.palette_entries, c.palette);
            // All 256 entries are checked, not only those in the file: past the palette the colour
            // has to be the default one, and past the tRNS the alpha has to be 255. rgba_of()
            // relies on both.
            for (int i = 0; i < 256; ++i) {
                EXPECT_EQ(im.palette[i], i < c.palette ? palette_colour(i) : Rgb{}) << "entry " << i;
                EXPECT_EQ(im.index_alpha[i], i < c.trns ? palette_alpha(i) : 255) << "entry " << i;
            }
            // Narrowing to bytes loses nothing, as an indexed image has at most 8 bits a sample.
            const Bytes indices(b.samples.begin(), b.samples.end());
            EXPECT_EQ(difference(im.pixels, indices, c.width, 1), "");
        } else {
            EXPECT_EQ(im.palette_entries, 0);
            EXPECT_EQ(difference(im.pixels, expected_rgba(c, b.samples), c.width, 4), "");
        }
    }
}

// ---------------------------------------------------------------------------
// Files other programs write.

using testing_support::imagemagick;

using Reference = testing_support::PngReference;

// Decodes the file and compares with the reference; form is what the header must
// say, so that a case tests the form it is meant for.
void expect_decodes_like(const Bytes& png, const Reference& ref, const std::string& form) {
    // This is only an EXPECT, so the pixels are still compared when the writer chose another form.
    // The ASSERTs below leave just this helper, and the caller's loop goes on with its next case.
    EXPECT_EQ(testing_support::png_form(png), form) << "the writer chose another form than this case is for";
    PngImage im;
    ASSERT_EQ(shape::decode_png(png, im).detail, "");
    ASSERT_EQ(im.width, ref.width);
    ASSERT_EQ(im.height, ref.height);
    // Byte 25 is the colour type: 8 bytes of signature, 8 of chunk length and type, 8 of width and
    // height and 1 of depth come before it. It can be read here because the file has already been
    // decoded.
    EXPECT_EQ(im.indexed, png[25] == 3);
    // Indices are compared only when the reference has them; the ImageMagick test fills in just
    // the RGBA. The comparison after this one covers each form, because rgba_of() brings indexed
    // images to RGBA as well.
    if (!ref.indices.empty()) {
        EXPECT_EQ(difference(im.pixels, ref.indices, im.width, 1), "");
    }
    EXPECT_EQ(difference(rgba_of(im), ref.rgba, im.width, 4), "");
}

struct PillowCase {
    const char* name;
    const char* make;  // a Python statement that writes the file OUT
    // Bit depth, PNG colour type and interlace flag: "8/3/0" is an 8-bit palette image that is not
    // interlaced.
    const char* form;
};

// Python that runs once, before the statements of the cases. img() fills an image of the given
// mode from f(x, y), row by row, and pal() does the same for a palette image of n colours. The
// number of colours decides the depth the cases expect: 2 colours 1 bit, 3 colours 2 bits, 12
// colours 4 bits and 200 colours 8 bits.
const char* const kPillowPrelude = R"(
from PIL import Image
W, H = 13, 11
def img(mode, f):
    im = Image.new(mode, (W, H))
    im.putdata([f(x, y) for y in range(H) for x in range(W)])
    return im
def pal(n, f):
    im = img('P', f)
    im.putpalette([c for i in range(n) for c in ((i * 41) % 256, (i * 97) % 256, 255 - i)])
    return im
)";

// The keyed cases put near misses beside the key: (20, 40, 61) next to (20, 40, 60), and 0x1280
// and 0x1300 next to 0x12ff. In the last palette case index 255 appears only where it is placed on
// purpose, as the other formula is taken modulo 255. The case with five alphas has 12 colours, so
// its remaining entries have to come out opaque.
const PillowCase kPillowCases[] = {
    {"mode-1", "img('1', lambda x, y: 255 * ((x * y + x) % 3 == 0)).save(OUT)", "1/0/0"},
    {"mode-L", "img('L', lambda x, y: (x * 19 + y * 23) % 256).save(OUT)", "8/0/0"},
    {"mode-L-key", "img('L', lambda x, y: (x + y) % 7 * 30).save(OUT, transparency=60)", "8/0/0"},
    {"mode-LA", "img('LA', lambda x, y: (x * 19 % 256, (y * 40 + x) % 256)).save(OUT)", "8/4/0"},
    {"mode-P-1-bit", "pal(2, lambda x, y: (x ^ y) & 1).save(OUT)", "1/3/0"},
    {"mode-P-2-bit-key-index", "pal(3, lambda x, y: (x + y) % 3).save(OUT, transparency=1)", "2/3/0"},
    {"mode-P-4-bit-alphas",
     "pal(12, lambda x, y: (x * 5 + y) % 12).save(OUT, transparency=bytes([0, 128, 255, 7, 64]))", "4/3/0"},
    {"mode-P-8-bit", "pal(200, lambda x, y: (x * 17 + y * 29) % 200).save(OUT)", "8/3/0"},
    {"mode-P-8-bit-key-255",
     "pal(256, lambda x, y: 255 if (x + y) % 4 == 0 else (x * 17 + y * 29) % 255).save(OUT, "
     "transparency=255)",
     "8/3/0"},
    {"mode-RGB", "img('RGB', lambda x, y: (x * 19 % 256, y * 23 % 256, x * y % 256)).save(OUT)", "8/2/0"},
    {"mode-RGB-key",
     "img('RGB', lambda x, y: [(20, 40, 60), (20, 40, 61), (x * 19 % 256, y, 7)][(x + y) % 3]).save(OUT, "
     "transparency=(20, 40, 60))",
     "8/2/0"},
    {"mode-RGBA", "img('RGBA', lambda x, y: (x * 19 % 256, y * 23 % 256, 99, x * y * 7 % 256)).save(OUT)",
     "8/6/0"},
    {"mode-I-16-bit", "img('I', lambda x, y: (x * 4099 + y * 3341) % 65536).save(OUT)", "16/0/0"},
    {"mode-I-16-bit-key",
     "img('I', lambda x, y: [0x12ff, 0x1280, 0x1300, (x * y * 611) % 65536][(x + y) % 4]).save(OUT, "
     "transparency=0x12ff)",
     "16/0/0"},
};

TEST(PngDecode, FilesPillowWrites) {
    const std::string& python = testing_support::pillow_python();
    if (python.empty()) GTEST_SKIP() << "python3 with Pillow is not installed";
    TempDir dir;
    // All files are written by one Python run, which saves starting the interpreter for each case.
    // An error in any statement therefore stops the script, and the test ends at the status check
    // with Python's message.
    std::string script = kPillowPrelude;
    std::vector<std::string> files;
    for (const PillowCase& c : kPillowCases) {
        files.push_back(std::string(c.name) + ".png");
        script += "OUT = '" + files.back() + "'\n" + c.make + "\n";
    }
    RunResult r = run_program(python, {"-c", script}, dir.path(), "", 60000);
    ASSERT_EQ(r.status, 0) << r.err;
    // The second run reads the files just written and leaves Pillow's reading of each beside it,
    // under the same name with ".ref" added. It has to follow the first run and use the same
    // directory.
    std::vector<std::string> args = {"-c", testing_support::kPillowReference};
    args.insert(args.end(), files.begin(), files.end());
    r = run_program(python, args, dir.path(), "", 60000);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const PillowCase& c : kPillowCases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".png";
        expect_decodes_like(read_file(dir / file), testing_support::read_png_reference(dir / (file + ".ref")), c.form);
    }
}

// One run of convert: the arguments are the source, then the options, then the output as
// format:file.
struct MagickCase {
    const char* name;
    const char* source;  // src.pam (16-bit RGBA) or src.pgm (16-bit grey)
    std::vector<std::string> options;
    const char* format;  // output format prefix: PNG, PNG24, ...
    const char* form;
};

// PNG24 and PNG48 have no alpha channel although src.pam does, so transparency can survive in them
// only as a colour key. Where a low depth is wanted, the number of levels or colours is reduced as
// well as the PNG depth being set.
const MagickCase kMagickCases[] = {
    {"grey-8", "src.pgm", {"-define", "png:color-type=0", "-define", "png:bit-depth=8"}, "PNG", "8/0/0"},
    {"grey-4",
     "src.pgm",
     {"-depth", "4", "-define", "png:color-type=0", "-define", "png:bit-depth=4"},
     "PNG",
     "4/0/0"},
    {"grey-2-interlaced",
     "src.pgm",
     {"-depth", "2", "-define", "png:color-type=0", "-define", "png:bit-depth=2", "-interlace", "PNG"},
     "PNG",
     "2/0/1"},
    {"grey-1-interlaced",
     "src.pgm",
     {"-depth", "1", "-define", "png:color-type=0", "-define", "png:bit-depth=1", "-interlace", "PNG"},
     "PNG",
     "1/0/1"},
    {"grey-16", "src.pgm", {"-define", "png:color-type=0", "-define", "png:bit-depth=16"}, "PNG", "16/0/0"},
    {"grey-16-interlaced",
     "src.pgm",
     {"-define", "png:color-type=0", "-define", "png:bit-depth=16", "-interlace", "PNG"},
     "PNG",
     "16/0/1"},
    {"grey-alpha-8",
     "src.pam",
     {"-colorspace", "gray", "-define", "png:color-type=4", "-define", "png:bit-depth=8"},
     "PNG",
     "8/4/0"},
    {"grey-alpha-16-interlaced",
     "src.pam",
     {"-colorspace", "gray", "-define", "png:color-type=4", "-define", "png:bit-depth=16", "-interlace",
      "PNG"},
     "PNG",
     "16/4/1"},
    {"png24-key", "src.pam", {}, "PNG24", "8/2/0"},
    {"png32", "src.pam", {}, "PNG32", "8/6/0"},
    {"png32-interlaced", "src.pam", {"-interlace", "PNG"}, "PNG32", "8/6/1"},
    {"png48-key", "src.pam", {}, "PNG48", "16/2/0"},
    {"png64", "src.pam", {}, "PNG64", "16/6/0"},
    {"png64-interlaced", "src.pam", {"-interlace", "PNG"}, "PNG64", "16/6/1"},
    {"png8", "src.pam", {}, "PNG8", "8/3/0"},
    {"png8-interlaced", "src.pam", {"-interlace", "PNG"}, "PNG8", "8/3/1"},
    {"palette-2-interlaced",
     "src.pam",
     {"-colors", "4", "-define", "png:bit-depth=2", "-interlace", "PNG"},
     "PNG8",
     "2/3/1"},
    {"palette-4",
     "src.pam",
     {"-colors", "12", "-define", "png:color-type=3", "-define", "png:bit-depth=4"},
     "PNG",
     "4/3/0"},
};

// 16-bit sources with low bytes that rounding would carry into the top byte, and
// in the RGBA one transparent, half-transparent and opaque pixels.
void write_magick_sources(const TempDir& dir, int w, int h) {
    std::string pam = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                      "\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    std::string pgm = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n65535\n";
    // Writes the high byte first, the order that PAM and PGM use when the maximum value is above
    // 255.
    auto put16 = [](std::string& s, int v) {
        s += static_cast<char>(v >> 8 & 0xFF);
        s += static_cast<char>(v & 0xFF);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            put16(pam, (x * 4099 + y * 611) % 65536);
            put16(pam, (x * y * 1031 + 0x80) % 65536);
            put16(pam, ((x + y) * 7919) % 65536);
            // On each diagonal of four pixels one is transparent, one is about half transparent
            // and two are opaque. The x added to 0x8000 alters only the low byte at this width, so
            // the alpha comes out as 0x80.
            put16(pam, (x + y) % 4 == 0 ? 0 : (x + y) % 4 == 1 ? 0x8000 + x : 65535);
            // The first grey sample is 0x00C0. Its top byte is 0, while scaling to 8 bits with
            // rounding would give 1, so a decoder that rounds is told apart from one that cuts.
            put16(pgm, (x * 4099 + y * 3341 + 0xC0) % 65536);
        }
    }
    write_file(dir / "src.pam", pam);
    write_file(dir / "src.pgm", pgm);
}

TEST(PngDecode, FilesImageMagickWrites) {
    const std::string convert = imagemagick("convert");
    if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    TempDir dir;
    write_magick_sources(dir, 13, 11);
    for (const MagickCase& c : kMagickCases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".png";
        std::vector<std::string> args = {c.source};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(std::string(c.format) + ":" + file);
        RunResult r = run_program(convert, args, dir.path(), "", 30000);
        ASSERT_EQ(r.status, 0) << r.err;
        // ImageMagick's own reading, at 16 bits a sample, most significant byte
        // first: the reference is the top byte of each sample.
        r = run_program(convert, {file, "-depth", "16", "-endian", "MSB", "RGBA:-"}, dir.path(), "", 30000);
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes png = read_file(dir / file);
        // The size is read from bytes 16 to 23, which follow the signature and the IHDR's length
        // and type, so the file must have at least 24 bytes.
        ASSERT_GE(png.size(), 24u);
        Reference ref;
        ref.width = static_cast<int>(get_u32be(&png[16]));
        ref.height = static_cast<int>(get_u32be(&png[20]));
        // Of each pair of bytes the first is kept. Asking for 16 bits keeps ImageMagick from
        // rounding to 8 bits itself, which would give a reference one higher for some samples. If
        // the output is too short, the size check in difference() reports it.
        for (std::size_t i = 0; i < r.raw_out.size(); i += 2)
            ref.rgba.push_back(static_cast<std::uint8_t>(r.raw_out[i]));
        expect_decodes_like(png, ref, c.form);
    }
}

// ---------------------------------------------------------------------------
// The encoders.

// Indices with rows padded to stride by bytes that would show if the encoder read
// them; a palette of distinct colours; alpha 0 for index 255, 255 for the rest.
struct IndexedPicture {
    // Test image for the indexed encoder. The tests change alpha or read palette directly, and
    // encode() always works from the current contents, so a change made before the call takes
    // effect.
    int width, height;
    std::size_t stride;
    Bytes indices;
    Rgb palette[256];
    std::uint8_t alpha[256];

    // Everything is filled with 0xEE first and then only the real pixels are written, which leaves
    // the three bytes at the end of each row as padding. Index 255 appears only where x + y is a
    // multiple of 9, as the other pixels are taken modulo 255. Pixel (0, 0) is one of these, so
    // even a 1 x 1 image has a transparent pixel.
    IndexedPicture(int w, int h) : width(w), height(h), stride(static_cast<std::size_t>(w) + 3) {
        indices.assign(stride * static_cast<std::size_t>(h), 0xEE);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                indices[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] =
                    static_cast<std::uint8_t>((x + y) % 9 == 0 ? 255 : (x * 7 + y * 31) % 255);
        for (int i = 0; i < 256; ++i) {
            palette[i] = Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                             static_cast<std::uint8_t>(i * 7)};
            alpha[i] = i == 255 ? 0 : 255;
        }
    }
    Bytes encode() const {
        // The indices go in with their padding and the stride that skips it, so an encoder that
        // ignored the stride would give pixels that differ from packed().
        return shape::encode_png_indexed(width, height, indices.data(), stride, palette, alpha);
    }
    // The indices without the padding.
    Bytes packed() const {
        Bytes out;
        for (int y = 0; y < height; ++y) {
            const auto row =
                indices.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * stride);
            out.insert(out.end(), row, row + width);
        }
        return out;
    }
};

TEST(PngEncode, IndexedDecodesBackExactly) {
    // The sizes are a width that differs from the stride, the smallest image, and the largest that
    // the decoder accepts.
    const std::pair<int, int> sizes[] = {{37, 5}, {1, 1}, {800, 600}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const IndexedPicture pic(w, h);
        const Bytes png = pic.encode();
        EXPECT_EQ(png, pic.encode()) << "the same image must give the same bytes";
        EXPECT_EQ(testing_support::png_form(png), "8/3/0");
        // Only the chunks the image needs: no time stamp or text.
        EXPECT_EQ(chunk_types(png), "IHDR PLTE tRNS IDAT IEND");
        PngImage im;
        ASSERT_EQ(shape::decode_png(png, im).detail, "");
        EXPECT_TRUE(im.indexed);
        EXPECT_EQ(im.width, w);
        EXPECT_EQ(im.height, h);
        // The palette is written whole, whatever the picture uses: the 1 x 1 image also has 256
        // entries.
        EXPECT_EQ(im.palette_entries, 256);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(im.palette[i], pic.palette[i]) << "entry " << i;
            EXPECT_EQ(im.index_alpha[i], pic.alpha[i]) << "entry " << i;
        }
        EXPECT_EQ(difference(im.pixels, pic.packed(), w, 1), "");
    }
}

TEST(PngEncode, TransparencyEndsAfterTheLastEntryBelow255) {
    struct Case {
        std::vector<std::pair<int, int>> alphas;  // index, alpha; the rest 255
        std::size_t trns_size;                    // 0: no tRNS chunk
    };
    // The chunk holds one byte for each entry up to the last one below 255. With entries 0 and 9
    // changed it has 10 bytes, the opaque entries 1 to 8 included, since alphas are stored by
    // position.
    const Case cases[] = {
        {{}, 0},
        {{{255, 0}}, 256},
        {{{3, 0}}, 4},
        {{{0, 128}, {9, 0}}, 10},
        {{{0, 1}, {100, 254}, {200, 17}}, 201},
    };
    for (const Case& c : cases) {
        IndexedPicture pic(9, 4);
        // The constructor makes entry 255 transparent, which would force a tRNS of 256 bytes in
        // each case, so all alphas are first set back to opaque.
        std::fill(std::begin(pic.alpha), std::end(pic.alpha), std::uint8_t{255});
        for (const auto& [i, a] : c.alphas) pic.alpha[i] = static_cast<std::uint8_t>(a);
        SCOPED_TRACE("tRNS of " + std::to_string(c.trns_size));
        const Bytes png = pic.encode();
        std::size_t trns_size = 0;
        for (const Chunk& ch : chunks_of(png))
            if (ch.type == "tRNS") trns_size = ch.size;
        EXPECT_EQ(trns_size, c.trns_size);
        PngImage im;
        ASSERT_EQ(shape::decode_png(png, im).detail, "");
        // The entries left out of the chunk have to come back as 255, so all 256 are compared and
        // not only those stored.
        for (int i = 0; i < 256; ++i) EXPECT_EQ(im.index_alpha[i], pic.alpha[i]) << "entry " << i;
    }
}

TEST(PngEncode, IndexedOpensInPillowAsPaletteImage) {
    const std::string& python = testing_support::pillow_python();
    if (python.empty()) GTEST_SKIP() << "python3 with Pillow is not installed";
    TempDir dir;
    const IndexedPicture pic(37, 5);
    write_file(dir / "p.png", pic.encode());
    // Pillow prints the mode, the size, the palette, the transparency and the raw indices, a line
    // for each of the five but the first two together. The stored indices are compared this way,
    // not just the colours they stand for.
    const RunResult r = run_program(python,
                                    {"-c",
                                     "from PIL import Image\n"
                                     "im = Image.open('p.png')\n"
                                     "print(im.mode, im.width, im.height)\n"
                                     "print(' '.join(map(str, im.getpalette())))\n"
                                     "print(repr(im.info.get('transparency')))\n"
                                     "print(im.tobytes().hex())\n"},
                                    dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string palette, indices;
    for (const Rgb& c : pic.palette)
        for (int v : {c.R, c.G, c.B}) palette += (palette.empty() ? "" : " ") + std::to_string(v);
    static const char hex[] = "0123456789abcdef";
    // Two lower-case digits for each byte, high half first, to match Python's hex().
    for (std::uint8_t v : pic.packed()) indices += {hex[v >> 4], hex[v & 15]};
    // Pillow names a tRNS that holds only 0 and 255 by the first index at 0.
    EXPECT_EQ(r.out, "P 37 5\n" + palette + "\n255\n" + indices + "\n");
}

TEST(PngEncode, IndexedOpensInImageMagickAsPaletteImage) {
    const std::string identify = imagemagick("identify");
    const std::string convert = imagemagick("convert");
    if (identify.empty() || convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    TempDir dir;
    const IndexedPicture pic(37, 5);
    write_file(dir / "p.png", pic.encode());
    RunResult r = run_program(identify, {"-verbose", "p.png"}, dir.path(), "", 30000);
    ASSERT_EQ(r.status, 0) << r.err;
    // These strings are parts of identify's verbose report. On a mismatch the whole report is
    // printed, so a change in its wording can be told from a wrong image.
    EXPECT_NE(r.out.find("  Type: Palette"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("png:IHDR.color_type: 3 (Indexed)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("png:IHDR.bit_depth: 8"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Geometry: 37x5+0+0"), std::string::npos) << r.out;
    // And its pixels: each index's colour, transparent for index 255.
    r = run_program(convert, {"p.png", "-depth", "8", "RGBA:-"}, dir.path(), "", 30000);
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes want;
    for (std::uint8_t i : pic.packed())
        want.insert(want.end(), {pic.palette[i].R, pic.palette[i].G, pic.palette[i].B, pic.alpha[i]});
    EXPECT_EQ(difference(Bytes(r.raw_out.begin(), r.raw_out.end()), want, 37, 4), "");
}

// RGB pixels with rows padded to stride by bytes that would show if read.
struct RgbPicture {
    int width, height;
    std::size_t stride;
    Bytes rgb;

    // The formula weighs x and y differently in each channel, so swapped channels or shifted rows
    // show up: pixel (10, 4) is (234, 220, 216). Larger values wrap at 256.
    RgbPicture(int w, int h) : width(w), height(h), stride(static_cast<std::size_t>(w) * 3 + 5) {
        rgb.assign(stride * static_cast<std::size_t>(h), 0xEE);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3 +
                        static_cast<std::size_t>(c)] =
                        static_cast<std::uint8_t>(x * (7 + c) + y * (31 - c) + (x * y >> c));
    }
    Bytes encode() const { return shape::encode_png_rgb(width, height, rgb.data(), stride); }
    // RGB or, with alpha, RGBA at 255, without the padding.
    Bytes packed(bool alpha) const {
        // The form with alpha matches what decode_png gives for an RGB file, which is RGBA; the
        // form without it matches Pillow's raw RGB bytes.
        Bytes out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p =
                    &rgb[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3];
                out.insert(out.end(), p, p + 3);
                if (alpha) out.push_back(255);
            }
        return out;
    }
};

TEST(PngEncode, RgbDecodesBackAndIsNotHeldToTheCanvasSize) {
    const RgbPicture pic(45, 7);
    const Bytes png = pic.encode();
    EXPECT_EQ(png, pic.encode());
    EXPECT_EQ(testing_support::png_form(png), "8/2/0");
    EXPECT_EQ(chunk_types(png), "IHDR IDAT IEND");
    PngImage im;
    ASSERT_EQ(shape::decode_png(png, im).detail, "");
    EXPECT_FALSE(im.indexed);
    EXPECT_EQ(im.width, 45);
    EXPECT_EQ(im.height, 7);
    EXPECT_EQ(difference(im.pixels, pic.packed(true), 45, 4), "");

    // A contact sheet wider than the canvas: written, but not read back.
    const RgbPicture sheet(1200, 4);
    const Bytes big = sheet.encode();
    ASSERT_FALSE(big.empty());
    EXPECT_EQ(get_u32be(&big[16]), 1200u);
    // The refusal depends on the decoder's size limit and not on the file, which Pillow opens in
    // the next test.
    EXPECT_EQ(shape::decode_png(big, im).detail, "it is 1200 x 4, larger than 800 x 600");
}

TEST(PngEncode, RgbOpensInPillow) {
    const std::string& python = testing_support::pillow_python();
    if (python.empty()) GTEST_SKIP() << "python3 with Pillow is not installed";
    TempDir dir;
    const RgbPicture pic(1200, 4);  // contact sheets are wider than the canvas
    write_file(dir / "s.png", pic.encode());
    const RunResult r =
        run_program(python,
                    {"-c",
                     "import sys\nfrom PIL import Image\n"
                     "im = Image.open('s.png')\n"
                     "sys.stdout.buffer.write(b'%s %d %d\\n' % (im.mode.encode(), im.width, im.height)"
                     " + im.tobytes())\n"},
                    dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string head = "RGB 1200 4\n";
    // The line of text is checked before the pixels are taken from behind it. If the output is
    // shorter than that line, the assertion ends the test before an iterator is moved past the
    // end.
    ASSERT_EQ(r.raw_out.substr(0, head.size()), head);
    EXPECT_EQ(difference(Bytes(r.raw_out.begin() + static_cast<std::ptrdiff_t>(head.size()), r.raw_out.end()),
                         pic.packed(false), 1200, 3),
              "");
}

// A picture written in bands compressed on their own: one zlib stream, read back
// by the decoder (and by Pillow, where it is installed) as the same pixels however
// it is cut, with rows repeated across the cuts, where a match reaching back into
// the band before would be wrong.
TEST(PngEncode, BandsCompressedApartMakeOneImage) {
    const int width = 301;
    RgbPicture pic(width, 40);
    // Rows 20 to 39 become copies of rows 0 to 19. A row takes 903 bytes and its filter byte, so a
    // copy lies 20 x 904 = 18080 bytes after its original, within deflate's window of 32768. A
    // compressor that saw the whole image could thus refer back across a cut.
    for (int y = 20; y < 40; ++y)  // the lower half repeats the upper
        std::copy_n(&pic.rgb[static_cast<std::size_t>(y - 20) * pic.stride], width * 3,
                    &pic.rgb[static_cast<std::size_t>(y) * pic.stride]);
    // deflate_png_band takes no stride, so the rows must follow one another without a gap.
    Bytes packed_rows;  // the rows without padding, as the bands take them
    for (int y = 0; y < pic.height; ++y)
        packed_rows.insert(packed_rows.end(), &pic.rgb[static_cast<std::size_t>(y) * pic.stride],
                           &pic.rgb[static_cast<std::size_t>(y) * pic.stride] + width * 3);
    // The rows of each list add up to 40. They range from the whole picture as a single band,
    // through uneven cuts and one at the repeat, to a band for each row.
    const std::vector<std::vector<int>> cuts = {{40}, {1, 39}, {20, 20}, {7, 13, 1, 19}, std::vector<int>(40, 1)};
    for (const std::vector<int>& rows : cuts) {
        SCOPED_TRACE(rows.size());
        Bytes png;
        // The writer hands its output to this function piece by piece, and 0 reports success. The
        // function appends to png by reference, so png is declared before the writer and outlives
        // it.
        shape::PngBandWriter writer(width, pic.height, [&png](std::span<const std::uint8_t> b) {
            png.insert(png.end(), b.begin(), b.end());
            return 0;
        });
        int y = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            shape::PngBand band;
            // Each band is compressed from its own rows alone, but exactly the final one has to be
            // marked as last, for it ends the shared zlib stream. The bands are then given to the
            // writer from top to bottom.
            ASSERT_EQ(shape::deflate_png_band(width, &packed_rows[static_cast<std::size_t>(y) * width * 3], rows[i],
                                              i + 1 == rows.size(), band),
                      0);
            ASSERT_EQ(writer.band(band), 0);
            y += rows[i];
        }
        EXPECT_EQ(writer.rows(), pic.height);
        EXPECT_EQ(testing_support::png_form(png), "8/2/0");
        // How many IDAT chunks the bands give is left open, as chunk_types() merges them. The file
        // already has its IEND here without any closing call: the last band completes it.
        EXPECT_EQ(chunk_types(png).substr(0, 10), "IHDR IDAT ");
        EXPECT_EQ(chunk_types(png).substr(chunk_types(png).size() - 9), "IDAT IEND");
        PngImage im;
        ASSERT_EQ(shape::decode_png(png, im).detail, "");
        EXPECT_EQ(im.width, width);
        EXPECT_EQ(im.height, pic.height);
        EXPECT_EQ(difference(im.pixels, pic.packed(true), width, 4), "");

        const std::string& python = testing_support::pillow_python();
        // Only the check with Pillow is left out when it is missing; the decoder's check of this
        // cut has already been made.
        if (python.empty()) continue;
        TempDir dir;
        write_file(dir / "s.png", png);
        const RunResult r = run_program(
            python, {"-c", "import sys\nfrom PIL import Image\nim = Image.open('s.png')\nim.load()\n"
                           "sys.stdout.buffer.write(im.tobytes())\n"},
            dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(difference(Bytes(r.raw_out.begin(), r.raw_out.end()), pic.packed(false), width, 3), "");
    }

    // Bands out of place are refused: one past the height, a last one short of it,
    // the height reached by a band not compressed as the last, one of another
    // width, one of no rows.
    const auto refused = [&](std::vector<std::pair<int, bool>> bands, int band_width) {
        shape::PngBandWriter writer(width, 4, [](std::span<const std::uint8_t>) { return 0; });
        int error = 0;
        for (const auto& [rows, last] : bands) {
            shape::PngBand band;
            if (shape::deflate_png_band(band_width, packed_rows.data(), rows, last, band) != 0) return true;
            // Stops at the first refusal, so that a later band cannot replace the error.
            if ((error = writer.band(band)) != 0) break;
        }
        return error == shape::kPngEncoderFailed;
    };
    // The one proper layout, 3 + 1 rows with the last band marked, shows that the refusals below
    // come from what differs in them.
    EXPECT_FALSE(refused({{3, false}, {1, true}}, width));
    EXPECT_TRUE(refused({{3, false}, {2, true}}, width));
    EXPECT_TRUE(refused({{4, false}}, width));
    EXPECT_TRUE(refused({{3, true}}, width));
    EXPECT_TRUE(refused({{2, false}, {2, false}, {1, true}}, width));
    EXPECT_TRUE(refused({{4, true}}, width - 1));
    EXPECT_TRUE(refused({{0, true}}, width));
}

TEST(PngEncode, RefusesImpossibleLayouts) {
    struct Case {
        const char* what;
        int width, height;
        std::size_t stride;  // 0: just the row
        bool null_pixels = false;
        bool rgb_only = false;
    };
    // Three rows of this stride come to about one and a half times SIZE_MAX, so a product computed
    // without a check would wrap to a smaller size.
    const std::size_t huge = SIZE_MAX / 2;
    const Case cases[] = {
        {"no width", 0, 4, 0},
        {"no height", 4, 0, 0},
        {"negative width", -3, 4, 0},
        {"negative height", 4, -3, 0},
        {"stride shorter than a row", 4, 4, 2},
        {"rows beyond the address space", 4, 3, huge},
        // At 3 bytes a pixel; at one, this many bytes can be addressed.
        {"image beyond the address space", INT_MAX, INT_MAX, 0, false, true},
        {"no pixels", 4, 4, 0, true},
    };
    const Bytes pixels(64, 1);
    // Only its palette and alphas are used, so that the indexed encoder has nothing but the layout
    // to object to.
    const IndexedPicture pic(1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint8_t* p = c.null_pixels ? nullptr : pixels.data();
        // A negative width counts as 0 here, because cast straight to std::size_t it would become
        // an enormous stride. The encoder still gets the negative width itself.
        const std::size_t w = c.width > 0 ? static_cast<std::size_t>(c.width) : 0;
        const std::size_t stride = c.stride > 0 ? c.stride : w;
        if (!c.rgb_only) {
            EXPECT_TRUE(
                shape::encode_png_indexed(c.width, c.height, p, stride, pic.palette, pic.alpha).empty());
        }
        // The default stride is three bytes a pixel here, while a stride given by the case is used
        // as it stands.
        EXPECT_TRUE(shape::encode_png_rgb(c.width, c.height, p, c.stride > 0 ? c.stride : 3 * w).empty());
    }
}

// ---------------------------------------------------------------------------
// Limits and damage.

TEST(PngDecode, RefusesImagesBeyondTheCanvasFromTheirHeader) {
    struct Case {
        Bytes png;
        const char* reason;  // empty: decoded
    };
    // 801 x 1 and 1 x 601 go over one side by a single pixel, so each limit is tested by itself.
    // 0x80000000 is one more than PNG allows for a side, and the message has to show it as a
    // positive number.
    const Case cases[] = {
        {RgbPicture(800, 600).encode(), ""},
        {RgbPicture(801, 1).encode(), "it is 801 x 1, larger than 800 x 600"},
        {RgbPicture(1, 601).encode(), "it is 1 x 601, larger than 800 x 600"},
        // Header only: refused before any image data is looked for.
        {header_only(100000, 100000), "it is 100000 x 100000, larger than 800 x 600"},
        {header_only(0, 5), "its header gives an impossible size, 0 x 5"},
        {header_only(5, 0), "its header gives an impossible size, 5 x 0"},
        {header_only(0x80000000u, 1), "its header gives an impossible size, 2147483648 x 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing_support::png_form(c.png) + " " + std::to_string(get_u32be(&c.png[16])) + " x " +
                     std::to_string(get_u32be(&c.png[20])));
        PngImage im;
        EXPECT_EQ(shape::decode_png(c.png, im).detail, c.reason);
        // A refused image has to come back without pixels. The one case that decodes is 800 x 600,
        // at 4 bytes a pixel 1920000 bytes; another decodable size in the table would need its own
        // count here.
        EXPECT_EQ(im.pixels.size(), *c.reason ? 0u : 800u * 600u * 4u);
    }
}

// An indexed image with a tRNS: every chunk kind the encoder writes.
Bytes small_indexed() {
    return IndexedPicture(20, 10).encode();
}

TEST(PngDecode, CutShortFilesAreRefusedUntilTheImageDataIsComplete) {
    const Bytes png = small_indexed();
    PngImage whole;
    ASSERT_EQ(shape::decode_png(png, whole).detail, "");
    std::size_t data_end = 0;  // just past the last IDAT's data
    // The data ends at + 8 + size, before the checksum. If there were several IDAT chunks, the
    // last one would set the value.
    for (const Chunk& c : chunks_of(png))
        if (c.type == "IDAT") data_end = c.at + 8 + c.size;
    ASSERT_GT(data_end, 0u);
    // Every length short of the whole file is tried. After the image data come its 4-byte checksum
    // and the 12 bytes of IEND, so just the 16 longest cuts are expected to decode.
    for (std::size_t n = 0; n < png.size(); ++n) {
        SCOPED_TRACE("cut to " + std::to_string(n) + " of " + std::to_string(png.size()) + " bytes");
        const Bytes cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(n));
        PngImage im;
        const std::string reason = shape::decode_png(cut, im).detail;
        EXPECT_EQ(shape::is_png(cut), n >= 8);
        if (n < 8) {
            EXPECT_EQ(reason, "it is not a PNG file");
        } else if (n < data_end) {
            EXPECT_EQ(reason, "its data is cut short");
        } else {
            // Only the last checksum or the end chunk is missing: every pixel is there.
            EXPECT_EQ(reason, "");
            EXPECT_EQ(im.pixels, whole.pixels);
        }
        // A refusal must not leave a partly decoded image or a size behind for the caller to use.
        if (!reason.empty()) {
            EXPECT_TRUE(im.pixels.empty() && im.width == 0 && im.height == 0);
        }
    }
}

TEST(PngDecode, RefusesDamagedChunks) {
    const Bytes png = small_indexed();
    const std::vector<Chunk> chunks = chunks_of(png);
    ASSERT_EQ(chunk_types(png), "IHDR PLTE tRNS IDAT IEND");
    // The chunks are picked by number below: 1 is PLTE, 2 is tRNS, 3 is IDAT. chunk_types() would
    // hide a second IDAT, so the count is checked as well.
    ASSERT_EQ(chunks.size(), 5u);
    const Chunk& idat = chunks[3];
    // Any changed byte of the image data: it may inflate to other pixels, but the
    // chunk's checksum gives it away.
    for (std::size_t i = idat.at + 8; i < idat.at + 8 + idat.size; ++i) {
        Bytes bad = png;
        bad[i] ^= 0x10;
        PngImage im;
        EXPECT_NE(shape::decode_png(bad, im).detail, "") << "byte " << i;
    }
    // The checksum of each critical chunk.
    for (const Chunk& c : chunks) {
        // tRNS is the one ancillary chunk here, and a wrong checksum in it has another outcome,
        // tested below.
        if (c.type == "tRNS") continue;
        Bytes bad = png;
        // Changes one bit in the first byte of the checksum, leaving the data intact.
        bad[c.at + 8 + c.size] ^= 0x01;
        PngImage im;
        EXPECT_EQ(shape::decode_png(bad, im).detail, "it is damaged: the checksum of a chunk does not match")
            << c.type;
    }
    // An ancillary chunk with a wrong checksum is dropped, as libspng does by default:
    // the image is read without its transparency.
    {
        Bytes bad = png;
        bad[chunks[2].at + 8 + chunks[2].size] ^= 0x01;
        PngImage im;
        ASSERT_EQ(shape::decode_png(bad, im).detail, "");
        // In the undamaged file this entry has alpha 0, so 255 shows that the whole tRNS was
        // dropped.
        EXPECT_EQ(im.index_alpha[255], 255);
    }
    // No palette.
    {
        // Joins the part before PLTE to the part from IDAT on, which also leaves out the tRNS
        // between them.
        Bytes bad(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(chunks[1].at));
        bad.insert(bad.end(), png.begin() + static_cast<std::ptrdiff_t>(chunks[3].at), png.end());
        PngImage im;
        EXPECT_EQ(shape::decode_png(bad, im).detail, "it is a palette image without a palette");
    }
    // An unknown critical chunk before the image data.
    {
        Bytes bad(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(chunks[3].at));
        // The capital first letter is what marks a chunk type as critical in PNG, so a decoder
        // that does not know it may not skip it.
        const Bytes unknown = png_forms::chunk("WHAT", {1, 2, 3});
        bad.insert(bad.end(), unknown.begin(), unknown.end());
        bad.insert(bad.end(), png.begin() + static_cast<std::ptrdiff_t>(chunks[3].at), png.end());
        PngImage im;
        EXPECT_NE(shape::decode_png(bad, im).detail, "");
    }
}

TEST(PngDecode, RefusesRandomBytesAndResetsTheImage) {
    const Bytes good = small_indexed();
    // The seed is fixed and the generator's sequence is laid down by the C++ standard, so the
    // input number in a failure message leads to the same bytes again.
    std::mt19937 random(12345);
    for (int i = 0; i < 400; ++i) {
        Bytes junk(random() % 300);
        for (std::uint8_t& b : junk) b = static_cast<std::uint8_t>(random());
        // A quarter plain noise; the rest after the signature, half of those after
        // a good header too.
        const std::size_t keep = i % 4 == 0 ? 0 : i % 2 == 0 ? 8 : 33;
        junk.insert(junk.begin(), good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep));
        PngImage im;
        // Decoding a good indexed image first gives im pixels, a size and a palette. Without this
        // the checks after the failed decoding would pass on an image that had been empty all
        // along.
        ASSERT_EQ(shape::decode_png(good, im).detail, "");
        EXPECT_NE(shape::decode_png(junk, im).detail, "") << "input " << i;
        EXPECT_TRUE(im.pixels.empty() && im.width == 0 && !im.indexed && im.palette_entries == 0)
            << "input " << i;
    }
}

}  // namespace
