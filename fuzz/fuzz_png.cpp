// PNG bytes through the routines that read a PNG, in memory: decode_png, then the
// packer's bitmap reader (read_bmp) on the same bytes, as iconpack reads a PNG
// named in its index file; every image decoded is written again by the encoders
// (encode_png_indexed, encode_png_rgb) and read back.
//
// A mutated file nearly always has a chunk whose checksum no longer matches, and
// is refused for it. So that the fuzzer gets past the checksums to the chunks and
// the image data, an input whose chunks' checksums do not all match is also run
// with every whole chunk's checksum put right.
//
// Checks, for the input and for its repaired copy:
// - a refused file leaves decode_png's image empty and read_bmp's image as it was,
//   with a reason; read_bmp refuses exactly what decode_png refuses, for the same
//   reason;
// - a file taken has a valid IHDR as its first chunk (a width and height of 1 to
//   800 by 1 to 600, a colour type and bit depth that go together, compression and
//   filter method 0, interlace 0 or 1) and the image has its size and colour type;
//   an indexed image has the colours of the file's PLTE (black past them), the
//   alpha of its tRNS where the chunk is one the decoder keeps (255 past it), and
//   no index of more bits than the file's depth; any other image has neither;
// - where all chunks' checksums match and the image data is made only of stored
//   (uncompressed) deflate blocks, a plain model of the format written here
//   (chunks, zlib's stored blocks, the five row filters, Adam7 interlacing, sample
//   unpacking and scaling, the colour key of a tRNS as stored) gives every pixel, and the
//   image must hold exactly those;
// - read_bmp's picture has the image's size; a pixel of an indexed image whose
//   entry is opaque and has the palette's colour at its place keeps its index; any
//   other pixel is 255 where its alpha is 0, else the matcher's index for its
//   colour, and a few of those are checked against a plain scan of the palette;
//   the colours listed as shared are colours of several palette entries, each
//   once, with the lowest entry taken;
// - written by the encoders, the image reads back as it was: an indexed image with
//   its palette of 256 colours, its alpha and its indices; any other with its red,
//   green and blue and alpha 255; every chunk written has a matching checksum.
//
// Images of more than 16384 pixels by their header (but within the 800 x 600 the
// decoder takes) are passed over: they cost time in proportion and show nothing a
// smaller one cannot (the test suite decodes full-size ones).
//
// The code under test has little of its own to steer the fuzzer by: the PNG format
// is read by libspng, built without the fuzzer's coverage instrumentation. In the
// libFuzzer build the harness gives libFuzzer features of its own (extra counters):
// the reason a file is refused, the colour type, depth and interlacing of one
// taken, the chunk types met, the row filters and the kind of deflate blocks of its
// image data, and the way read_bmp takes it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "check.h"
#include "colour_model.h"
#include "shapetools/picture.h"
#include "shapetools/colour_matcher.h"
#include "shapetools/palette.h"
#include "shapetools/png.h"
#include "support/png_forms.h"

namespace {

using fuzz::check;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kMaxPixels = 1 << 14;

// ---------------------------------------------------------------------------
// Features for libFuzzer (see above); in other builds a plain array.

constexpr std::size_t kFeatures = 4096;
#ifdef SHAPETOOLS_LIBFUZZER
__attribute__((used, section("__libfuzzer_extra_counters")))
#endif
std::uint8_t g_features[kFeatures];

enum FeatureBase : std::size_t {
    kReason = 0,        // 512: the reason a file is refused
    kForm = 512,        // 256: colour type, depth, interlace of a file taken
    kChunkBefore = 768, // 512: chunk types before the image data
    kChunkAfter = 1280, // 512: chunk types after it
    kFilter = 1792,     // 256: row filters, by form
    kBlocks = 2048,     // 16: the deflate blocks met, the model's verdict
    kReader = 2064,     // 16: the way read_bmp took the file
    kRoundTrip = 2080,  // 16
};

void feature(FeatureBase base, std::size_t k, std::size_t range) { g_features[base + k % range] = 1; }

std::size_t hash_of(const void* p, std::size_t n) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<const std::uint8_t*>(p)[i]) * 16777619u;
    return h;
}

// ---------------------------------------------------------------------------
// The file's chunks.

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
int be16(const std::uint8_t* p) { return p[0] << 8 | p[1]; }

const std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

std::uint32_t crc_table(int n) {
    std::uint32_t c = static_cast<std::uint32_t>(n);
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    return c;
}

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    static const auto* table = [] {
        auto* t = new std::uint32_t[256];
        for (int i = 0; i < 256; ++i) t[i] = crc_table(i);
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

struct Chunk {
    std::size_t at;      // of its length field
    std::uint32_t size;  // of its data
    char type[4];
    bool whole;   // its data and checksum lie inside the file
    bool crc_ok;  // (whole chunks only)
    const std::uint8_t* data(const std::uint8_t* file) const { return file + at + 8; }
    bool is(const char* t) const { return std::memcmp(type, t, 4) == 0; }
};

// The chunks of a file that starts with the signature, up to the end of the file
// (the last one perhaps cut short: not whole).
void chunks_of(const std::uint8_t* file, std::size_t size, std::vector<Chunk>& chunks) {
    chunks.clear();
    std::size_t at = 8;
    while (at + 8 <= size) {
        Chunk c{at, be32(file + at), {}, false, false};
        std::memcpy(c.type, file + at + 4, 4);
        c.whole = c.size <= size - at - 12 && size - at >= 12;
        if (c.whole) c.crc_ok = crc32(file + at + 4, std::size_t{c.size} + 4) == be32(file + at + 8 + c.size);
        chunks.push_back(c);
        if (!c.whole) break;
        at += 12 + std::size_t{c.size};
    }
}

// ---------------------------------------------------------------------------
// The plain model.

struct Header {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colour_type = 0, compression = 0, filter = 0, interlace = 0;
};

using png_forms::channels;

bool form_allowed(int colour_type, int depth) {
    switch (colour_type) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

int depth_code(int depth) {  // 1, 2, 4, 8, 16 as 0 to 4
    return depth == 1 ? 0 : depth == 2 ? 1 : depth == 4 ? 2 : depth == 8 ? 3 : 4;
}

// What the chunks before the image data say of the picture, as the decoder keeps
// them: the last PLTE (a file of more than one is taken with the last, unless a
// tRNS comes between them, and then refused); a tRNS of the right size for the
// colour type (for an indexed image, after a PLTE and of no more entries than
// its), the first such one, since a damaged ancillary chunk is passed over and a
// second one is ignored.
struct Chunks {
    Header h;
    const Chunk* plte = nullptr;
    const Chunk* trns = nullptr;
    std::size_t first_idat = 0;  // index into the chunk list; its size when none
};

void read_chunks(const std::uint8_t* file, const std::vector<Chunk>& chunks, Chunks& c) {
    c = Chunks{};
    const std::uint8_t* p = chunks[0].data(file);
    c.h.width = be32(p);
    c.h.height = be32(p + 4);
    c.h.depth = p[8];
    c.h.colour_type = p[9];
    c.h.compression = p[10];
    c.h.filter = p[11];
    c.h.interlace = p[12];
    std::size_t i = 1;
    for (; i < chunks.size() && !chunks[i].is("IDAT"); ++i) {
        const Chunk& k = chunks[i];
        feature(kChunkBefore, hash_of(k.type, 4), 512);
        if (!k.whole) continue;
        if (k.is("PLTE")) c.plte = &k;
        if (k.is("tRNS") && c.trns == nullptr) {
            const int ct = c.h.colour_type;
            const bool fits = ct == 0   ? k.size == 2
                              : ct == 2 ? k.size == 6
                              : ct == 3 ? c.plte != nullptr && k.size >= 1 && k.size <= c.plte->size / 3
                                        : false;
            if (fits) c.trns = &k;
        }
    }
    c.first_idat = i;
    for (std::size_t j = i; j < chunks.size(); ++j)
        if (!chunks[j].is("IDAT")) feature(kChunkAfter, hash_of(chunks[j].type, 4), 512);
}

// Adam7: where each pass starts and its steps; one pass of steps 1 when not
// interlaced.
const int kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kY0[7] = {0, 0, 4, 0, 2, 0, 1};
const int kDx[7] = {8, 8, 4, 4, 2, 2, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};

struct Pass {
    std::size_t width, height, row_bytes;
    int x0, y0, dx, dy;
};

int passes(const Header& h, Pass (&out)[7]) {
    const int n = h.interlace ? 7 : 1;
    for (int k = 0; k < n; ++k) {
        Pass& p = out[k];
        p.x0 = h.interlace ? kX0[k] : 0;
        p.y0 = h.interlace ? kY0[k] : 0;
        p.dx = h.interlace ? kDx[k] : 1;
        p.dy = h.interlace ? kDy[k] : 1;
        p.width = h.width > static_cast<std::uint32_t>(p.x0) ? (h.width - p.x0 + p.dx - 1) / p.dx : 0;
        p.height = h.height > static_cast<std::uint32_t>(p.y0) ? (h.height - p.y0 + p.dy - 1) / p.dy : 0;
        if (p.width == 0) p.height = 0;  // an empty pass has no rows at all
        p.row_bytes = (p.width * channels(h.colour_type) * h.depth + 7) / 8;
    }
    return n;
}

enum class Data { kStored, kCompressed, kDamaged, kShort };

// The first need bytes of the zlib stream z, when its deflate blocks up to there
// are stored ones.
Data inflate_stored(const Bytes& z, std::size_t need, Bytes& raw) {
    raw.clear();
    if (z.size() < 2) return Data::kShort;
    if ((z[0] & 0x0F) != 8 || (z[0] >> 4) > 7 || (z[0] * 256 + z[1]) % 31 != 0 || (z[1] & 0x20) != 0)
        return Data::kDamaged;
    std::size_t pos = 2;
    bool last = false;
    while (raw.size() < need) {
        if (last || pos >= z.size()) return Data::kShort;
        const int type = z[pos] >> 1 & 3;
        last = (z[pos] & 1) != 0;
        if (type == 1 || type == 2) return Data::kCompressed;
        if (type == 3) return Data::kDamaged;
        if (pos + 5 > z.size()) return Data::kShort;
        const std::size_t len = z[pos + 1] | z[pos + 2] << 8;
        if ((len ^ (z[pos + 3] | z[pos + 4] << 8)) != 0xFFFF) return Data::kDamaged;
        pos += 5;
        const std::size_t take = std::min({len, z.size() - pos, need - raw.size()});
        raw.insert(raw.end(), z.begin() + static_cast<std::ptrdiff_t>(pos),
                   z.begin() + static_cast<std::ptrdiff_t>(pos + take));
        if (take < len && raw.size() < need) return Data::kShort;
        pos += len;
    }
    return Data::kStored;
}

int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Sample i of a row of samples of depth bits.
int sample(const std::uint8_t* row, std::size_t i, int depth) {
    if (depth == 16) return row[2 * i] << 8 | row[2 * i + 1];
    if (depth == 8) return row[i];
    const std::size_t bit = i * static_cast<std::size_t>(depth);
    return row[bit / 8] >> (8 - depth - static_cast<int>(bit % 8)) & ((1 << depth) - 1);
}

struct ModelImage {
    Bytes px;  // indices, or red, green, blue, alpha
    Bytes z, raw, prev, cur;
};

// The pixels the model works out for an image the decoder took, when its image
// data is all in stored blocks (kStored); what stands in the way otherwise.
Data model_pixels(const std::uint8_t* file, std::size_t size, const std::vector<Chunk>& chunks, const Chunks& c,
                  ModelImage& m) {
    const Header& h = c.h;
    m.z.clear();
    for (std::size_t i = c.first_idat; i < chunks.size() && chunks[i].is("IDAT"); ++i) {
        const Chunk& k = chunks[i];
        // The last may be cut by the end of the file, after the data the image needs.
        const std::size_t held = k.whole ? k.size : std::min<std::size_t>(k.size, size - k.at - 8);
        m.z.insert(m.z.end(), k.data(file), k.data(file) + held);
    }
    Pass ps[7];
    const int n = passes(h, ps);
    std::size_t need = 0;
    for (int k = 0; k < n; ++k) need += ps[k].height * (1 + ps[k].row_bytes);
    const Data got = inflate_stored(m.z, need, m.raw);
    if (got != Data::kStored) return got;

    const int ch = channels(h.colour_type);
    const bool indexed = h.colour_type == 3;
    const std::size_t pixel_bytes = indexed ? 1 : 4;
    m.px.assign(std::size_t{h.width} * h.height * pixel_bytes, 0);
    const std::size_t bpp = std::max(1, ch * h.depth / 8);
    // The colour key as stored, compared with the samples at the file's depth: a
    // key with bits set above the depth matches no pixel.
    int key[3] = {-1, -1, -1};
    if (c.trns != nullptr && !indexed)
        for (int k = 0; k < (h.colour_type == 0 ? 1 : 3); ++k) key[k] = be16(c.trns->data(file) + 2 * k);
    auto to8 = [&h](int v) {
        return static_cast<std::uint8_t>(h.depth == 16 ? v >> 8 : v * 255 / ((1 << h.depth) - 1));
    };
    const std::size_t form = static_cast<std::size_t>(h.colour_type * 5 + depth_code(h.depth)) * 8;
    std::size_t pos = 0;
    for (int k = 0; k < n; ++k) {
        const Pass& p = ps[k];
        m.prev.assign(p.row_bytes, 0);
        for (std::size_t r = 0; r < p.height; ++r) {
            const int filter = m.raw[pos++];
            check(filter <= 4, "a file taken with an unknown row filter");
            feature(kFilter, form + static_cast<std::size_t>(filter), 256);
            m.cur.assign(m.raw.begin() + static_cast<std::ptrdiff_t>(pos),
                         m.raw.begin() + static_cast<std::ptrdiff_t>(pos + p.row_bytes));
            pos += p.row_bytes;
            for (std::size_t i = 0; i < p.row_bytes; ++i) {
                const int a = i >= bpp ? m.cur[i - bpp] : 0, b = m.prev[i], cc = i >= bpp ? m.prev[i - bpp] : 0;
                const int add = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? paeth(a, b, cc) : 0;
                m.cur[i] = static_cast<std::uint8_t>(m.cur[i] + add);
            }
            for (std::size_t x = 0; x < p.width; ++x) {
                const std::size_t at =
                    ((p.y0 + r * p.dy) * std::size_t{h.width} + p.x0 + x * p.dx) * pixel_bytes;
                int s[4];
                for (int q = 0; q < ch; ++q) s[q] = sample(m.cur.data(), x * ch + q, h.depth);
                std::uint8_t* out = &m.px[at];
                switch (h.colour_type) {
                    case 3:
                        out[0] = static_cast<std::uint8_t>(s[0]);
                        break;
                    case 0:
                        out[0] = out[1] = out[2] = to8(s[0]);
                        out[3] = s[0] == key[0] ? 0 : 255;
                        break;
                    case 4:
                        out[0] = out[1] = out[2] = to8(s[0]);
                        out[3] = to8(s[1]);
                        break;
                    case 2:
                        out[0] = to8(s[0]);
                        out[1] = to8(s[1]);
                        out[2] = to8(s[2]);
                        out[3] = s[0] == key[0] && s[1] == key[1] && s[2] == key[2] ? 0 : 255;
                        break;
                    default:  // 6
                        for (int q = 0; q < 4; ++q) out[q] = to8(s[q]);
                        break;
                }
            }
            std::swap(m.prev, m.cur);
        }
    }
    return Data::kStored;
}

// ---------------------------------------------------------------------------
// The checks.

struct State {
    std::vector<Chunk> chunks, written;
    Chunks parsed;
    ModelImage model;
    shape::PngImage image, back;
    pack::IndexedImage picture;
    Bytes repaired, rgb;
    const shape::ColourMatcher matcher{shape::default_palette()};
};

using fuzz::model::nearest;

bool is_empty(const shape::PngImage& im) {
    if (im.width != 0 || im.height != 0 || im.indexed || im.palette_entries != 0 || !im.pixels.empty()) return false;
    for (int i = 0; i < 256; ++i)
        if (!(im.palette[i] == shape::Rgb{}) || im.index_alpha[i] != 0) return false;
    return true;
}

// read_bmp on the file: as decode_png refused it (why), or the picture of image.
void check_reader(State& s, shape::ByteSpan file, const std::string& why) {
    pack::IndexedImage& pic = s.picture;
    pic.width = 7;
    pic.height = 3;
    pic.px.assign(21, 0xA5);
    const std::string got = pack::read_bmp(file, s.matcher, pic).detail;
    check(got == why, "read_bmp refuses otherwise than decode_png");
    if (!why.empty()) {
        check(pic.width == 7 && pic.height == 3 && pic.px == Bytes(21, 0xA5), "picture changed by a refused file");
        return;
    }
    const shape::PngImage& im = s.image;
    check(pic.width == im.width && pic.height == im.height &&
              pic.px.size() == static_cast<std::size_t>(im.width) * static_cast<std::size_t>(im.height),
          "picture size");
    const shape::Palette& palette = s.matcher.palette();
    bool own = im.indexed && im.palette_entries >= 255;
    for (int i = 0; own && i < 255; ++i) own = im.palette[i] == palette.pal[i];
    feature(kReader, own ? 0 : im.indexed ? 1 : 2, 16);
    int scanned = 0;
    for (std::size_t i = 0; i < pic.px.size(); ++i) {
        int want;
        const int v = im.indexed ? im.pixels[i] : -1;
        if (v >= 0 && v < im.palette_entries && im.index_alpha[v] != 0 && im.palette[v] == palette.pal[v]) {
            want = v;
        } else {
            shape::Rgb c;
            int alpha;
            if (im.indexed) {
                c = im.palette[v];
                alpha = im.index_alpha[v];
            } else {
                const std::uint8_t* p = &im.pixels[4 * i];
                c = shape::Rgb{p[0], p[1], p[2]};
                alpha = p[3];
            }
            want = alpha == 0 ? 255 : s.matcher.match(c.R, c.G, c.B);
            if (alpha != 0 && scanned < 4 && i % 61 == 0) {
                ++scanned;
                check(want == nearest(palette, c.R, c.G, c.B), "the matcher's index is not the nearest colour's");
            }
        }
        if (pic.px[i] != want) fuzz::fail("picture pixel");
    }
    int last = -1;
    for (const pack::SharedColour& c : pic.shared) {
        check(c.taken > last && c.taken < 255 && c.pixels > 0 && !c.others.empty() &&
                  palette.pal[c.taken] == c.colour,
              "a shared colour listed out of order, twice or empty");
        last = c.taken;
        for (const std::uint8_t k : c.others)
            check(k > c.taken && k < 255 && palette.pal[k] == c.colour, "a shared colour's other entries");
    }
}

// The image written by the encoders and read back.
void check_round_trip(State& s) {
    const shape::PngImage& im = s.image;
    Bytes png;
    if (im.indexed) {
        png = shape::encode_png_indexed(im.width, im.height, im.pixels.data(), static_cast<std::size_t>(im.width),
                                        im.palette, im.index_alpha);
    } else {
        s.rgb.resize(static_cast<std::size_t>(im.width) * static_cast<std::size_t>(im.height) * 3);
        for (std::size_t i = 0; i < s.rgb.size() / 3; ++i) std::memcpy(&s.rgb[3 * i], &im.pixels[4 * i], 3);
        png = shape::encode_png_rgb(im.width, im.height, s.rgb.data(), 3 * static_cast<std::size_t>(im.width));
    }
    check(shape::is_png(png), "the encoder wrote no PNG");
    chunks_of(png.data(), png.size(), s.written);
    for (const Chunk& c : s.written) check(c.whole && c.crc_ok, "a chunk written with a wrong checksum");
    check(!s.written.empty() && s.written.back().is("IEND"), "the file written does not end with IEND");
    shape::PngImage& back = s.back;
    check(shape::decode_png(png, back).ok(), "the file written does not read back");
    check(back.width == im.width && back.height == im.height && back.indexed == im.indexed, "size read back");
    if (im.indexed) {
        feature(kRoundTrip, 0, 16);
        check(back.palette_entries == 256, "palette entries read back");
        for (int i = 0; i < 256; ++i)
            check(back.palette[i] == im.palette[i] && back.index_alpha[i] == im.index_alpha[i],
                  "palette read back");
        check(back.pixels == im.pixels, "indices read back");
    } else {
        feature(kRoundTrip, 1, 16);
        check(back.pixels.size() == im.pixels.size(), "pixels read back");
        for (std::size_t i = 0; i < im.pixels.size(); i += 4)
            if (std::memcmp(&back.pixels[i], &im.pixels[i], 3) != 0 || back.pixels[i + 3] != 255)
                fuzz::fail("pixel read back");
    }
}

// All the checks on one file; with_model when all its chunks' checksums match.
void check_file(State& s, const std::uint8_t* data, std::size_t size, bool with_model) {
    const shape::ByteSpan file(data, size);
    shape::PngImage& im = s.image;
    // An image that is not empty, to see that a refused file leaves it so.
    im.width = 123;
    im.height = 45;
    im.indexed = true;
    im.palette_entries = 7;
    im.palette[3] = shape::Rgb{1, 2, 3};
    im.index_alpha[5] = 9;
    im.pixels.assign(9, 1);
    const std::string why = shape::decode_png(file, im).detail;
    // The bitmap reader takes a file for a PNG by its signature (another for a BMP).
    const bool png = size >= 8 && std::memcmp(data, kSignature, 8) == 0;
    check(shape::is_png(file) == png, "is_png");
    if (png) check_reader(s, file, why);
    if (!why.empty()) {
        feature(kReason, hash_of(why.data(), why.size()), 512);
        check(is_empty(im), "image not reset by a refused file");
        return;
    }

    const std::vector<Chunk>& chunks = s.chunks;
    check(png, "a file taken without the signature");
    check(!chunks.empty() && chunks[0].is("IHDR") && chunks[0].whole && chunks[0].size == 13,
          "a file taken without an IHDR first");
    Chunks& c = s.parsed;
    read_chunks(data, chunks, c);
    const Header& h = c.h;
    check(h.width >= 1 && h.width <= 800 && h.height >= 1 && h.height <= 600, "a file taken of a size out of range");
    check(form_allowed(h.colour_type, h.depth) && h.compression == 0 && h.filter == 0 && h.interlace <= 1,
          "a file taken with an IHDR out of range");
    feature(kForm, static_cast<std::size_t>((h.colour_type * 5 + depth_code(h.depth)) * 2 + h.interlace), 256);
    check(im.width == static_cast<int>(h.width) && im.height == static_cast<int>(h.height), "image size");
    const bool indexed = h.colour_type == 3;
    check(im.indexed == indexed, "indexed or not");
    const std::size_t pixels = std::size_t{h.width} * h.height;
    check(im.pixels.size() == pixels * (indexed ? 1 : 4), "pixel bytes");
    if (indexed) {
        check(c.plte != nullptr && c.plte->size % 3 == 0 && c.plte->size >= 3 && c.plte->size <= 768,
              "an indexed file taken without a proper PLTE");
        const int entries = static_cast<int>(c.plte->size / 3);
        check(im.palette_entries == entries, "palette entries");
        const std::uint8_t* p = c.plte->data(data);
        const int alphas = c.trns != nullptr ? static_cast<int>(c.trns->size) : 0;
        for (int i = 0; i < 256; ++i) {
            const shape::Rgb want = i < entries ? shape::Rgb{p[3 * i], p[3 * i + 1], p[3 * i + 2]} : shape::Rgb{};
            check(im.palette[i] == want, "palette colour");
            if (with_model) check(im.index_alpha[i] == (i < alphas ? c.trns->data(data)[i] : 255), "index alpha");
            else check(i < entries || im.index_alpha[i] == 255, "alpha past the palette");
        }
        if (h.depth < 8)
            for (std::uint8_t v : im.pixels) check(v < 1 << h.depth, "an index of more bits than the depth");
    } else {
        check(im.palette_entries == 0, "palette entries of an image not indexed");
        for (int i = 0; i < 256; ++i)
            check(im.palette[i] == shape::Rgb{} && im.index_alpha[i] == 255, "palette of an image not indexed");
    }

    if (with_model) {
        const Data d = model_pixels(data, size, chunks, c, s.model);
        feature(kBlocks, static_cast<std::size_t>(d), 16);
        check(d != Data::kShort, "a file taken whose image data ends early");
        check(d != Data::kDamaged, "a file taken with damaged image data");
        if (d == Data::kStored) check(im.pixels == s.model.px, "pixels differ from the model's");
    }
    check_round_trip(s);
}

// A PNG's size by its header: the first chunk's width and height.
bool too_large(const std::uint8_t* data, std::size_t size) {
    if (size < 24 || std::memcmp(data, kSignature, 8) != 0) return false;
    const std::uint32_t w = be32(data + 16), h = be32(data + 20);
    return w <= 800 && h <= 600 && std::int64_t{w} * h > kMaxPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (too_large(data, size)) return 0;
    static State* s = new State;
    const bool png = size >= 8 && std::memcmp(data, kSignature, 8) == 0;
    if (png) chunks_of(data, size, s->chunks);
    else s->chunks.clear();
    bool all_ok = true;
    for (const Chunk& c : s->chunks) all_ok = all_ok && (!c.whole || c.crc_ok);
    check_file(*s, data, size, all_ok);
    if (all_ok) return 0;

    // Again with every whole chunk's checksum put right.
    s->repaired.assign(data, data + size);
    for (Chunk& c : s->chunks) {
        if (!c.whole || c.crc_ok) continue;
        const std::uint32_t crc = crc32(data + c.at + 4, std::size_t{c.size} + 4);
        for (int k = 0; k < 4; ++k) s->repaired[c.at + 8 + c.size + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
        c.crc_ok = true;
    }
    check_file(*s, s->repaired.data(), s->repaired.size(), true);
    return 0;
}
