// Writes the seed corpus of every fuzz harness: small valid files of each kind and a
// few damaged ones, all made here. Usage: make_fuzz_corpus DIR
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/binary_file.h"
#include "shape/shape_file.h"
#include "tests/support/bmp_forms.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Output directory from the command line. main sets it before the first seed function runs,
// because seed() builds its paths from it.
fs::path g_root;

// Stores one input as root/harness/name, making the harness's directory on first use. The file is
// truncated, so a rerun replaces the old content, and two seeds of the same name under one harness
// would leave just the later one.
void seed(const std::string& harness, const std::string& name, const Bytes& bytes) {
    fs::create_directories(g_root / harness);
    std::ofstream f(g_root / harness / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Takes text by its length, so an embedded NUL survives, provided the caller built the string with
// an explicit length. A plain literal would end at its first NUL.
void seed(const std::string& harness, const std::string& name, const std::string& text) {
    seed(harness, name, Bytes(text.begin(), text.end()));
}

void add_i32(Bytes& b, std::int32_t v) {
    std::uint8_t le[4];
    host::put_i32(le, v);
    b.insert(b.end(), le, le + 4);
}

// One icon to be laid out by shape_file(). Nothing checks that code agrees with the sizes in
// header, which is what lets the seeds pair a header with code that does not fit it.
struct Icon {
    shape::IconHeader header;
    Bytes code;
};

// Lays out a whole shape file: the four version characters, the count, a table of eight bytes per
// icon, then each icon's header directly followed by its code.
Bytes shape_file(const std::vector<Icon>& icons) {
    Bytes b = {'1', '.', '1', '0'};
    add_i32(b, static_cast<std::int32_t>(icons.size()));
    // The first icon starts right after the table, and each later one follows the header and code
    // before it. With three icons of 11 code bytes the offsets are 8 + 24 = 32, then 32 + 24 + 11
    // = 67, then 102.
    auto offset = static_cast<std::int32_t>(8 + 8 * icons.size());
    for (const Icon& icon : icons) {
        add_i32(b, offset);
        add_i32(b, 0);
        offset += static_cast<std::int32_t>(24 + icon.code.size());
    }
    for (const Icon& icon : icons) {
        std::uint8_t h[shape::kIconHeaderSize];
        shape::encode_icon_header(icon.header, h);
        b.insert(b.end(), h, h + sizeof h);
        b.insert(b.end(), icon.code.begin(), icon.code.end());
    }
    return b;
}

// A few shape files, valid and damaged, shared by the harnesses that read them.
std::vector<std::pair<std::string, Bytes>> shape_seeds() {
    // The other headers here are copies of this one with a few fields changed, so a change to
    // small reaches them too.
    shape::IconHeader small;  // 10 x 3, box 0..9 x 0..2
    small.height_m1 = 2;
    small.width_m1 = 9;
    small.xmax = 9;
    small.ymax = 2;
    const Bytes small_code = {3, 5, 0, 1, 10, 0, 1, 9, 3, 5, 0};
    shape::IconHeader shifted = small;  // negative box corner, moved to 0
    shifted.xmin = -3;
    shifted.ymin = -2;
    const Bytes runs = {254, 4, 6, 4, 1, 255, 1, 45, 3, 6, 0};
    shape::IconHeader wide = small;
    wide.width_m1 = 430;
    wide.xmax = 430;
    wide.ymax = 0;
    shape::IconHeader huge = small;
    // The last row is the largest 32-bit value, so a row count worked out as ymax - ymin + 1
    // overflows if it is done in 32 bits.
    huge.ymax = 0x7FFFFFFF;

    std::vector<std::pair<std::string, Bytes>> seeds;
    seeds.push_back({"one", shape_file({{small, small_code}})});
    seeds.push_back({"three", shape_file({{small, small_code}, {shifted, small_code}, {wide, runs}})});
    seeds.push_back({"empty", shape_file({})});
    seeds.push_back({"tall", shape_file({{huge, small_code}})});
    Bytes cut = shape_file({{small, small_code}, {wide, runs}});
    // The last icon has 11 code bytes. Dropping 7 leaves its header whole and its code stopping
    // after 4 bytes, without the closing 0.
    cut.resize(cut.size() - 7);
    seeds.push_back({"cut", cut});
    Bytes bad_offsets = shape_file({{small, small_code}, {small, small_code}});
    // Table entries are 8 bytes apart from byte 8, so these are the offsets of the first and
    // second icon. One is negative. The other lies far past the end, and adding the 24 header
    // bytes to it goes beyond the 32-bit range.
    host::put_i32(bad_offsets.data() + 8, -5);
    host::put_i32(bad_offsets.data() + 16, 0x7FFFFFF0);
    seeds.push_back({"bad-offsets", bad_offsets});
    Bytes many = {'1', '.', '1', '0'};
    // The file ends right after the count, so none of the 1001 announced table entries is there.
    add_i32(many, 1001);
    seeds.push_back({"many", many});
    return seeds;
}

// Builds inputs of two shape files: the length of the first in two bytes, low byte first, then
// both files. The largest seed, "three", has 137 bytes, so the length fits easily.
void headcopy_seeds() {
    auto shapes = shape_seeds();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        // Each of the seven files comes first, paired with every second one (one, empty, cut,
        // many), which gives 28 inputs instead of 49.
        for (std::size_t j = 0; j < shapes.size(); j += 2) {
            const Bytes& src = shapes[i].second;
            Bytes input = {static_cast<std::uint8_t>(src.size()),
                           static_cast<std::uint8_t>(src.size() >> 8)};
            input.insert(input.end(), src.begin(), src.end());
            input.insert(input.end(), shapes[j].second.begin(), shapes[j].second.end());
            seed("fuzz_headcopy", shapes[i].first + "-" + shapes[j].first, input);
        }
    }
}

void icondump_seeds() {
    for (const auto& [name, bytes] : shape_seeds()) seed("fuzz_icondump", name, bytes);
    shape::IconHeader h;  // 4 x 3, box 1..2 x 0..2
    h.height_m1 = 2;
    h.width_m1 = 3;
    h.xmin = 1;
    h.xmax = 2;
    h.ymax = 2;
    const Bytes code = {5, 1, 2, 0, 4, 9, 0, 1, 1, 3, 200, 0};
    seed("fuzz_icondump", "small", shape_file({{h, code}}));
    shape::IconHeader big = h;  // the largest bitmap, one line past the right edge
    big.height_m1 = 599;
    big.width_m1 = 799;
    big.xmin = 798;
    big.ymin = 599;
    big.ymax = 599;
    seed("fuzz_icondump", "largest", shape_file({{big, {7, 1, 2, 3, 0}}}));
    shape::IconHeader too_big = big;
    // Both fields hold the size less one, so this asks for 65536 x 65536 pixels, a product of 2^32
    // that 32 bits cannot hold. An ordinary icon follows, to be reached if the reader carries on
    // past this one.
    too_big.height_m1 = 65535;
    too_big.width_m1 = 65535;
    seed("fuzz_icondump", "dims-65535", shape_file({{too_big, code}, {h, code}}));
    shape::IconHeader edges = h;  // bounds of the check
    edges.xmin = -99;
    edges.ymin = 600;
    shape::IconHeader outside = h;
    // One step beyond the -99 above, so the two icons lie on either side of the limit.
    outside.xmin = -100;
    seed("fuzz_icondump", "edges", shape_file({{edges, code}, {outside, code}, {h, code}}));
    Bytes negative = shape_file({{h, code}});
    host::put_i32(negative.data() + 4, -1);
    seed("fuzz_icondump", "negative-count", negative);
    Bytes over = shape_file({{h, code}});
    host::put_i32(over.data() + 4, 5001);
    seed("fuzz_icondump", "count-5001", over);
    Bytes shared = shape_file({{h, code}, {h, code}, {h, code}});
    // The offsets were 32, 68 and 104. Byte 16 is the second entry, which becomes 32 like the
    // first, while the third still points to its own icon.
    host::put_i32(shared.data() + 16, host::get_i32(shared.data() + 8));  // two at one offset
    seed("fuzz_icondump", "shared-offset", shared);
    // One byte short of the version characters, so even these cannot be read whole.
    seed("fuzz_icondump", "short", Bytes{'1', '.', '1'});
}

// A 24-bit bitmap of rows of palette indices, top row first, with the fields at
// their usual places.
Bytes bitmap(int width, int height, const std::vector<int>& idx) {
    // Stored in file order, blue first. Entry 4 is therefore red 255, green 225, blue 225, the key
    // colour that pattern() relies on.
    static const std::uint8_t colours[][3] = {
        {0, 0, 0}, {0xAB, 0, 0}, {0, 0xAB, 0}, {0xFF, 0xFF, 0xFF}, {0xE1, 0xE1, 0xFF}, {0x57, 0x57, 0xFF}};
    // Rows are padded to a multiple of four bytes: a width of 10 needs 30 bytes and takes 32, a
    // width of 1 needs 3 and takes 4.
    const int stride = (3 * width + 3) / 4 * 4;
    Bytes b = {'B', 'M'};
    add_i32(b, 54 + stride * height);
    add_i32(b, 0);
    add_i32(b, 54);
    add_i32(b, 40);
    add_i32(b, width);
    add_i32(b, height);
    // Two 16-bit fields, one plane and 24 bits per pixel. The six zeros after them complete the 54
    // bytes of headers that the size and data offset above count on.
    b.insert(b.end(), {1, 0, 24, 0});
    for (int i = 0; i < 6; ++i) add_i32(b, 0);
    // A positive height means the bottom row is stored first, while idx has the top row first.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* c = colours[idx[static_cast<std::size_t>(y * width + x)] % 6];
            b.insert(b.end(), c, c + 3);  // blue, green, red
        }
        b.resize(b.size() + static_cast<std::size_t>(stride - 3 * width), 0);
    }
    return b;
}

// A picture of width x height with a pattern of runs, single pixels and key colour.
Bytes pattern(int width, int height) {
    std::vector<int> idx;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) idx.push_back(x < 2 || y == 0 ? 4 : (x / 3 + y) % 6);
    return bitmap(width, height, idx);
}

// Two bitmaps as one input of the bitmap harness: the first one's length, both.
Bytes pair(const Bytes& first, const Bytes& second) {
    // The length goes in 16 bits, low byte first, so the first bitmap must be under 65536 bytes.
    // The 20 x 20 one has 54 + 60 * 20 = 1254 bytes, written as 230, 4.
    Bytes b = {static_cast<std::uint8_t>(first.size()), static_cast<std::uint8_t>(first.size() >> 8)};
    b.insert(b.end(), first.begin(), first.end());
    b.insert(b.end(), second.begin(), second.end());
    return b;
}

// Sound pairs first, then pairs in which one header field is overwritten in place: the data offset
// is at byte 10, the width at 18 and the height at 22. Order within a pair matters, since the
// second bitmap is handled after the first.
void bitmap_seeds() {
    const Bytes one = bitmap(1, 1, {1});
    const Bytes key = bitmap(2, 2, {4, 4, 4, 4});
    const Bytes wide = pattern(20, 20);
    const Bytes narrow = pattern(10, 10);
    const Bytes row = pattern(800, 1);
    seed("fuzz_bitmap", "wide-then-narrow", pair(wide, narrow));
    seed("fuzz_bitmap", "one-then-key", pair(one, key));
    seed("fuzz_bitmap", "full-row-then-one", pair(row, one));
    seed("fuzz_bitmap", "runs", pair(bitmap(130, 1, std::vector<int>(130, 2)), pattern(7, 3)));
    Bytes negative = narrow;
    host::put_i32(negative.data() + 22, -10);  // top-down
    seed("fuzz_bitmap", "negative-height", pair(wide, negative));
    Bytes zero = narrow;
    host::put_i32(zero.data() + 18, 0);
    seed("fuzz_bitmap", "zero-width", pair(zero, narrow));
    Bytes huge = narrow;
    host::put_i32(huge.data() + 18, 0x7FFFFFFF);
    host::put_i32(huge.data() + 22, 0x7FFFFFFF);
    seed("fuzz_bitmap", "huge", pair(huge, one));
    Bytes far = narrow;
    host::put_i32(far.data() + 10, 1 << 30);
    seed("fuzz_bitmap", "offset-past-end", pair(one, far));
    Bytes cut = wide;
    // The top row is stored last, so it is the one that loses its final five bytes, one whole
    // pixel and part of another.
    cut.resize(cut.size() - 5);
    seed("fuzz_bitmap", "cut-short", pair(cut, narrow));
    // Thirty bytes end just after the bits-per-pixel field, before the compression field.
    seed("fuzz_bitmap", "header-only", pair(Bytes(wide.begin(), wide.begin() + 30), one));
}

// Every other form the bitmap reader takes, each first in its pair (so that the
// second, a plain 24-bit bitmap, sees what it left on the canvas), and run-length
// streams that skip, cut and end early.
void bitmap_form_seeds() {
    using bmp_forms::Form;
    // Nine pixels do not fill whole bytes at 1 or 4 bits each, so the packed forms have unused
    // bits at the row end.
    bmp_forms::Image im{9, 5, {}};
    const bmp_forms::Pixel colours[] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}, {255, 225, 225}};
    // Even rows are runs of three equal pixels and odd rows change at each pixel, which gives the
    // run-length forms both runs and literals to encode.
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            im.px.push_back(colours[(y % 2 == 0 ? x / 3 : x + y) % 5]);
    bmp_forms::Image alpha = im;
    for (std::size_t i = 0; i < alpha.px.size(); ++i) alpha.px[i].a = i % 4 == 0 ? 0 : 255;
    // masks are in the order red, green, blue, alpha; those not given keep the defaults of Form.
    auto make = [](const char* name, int header, int bits, std::uint32_t compression,
                   std::vector<std::uint32_t> masks = {}) {
        Form f;
        f.name = name;
        f.header_size = header;
        f.bits = bits;
        f.compression = compression;
        for (std::size_t k = 0; k < masks.size(); ++k) f.masks[k] = masks[k];
        return f;
    };
    std::vector<Form> forms = {
        make("1-bit", 40, 1, 0),       make("4-bit", 40, 4, 0),        make("8-bit", 40, 8, 0),
        make("8-bit-core", 12, 8, 0),  make("4-bit-core", 12, 4, 0),   make("24-bit-core", 12, 24, 0),
        make("8-bit-os2-16", 16, 8, 0), make("8-bit-os2-64", 64, 8, 0), make("8-bit-v4", 108, 8, 0),
        make("8-bit-v5", 124, 8, 0),   make("rle8", 40, 8, 1),         make("rle4", 40, 4, 2),
        make("rle8-v5", 124, 8, 1),    make("16-bit-555", 40, 16, 0),  make("32-bit", 40, 32, 0),
        make("24-bit-v5", 124, 24, 0),
        make("16-bit-565", 40, 16, 3, {0xF800, 0x07E0, 0x001F}),
        make("16-bit-555-h52", 52, 16, 3, {0x7C00, 0x03E0, 0x001F}),
        make("32-bit-fields", 40, 32, 3, {0xFF, 0xFF00, 0xFF0000}),
        make("32-bit-101010", 56, 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF}),
    };
    // Three table entries for a picture of five colours, so the table cannot hold them all.
    Form short_table = make("8-bit-short-table", 40, 8, 0);
    short_table.table_entries = 3;
    short_table.colours_used = 3;
    forms.push_back(short_table);
    Form top = make("24-bit-top-down", 40, 24, 0);
    top.top_down = true;
    forms.push_back(top);
    Form top8 = make("8-bit-top-down", 40, 8, 0);
    top8.top_down = true;
    forms.push_back(top8);
    const Bytes plain = pattern(12, 6);
    for (const Form& f : forms)
        seed("fuzz_bitmap", "form-" + f.name, pair(bmp_forms::encode(im, f), plain));
    // The seed's name is the first of each pair, so the form's own name stays empty.
    const std::vector<std::pair<const char*, Form>> alpha_forms = {
        {"32-bit-alpha-v5", make("", 124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000})},
        {"32-bit-alpha-h56", make("", 56, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000})},
        {"32-bit-alphabitfields", make("", 40, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000})},
        {"16-bit-1555", make("", 124, 16, 3, {0x7C00, 0x03E0, 0x001F, 0x8000})},
        {"16-bit-4444", make("", 108, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000})},
    };
    for (const auto& [name, f] : alpha_forms)
        seed("fuzz_bitmap", std::string("form-") + name, pair(bmp_forms::encode(alpha, f), plain));

    // Run-length streams on a 4 x 3 bitmap: runs and literals past the row end, moves
    // past the edge and the top, early ends of line, no end marker, data cut inside
    // a literal.
    const Bytes rle = bmp_forms::encode(im, make("", 40, 8, 1));
    // Where the pixel data starts. The bytes before it, headers and colour table, are reused for
    // each stream below.
    const std::size_t data = static_cast<std::size_t>(host::get_i32(rle.data() + 10));
    // In the first stream at 8 bits, 6 1 is a run of six on a row of four, 0 5 starts a literal of
    // five with a padding byte, 0 0 ends the line and 0 1 the bitmap. The last stream announces
    // nine literal pixels and stops after two bytes.
    const std::vector<std::pair<const char*, Bytes>> streams = {
        {"rle-past-edge", {6, 1, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 4, 2, 0, 1}},
        {"rle-moves", {1, 1, 0, 2, 10, 0, 1, 5, 0, 0, 0, 2, 1, 1, 1, 4, 0, 2, 0, 9, 4, 4}},
        {"rle-early-eol", {2, 1, 0, 0, 2, 2, 0, 0, 2, 3}},
        {"rle-cut-literal", {4, 1, 0, 0, 0, 9, 5, 6}},
    };
    for (const auto& [name, stream] : streams) {
        // The same bytes are read both ways: at 4 bits a run's second byte holds two alternating
        // indices, so 6 1 draws 0 1 0 1 0 1.
        for (const int bits : {8, 4}) {
            Bytes b(rle.begin(), rle.begin() + static_cast<std::ptrdiff_t>(data));
            // The copied header described the 9 x 5 picture. Size, depth, compression and data
            // length must be patched to suit the stream, while the data offset stays valid because
            // the stream is appended exactly there.
            host::put_i32(b.data() + 18, 4);
            host::put_i32(b.data() + 22, 3);
            host::put_u16(b.data() + 28, static_cast<std::uint16_t>(bits));
            host::put_i32(b.data() + 30, bits == 8 ? 1 : 2);
            host::put_i32(b.data() + 34, static_cast<std::int32_t>(stream.size()));
            b.insert(b.end(), stream.begin(), stream.end());
            seed("fuzz_bitmap", std::string(name) + (bits == 8 ? "-8" : "-4"), pair(b, plain));
        }
    }
}

void index_seeds() {
    seed("fuzz_index", "dumped",
         ";An index file generated by ICONDUMP\r\n;SHP= u.shp  PALETTE= default\r\n"
         "a.bmp\r\n;#2 was skipped\r\nwide.bmp\r\nb.bmp\r\n");
    // The last line has no line end, so its name is closed by the end of the file.
    seed("fuzz_index", "plain", "wide.bmp\na.bmp\nmissing.bmp\nb.bmp");
    seed("fuzz_index", "empty-line", "a.bmp\n\nb.bmp\n");
    seed("fuzz_index", "refused-first", "bad.bmp\nwide.bmp\nbad.bmp\n");
    // The short name after the two long lines shows whether reading picks up again at the right
    // place.
    seed("fuzz_index", "long-line", std::string(300, 'x') + "\n;" + std::string(130, 'c') + "\na.bmp\n");
    // The length of 27 is needed because of the NUL after the first name; without it the string
    // would stop at five characters. It must be updated when the text changes.
    seed("fuzz_index", "nul-and-ctrl-z", std::string("a.bmp\0junk\nb.bmp\n\x1A" "wide.bmp\n", 27));
    std::string many;
    // Even passes add an empty line and odd ones a name: 1001 lines, of which 500 hold names.
    for (int i = 0; i < 1001; ++i) many += i % 2 ? "b.bmp\n" : "\n";
    seed("fuzz_index", "1001", many);
    seed("fuzz_index", "comments-only", ";one\n;two\n");
}

void palette_seeds() {
    std::string sixteen = "JASC-PAL\r\n0100\r\n16\r\n";
    for (int i = 0; i < 16; ++i)
        sixteen += std::to_string(i * 16) + " " + std::to_string(255 - i) + " " +
                   std::to_string(i) + "\r\n";
    seed("fuzz_palette", "sixteen", sixteen);
    std::string many = "JASC-PAL\n0100\n300\n";
    // Goes past 256 entries, and from entry 256 on the red value no longer fits a byte either.
    for (int i = 0; i < 300; ++i) many += std::to_string(i) + " 1 2\n";
    seed("fuzz_palette", "three-hundred", many);
    // Announces four colours and gives one.
    seed("fuzz_palette", "short", "JASC-PAL\n0100\n4\n1 2 3\n");
    // Numbers beyond 32 bits, below 0 and just above 255, then a line with too few numbers and one
    // with a letter among them.
    seed("fuzz_palette", "odd-numbers", "a\nb\n3\n99999999999 -1 256\n-7\n1 x 3\n");
    seed("fuzz_palette", "two-lines", "JASC-PAL\n0100\n");
    // The literal is split because the 4 would otherwise be taken as a further digit of the hex
    // escape.
    seed("fuzz_palette", "ctrl-z", "JASC-PAL\n0100\n2\n1 2 3\x1A" "4 5 6\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_corpus DIR\n");
        return 1;
    }
    g_root = argv[1];
    headcopy_seeds();
    palette_seeds();
    icondump_seeds();
    bitmap_seeds();
    bitmap_form_seeds();
    index_seeds();
    return 0;
}
