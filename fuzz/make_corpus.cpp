// Writes the seed corpus of every fuzz harness: small valid files of each kind and a
// few damaged ones, all made here, each in DIR/<harness>. A whole-program harness
// takes the same input as its byte-level one and gets the same seeds.
// Usage: make_fuzz_corpus DIR
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "shapetools/bytes.h"
#include "shapetools/palette.h"
#include "shapetools/png.h"
#include "shapetools/shape_file.h"
#include "support/bmp_forms.h"
#include "support/png_forms.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The program's output directory, set once by main from its argument before the first seed is
// written. Each *_seeds function builds its inputs in memory and hands them to seed, which passes
// them to write_seed, the one place that touches the disk. The builders share small helpers for
// shape files, bitmaps and PNG files, and most damaged inputs start as a well-formed file with a
// few bytes then changed. The PNG part also adds seeds to the bitmap harness, so one directory can
// be filled from several functions.
fs::path g_root;

// Creates the harness directory when needed and replaces a file of the same name. A stream that
// failed to open ignores the write and stays failed, so the one test after the write also covers a
// failed open; either ends the whole program with status 1.
void write_seed(const std::string& harness, const std::string& name, const Bytes& bytes) {
    fs::create_directories(g_root / harness);
    std::ofstream f(g_root / harness / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
        std::fprintf(stderr, "make_fuzz_corpus: cannot write %s/%s\n", harness.c_str(), name.c_str());
        std::exit(1);
    }
}

// The two byte-level harnesses that have a whole-program twin are paired here, so a caller names
// just the byte-level one. Another pair must be added here or its twin gets no seeds.
void seed(const std::string& harness, const std::string& name, const Bytes& bytes) {
    write_seed(harness, name, bytes);
    if (harness == "fuzz_icondump") write_seed("fuzz_run_icondump", name, bytes);
    if (harness == "fuzz_index") write_seed("fuzz_run_iconpack", name, bytes);
}

// Takes the text byte for byte, with no line-end conversion. A plain string literal passed here
// stops at its first NUL when it becomes a std::string, so text with a NUL inside must go through
// literal.
void seed(const std::string& harness, const std::string& name, const std::string& text) {
    seed(harness, name, Bytes(text.begin(), text.end()));
}

void add_i32(Bytes& b, std::int32_t v) { shape::append_i32(b, v); }

// The whole of a string literal, NUL bytes inside it included.
template <std::size_t N>
std::string literal(const char (&text)[N]) {
    // N counts the terminating NUL, which is left off.
    return std::string(text, N - 1);
}

// One icon as shape_file lays it down. Nothing ties the header to the code: the code may hold
// fewer lines than the box asks for, or stop inside an operation, and several seeds rely on that.
struct Icon {
    shape::IconHeader header;
    Bytes code;
};

// Lays out the 4-byte version, the count, a table of 8 bytes an icon, then each header followed by
// its code. The first loop works out the offsets before any icon is written, so it must count the
// same sizes that the second one appends. With two icons of 11 code bytes the offsets are 8 + 16 =
// 24 and 24 + 24 + 11 = 59.
Bytes shape_file(const std::vector<Icon>& icons) {
    Bytes b = {'1', '.', '1', '0'};
    add_i32(b, static_cast<std::int32_t>(icons.size()));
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
    shape::IconHeader small;  // 10 x 3, box 0..9 x 0..2
    // The header stores width and height less one, so 2 and 9 stand for 3 rows of 10 pixels.
    small.height_m1 = 2;
    small.width_m1 = 9;
    small.xmax = 9;
    small.ymax = 2;
    // Row 0 is a literal of (3 - 1) / 2 = 1 pixel of colour 5, row 1 a skip over all 10 columns,
    // and row 2 a skip of 9 followed by one pixel in the last column. Each 0 ends a row.
    const Bytes small_code = {3, 5, 0, 1, 10, 0, 1, 9, 3, 5, 0};
    shape::IconHeader shifted = small;  // negative box corner, moved to 0
    // Moving the box down by 2 makes its rows 0 to 4, five in all, while small_code ends three.
    // The last two rows are therefore read from past the end of the code.
    shifted.xmin = -3;
    shifted.ymin = -2;
    // One row of exactly 431 pixels: repeats of 254 / 2 = 127 and 6 / 2 = 3, skips of 255 and 45,
    // and one literal pixel. This matches the width of the header below.
    const Bytes runs = {254, 4, 6, 4, 1, 255, 1, 45, 3, 6, 0};
    shape::IconHeader wide = small;
    wide.width_m1 = 430;
    wide.xmax = 430;
    wide.ymax = 0;
    shape::IconHeader huge = small;
    // The box goes down to the largest 32-bit row number, so adding one to ymax overflows and a
    // loop bounded by it alone would run far below the canvas.
    huge.ymax = 0x7FFFFFFF;

    std::vector<std::pair<std::string, Bytes>> seeds;
    seeds.push_back({"one", shape_file({{small, small_code}})});
    seeds.push_back({"three", shape_file({{small, small_code}, {shifted, small_code}, {wide, runs}})});
    seeds.push_back({"empty", shape_file({})});
    seeds.push_back({"tall", shape_file({{huge, small_code}})});
    Bytes cut = shape_file({{small, small_code}, {wide, runs}});
    // The last icon's code is 11 bytes, so 4 remain: the two repeats survive and draw 130 pixels,
    // and the row then stops without its end mark. The first icon is untouched.
    cut.resize(cut.size() - 7);
    seeds.push_back({"cut", cut});
    Bytes bad_offsets = shape_file({{small, small_code}, {small, small_code}});
    // Bytes 8 and 16 are the offset words of table entries 0 and 1. One becomes negative; the
    // other is positive but so large that adding the 24 header bytes no longer fits in a signed
    // 32-bit number.
    shape::put_i32(bad_offsets.data() + 8, -5);
    shape::put_i32(bad_offsets.data() + 16, 0x7FFFFFF0);
    seeds.push_back({"bad-offsets", bad_offsets});
    Bytes many = {'1', '.', '1', '0'};
    // The count promises 1001 icons, yet the file ends right after it, with no table at all.
    add_i32(many, 1001);
    seeds.push_back({"many", many});
    return seeds;
}

void headcopy_seeds() {
    auto shapes = shape_seeds();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        // Each shape serves as source, but only every second one as destination: with seven shapes
        // that is 7 x 4 = 28 inputs. An input is the source's length in two bytes, low byte first,
        // then the source and the destination, so a source must stay below 65536 bytes.
        for (std::size_t j = 0; j < shapes.size(); j += 2) {
            const Bytes& src = shapes[i].second;
            Bytes input = {static_cast<std::uint8_t>(src.size()),
                           static_cast<std::uint8_t>(src.size() >> 8)};
            input.insert(input.end(), src.begin(), src.end());
            input.insert(input.end(), shapes[j].second.begin(), shapes[j].second.end());
            seed("fuzz_headcopy", shapes[i].first + "-" + shapes[j].first, input);
        }
    }
    shape::IconHeader h;
    h.height_m1 = 1;
    h.width_m1 = 1;
    h.xmax = 1;
    h.ymax = 1;
    // The reserved fields and xmin differ between h and other, so it shows in the result which
    // header ended up where.
    h.reserved_a = 0x1234;
    const Icon icon{h, {5, 1, 2, 0, 5, 3, 4, 0}};
    shape::IconHeader other = h;
    other.xmin = -7;
    other.reserved_b = 0xBEEF;
    auto pair_of = [](const Bytes& src, const Bytes& dest) {
        Bytes input = {static_cast<std::uint8_t>(src.size()), static_cast<std::uint8_t>(src.size() >> 8)};
        input.insert(input.end(), src.begin(), src.end());
        input.insert(input.end(), dest.begin(), dest.end());
        return input;
    };
    // More icons in the destination: the extra ones take the source's last header.
    seed("fuzz_headcopy", "extra-dest-icons",
         pair_of(shape_file({{other, icon.code}}), shape_file({icon, icon, icon, icon})));
    // The source's last header cut by the end of the file.
    Bytes cut_src = shape_file({{other, icon.code}, {other, {}}});
    // The last icon has no code, so its header is the end of the file and loses 5 of its 24 bytes.
    cut_src.resize(cut_src.size() - 5);
    seed("fuzz_headcopy", "last-source-header-cut", pair_of(cut_src, shape_file({icon, icon, icon})));
    // Destination offsets that overlap, point into the table, or past the end.
    Bytes overlap = shape_file({icon, icon, icon, icon});
    // Table entries 1, 2 and 3 have their offsets at bytes 16, 24 and 32. Entry 1 now lies 10
    // bytes into the first icon's header, so a header written at one place changes part of the
    // other, and the order of the writes matters.
    shape::put_i32(overlap.data() + 16, shape::get_i32(overlap.data() + 8) + 10);
    // A header at offset 4 covers bytes 4 to 27, which are the count and the first table entries.
    shape::put_i32(overlap.data() + 24, 4);
    // A header here would need 24 bytes where 23 are left, so it misses by a single byte.
    shape::put_i32(overlap.data() + 32, static_cast<std::int32_t>(overlap.size()) - 23);
    seed("fuzz_headcopy", "odd-dest-offsets", pair_of(shape_file({{other, icon.code}, icon}), overlap));
    // A destination whose table is cut short by the end of the file.
    Bytes short_table = {'1', '.', '1', '0'};
    // The table should hold 40 entries of 8 bytes, but the file has only the first word of entry
    // 0, an offset of 0, and ends at byte 12.
    add_i32(short_table, 40);
    add_i32(short_table, 0);
    seed("fuzz_headcopy", "dest-table-cut", pair_of(shape_file({icon}), short_table));
}

void icondump_seeds() {
    for (const auto& [name, bytes] : shape_seeds()) seed("fuzz_icondump", name, bytes);
    shape::IconHeader h;  // 4 x 3, box 1..2 x 0..2
    h.height_m1 = 2;
    h.width_m1 = 3;
    h.xmin = 1;
    h.xmax = 2;
    h.ymax = 2;
    // From column 1: row 0 holds the literal pixels 1 and 2, row 1 two pixels of 9, and row 2 a
    // skip of one and then a single pixel of 200 in column 2.
    const Bytes code = {5, 1, 2, 0, 4, 9, 0, 1, 1, 3, 200, 0};
    seed("fuzz_icondump", "small", shape_file({{h, code}}));
    shape::IconHeader big = h;  // the largest bitmap, one line past the right edge
    big.height_m1 = 599;
    big.width_m1 = 799;
    // The three literal pixels given to this icon start at column 798, so two land in columns 798
    // and 799 and the third is dropped. Row 599 is the last one on the canvas.
    big.xmin = 798;
    big.ymin = 599;
    big.ymax = 599;
    seed("fuzz_icondump", "largest", shape_file({{big, {7, 1, 2, 3, 0}}}));
    shape::IconHeader too_big = big;
    // One more than the stored 65535 is 65536, which no longer fits in 16 bits and would become 0
    // there. The origin is within bounds, so the size alone rules this icon out; the plain icon
    // after it should still be extracted.
    too_big.height_m1 = 65535;
    too_big.width_m1 = 65535;
    seed("fuzz_icondump", "dims-65535", shape_file({{too_big, code}, {h, code}}));
    shape::IconHeader edges = h;  // bounds of the check
    // -99 and 600 are the outermost origins still accepted, while -100 is one too far. Row 600 is
    // already below the canvas, so the first of these icons is extracted but draws nothing.
    edges.xmin = -99;
    edges.ymin = 600;
    shape::IconHeader outside = h;
    outside.xmin = -100;
    seed("fuzz_icondump", "edges", shape_file({{edges, code}, {outside, code}, {h, code}}));
    Bytes negative = shape_file({{h, code}});
    shape::put_i32(negative.data() + 4, -1);
    seed("fuzz_icondump", "negative-count", negative);
    Bytes over = shape_file({{h, code}});
    // One more than the 5000 icons the model allows. The file has a real table entry only for icon
    // 0; later entries are taken from that icon's own header and code, and beyond the end of the
    // file the model uses offset 0.
    shape::put_i32(over.data() + 4, 5001);
    seed("fuzz_icondump", "count-5001", over);
    Bytes shared = shape_file({{h, code}, {h, code}, {h, code}});
    shape::put_i32(shared.data() + 16, shape::get_i32(shared.data() + 8));  // two at one offset
    seed("fuzz_icondump", "shared-offset", shared);
    // Three bytes cannot hold the count, which ends at byte 8; the model then counts no icons.
    seed("fuzz_icondump", "short", Bytes{'1', '.', '1'});

    // Line code that ends early, or inside a skip, a repeat or a literal.
    shape::IconHeader tall = h;
    // Six rows are due, but none of the four codes below gets past the second.
    tall.height_m1 = 5;
    tall.ymax = 5;
    // The code ends after a complete pixel in row 1, so the end of the data has to end that row
    // and the ones after it.
    seed("fuzz_icondump", "ends-early", shape_file({{tall, {4, 9, 0, 3, 7}}}));
    // The skip has no length byte and moves nothing.
    seed("fuzz_icondump", "cut-in-skip", shape_file({{tall, {4, 9, 0, 1}}}));
    // A repeat of 6 / 2 = 3 pixels without its colour byte: the model takes the colour as 255.
    seed("fuzz_icondump", "cut-in-repeat", shape_file({{tall, {4, 9, 0, 6}}}));
    // The literal announces (9 - 1) / 2 = 4 pixels but only two bytes follow; the other two count
    // as 255.
    seed("fuzz_icondump", "cut-in-literal", shape_file({{tall, {4, 9, 0, 9, 1, 2}}}));
    // A negative ymin (moved down to row 0), rows past the canvas's bottom, and
    // columns past its right edge.
    shape::IconHeader above = h;
    // Moved down by 5, the box covers rows 0 to -3 + 5 = 2, the three rows that the code holds.
    above.ymin = -5;
    above.ymax = -3;
    shape::IconHeader below = h;
    // Of the rows 598 to 700 only 598 and 599 are on the canvas, and decoding stops after them.
    below.ymin = 598;
    below.ymax = 700;
    shape::IconHeader right = h;
    right.xmin = 795;
    right.xmax = 810;
    // Two skips of 255 and ten pixels of colour 4, then a row of ten literal pixels. From column
    // 795 the first skip alone reaches the edge; in the second row five pixels fit, yet all ten
    // colour bytes must be consumed or the rest would be read as operations.
    const Bytes long_rows = {1, 255, 1, 255, 20, 4, 0, 21, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0};
    shape::IconHeader edge = h;
    // In its first row the icon goes 790 + 7 = 797 and then fills 797 to 799 exactly. In the
    // second it reaches column 796 by two pixels and a skip of 4, and the last of five literal
    // pixels falls off the edge.
    edge.xmin = 790;
    seed("fuzz_icondump", "off-the-canvas",
         shape_file({{above, code}, {below, long_rows}, {right, long_rows}, {h, code},
                     {edge, {1, 7, 6, 9, 0, 5, 1, 2, 1, 4, 11, 7, 7, 7, 7, 7, 0}}}));
    // A large icon, then small ones: each must start from a clear canvas.
    shape::IconHeader large = h;
    large.width_m1 = 99;
    large.height_m1 = 49;
    large.xmax = 99;
    large.ymax = 49;
    Bytes fill;
    // Every row is a repeat of 200 / 2 = 100 pixels in a colour equal to its row number, so
    // whatever is left over on the canvas tells which row it came from.
    for (int y = 0; y < 50; ++y) fill.insert(fill.end(), {200, static_cast<std::uint8_t>(y), 0});
    // This icon draws at rows 20 to 22 from column 40, outside the 4 x 3 cells at the top left
    // that its bitmap takes. Its bitmap should hold the key colour alone, and anything else comes
    // from an earlier icon. The closing icon, a bare end of row, has a large bitmap with nothing
    // drawn.
    shape::IconHeader offset_small = h;
    offset_small.xmin = 40;
    offset_small.ymin = 20;
    offset_small.ymax = 22;
    seed("fuzz_icondump", "large-then-small",
         shape_file({{large, fill}, {h, code}, {offset_small, code}, {large, {0}}}));
}

// A 24-bit bitmap of rows of palette indices, top row first, with the fields at
// their usual places.
Bytes bitmap(int width, int height, const std::vector<int>& idx) {
    // Stored as blue, green, red, the order of a 24-bit bitmap. Index 4 is the key colour, with
    // red 0xFF and the other two 0xE1.
    static const std::uint8_t colours[][3] = {
        {0, 0, 0}, {0xAB, 0, 0}, {0, 0xAB, 0}, {0xFF, 0xFF, 0xFF}, {0xE1, 0xE1, 0xFF}, {0x57, 0x57, 0xFF}};
    // Rows are padded to a multiple of 4 bytes: 10 pixels take 30 bytes, and (30 + 3) / 4 * 4 =
    // 32.
    const int stride = (3 * width + 3) / 4 * 4;
    Bytes b = {'B', 'M'};
    // The rows start at 54, after the 14-byte file header and the 40-byte information header. The
    // callers below patch fields by their place: 10 for the offset of the rows, 14 for the header
    // size, 18 for the width, 22 for the height.
    add_i32(b, 54 + stride * height);
    add_i32(b, 0);
    add_i32(b, 54);
    add_i32(b, 40);
    add_i32(b, width);
    add_i32(b, height);
    // One plane and 24 bits a pixel, two bytes each. The six zero words that follow complete the
    // 40-byte header and include the compression, 0 for none.
    b.insert(b.end(), {1, 0, 24, 0});
    for (int i = 0; i < 6; ++i) add_i32(b, 0);
    // A positive height means that the bottom row is stored first.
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
    // The top row and the first two columns are key colour. Elsewhere x / 3 gives runs of three
    // equal pixels, shifted by one colour a row, and column 2 is a single pixel because the key
    // colour covers the rest of its run.
    std::vector<int> idx;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) idx.push_back(x < 2 || y == 0 ? 4 : (x / 3 + y) % 6);
    return bitmap(width, height, idx);
}

// Two bitmaps as one input of the bitmap harness: the first one's length, both.
Bytes pair(const Bytes& first, const Bytes& second) {
    // The length has two bytes, low byte first, so the first file must be shorter than 65536
    // bytes. The 800 x 1 pattern is 54 + 2400 = 2454 bytes long, written as 0x96, 0x09.
    Bytes b = {static_cast<std::uint8_t>(first.size()), static_cast<std::uint8_t>(first.size() >> 8)};
    b.insert(b.end(), first.begin(), first.end());
    b.insert(b.end(), second.begin(), second.end());
    return b;
}

void bitmap_seeds() {
    const Bytes one = bitmap(1, 1, {1});
    const Bytes key = bitmap(2, 2, {4, 4, 4, 4});
    const Bytes wide = pattern(20, 20);
    const Bytes narrow = pattern(10, 10);
    const Bytes row = pattern(800, 1);
    // The second picture is smaller than the first, so cells that the first left behind would show
    // around it.
    seed("fuzz_bitmap", "wide-then-narrow", pair(wide, narrow));
    seed("fuzz_bitmap", "one-then-key", pair(one, key));
    seed("fuzz_bitmap", "full-row-then-one", pair(row, one));
    // The largest repeat in line code is 254 / 2 = 127 pixels, so a row of 130 equal pixels does
    // not fit in one.
    seed("fuzz_bitmap", "runs", pair(bitmap(130, 1, std::vector<int>(130, 2)), pattern(7, 3)));
    Bytes negative = narrow;
    shape::put_i32(negative.data() + 22, -10);  // top-down
    seed("fuzz_bitmap", "negative-height", pair(wide, negative));
    Bytes zero = narrow;
    // Only the width field changes; the height and the rows stay as they were.
    shape::put_i32(zero.data() + 18, 0);
    seed("fuzz_bitmap", "zero-width", pair(zero, narrow));
    Bytes huge = narrow;
    // Three times this width, or width times height, overflows 32 bits, while the file holds just
    // the rows of a 10 x 10 picture.
    shape::put_i32(huge.data() + 18, 0x7FFFFFFF);
    shape::put_i32(huge.data() + 22, 0x7FFFFFFF);
    seed("fuzz_bitmap", "huge", pair(huge, one));
    Bytes far = narrow;
    shape::put_i32(far.data() + 10, 1 << 30);
    seed("fuzz_bitmap", "offset-past-end", pair(one, far));
    Bytes cut = wide;
    // A row of 20 pixels takes 60 bytes without padding, and the top row is stored last. Without
    // the final 5 bytes its pixel 18 keeps one byte of three and pixel 19 none.
    cut.resize(cut.size() - 5);
    seed("fuzz_bitmap", "cut-short", pair(cut, narrow));
    // Thirty bytes reach just past the bit depth at 28 and 29: the size and depth can be read, but
    // the header is incomplete and there are no rows.
    seed("fuzz_bitmap", "header-only", pair(Bytes(wide.begin(), wide.begin() + 30), one));
    // The tools' own form needs only the first 40 bytes of a longer header, and
    // takes its rows from wherever the offset says, inside the header too.
    Bytes v5 = narrow;
    shape::put_i32(v5.data() + 14, 124);
    seed("fuzz_bitmap", "plain-v5-header-cut", pair(v5, one));
    // The file has 54 + 48 = 102 bytes for a 4 x 4 picture with rows of 12 bytes. From offset 30
    // the first two stored rows come out of the header's last 24 bytes, and the other two from the
    // original pixel data.
    Bytes inside = Bytes(narrow.begin(), narrow.begin() + 54 + 3 * 4 * 4);
    shape::put_i32(inside.data() + 18, 4);
    shape::put_i32(inside.data() + 22, 4);
    shape::put_i32(inside.data() + 10, 30);
    seed("fuzz_bitmap", "plain-rows-in-header", pair(inside, narrow));
}

// Every other form the bitmap reader takes, each first in its pair (so that the
// second, a plain 24-bit bitmap, sees what it left on the canvas), and run-length
// streams that skip, cut and end early.
void bitmap_form_seeds() {
    using bmp_forms::Form;
    // With a width of 9, rows of 1-bit and 4-bit pixels end in a partly used byte. Even rows are
    // made of runs of three and odd rows change colour at every pixel, which gives the run-length
    // forms both repeats and literals.
    bmp_forms::Image im{9, 5, {}};
    const bmp_forms::Pixel colours[] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}, {255, 225, 225}};
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            im.px.push_back(colours[(y % 2 == 0 ? x / 3 : x + y) % 5]);
    bmp_forms::Image alpha = im;
    // Every fourth pixel is transparent. As 9 is not a multiple of 4, the transparent columns move
    // from row to row: 0, 4, 8 in the first and 3, 7 in the second.
    for (std::size_t i = 0; i < alpha.px.size(); ++i) alpha.px[i].a = i % 4 == 0 ? 0 : 255;
    // The compression numbers are those of the BMP format: 0 none, 1 and 2 run lengths of 8 and 4
    // bits, 3 bit masks, 6 bit masks with alpha. Masks go in the order red, green, blue, alpha;
    // those not given keep the form's defaults.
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
    // The colour table has 3 entries although 8-bit pixels could name 256, so the rows begin
    // earlier than after a full table, and the count in the header says so.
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
    // These forms have a fourth mask for the alpha bits, and they encode the picture that has
    // transparent pixels.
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
    // The field at byte 10 gives the start of the rows. Everything before it, header and colour
    // table, is reused for the streams below, and only the run-length data is replaced.
    const std::size_t data = static_cast<std::size_t>(shape::get_i32(rle.data() + 10));
    // A pair is a count and a value; after a 0 comes 0 for end of line, 1 for end of bitmap, 2 for
    // a move right and up, or a literal count padded to an even number of bytes. The first stream
    // thus puts 6 pixels in a row of 4 and then five more, and the last announces 9 literals with
    // two bytes left.
    const std::vector<std::pair<const char*, Bytes>> streams = {
        {"rle-past-edge", {6, 1, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 4, 2, 0, 1}},
        {"rle-moves", {1, 1, 0, 2, 10, 0, 1, 5, 0, 0, 0, 2, 1, 1, 1, 4, 0, 2, 0, 9, 4, 4}},
        {"rle-early-eol", {2, 1, 0, 0, 2, 2, 0, 0, 2, 3}},
        {"rle-cut-literal", {4, 1, 0, 0, 0, 9, 5, 6}},
    };
    for (const auto& [name, stream] : streams) {
        // The same bytes are read at both depths. At 4 bits a value byte holds two pixels, so the
        // two bytes left in the cut literal are four pixels instead of two.
        for (const int bits : {8, 4}) {
            Bytes b(rle.begin(), rle.begin() + static_cast<std::ptrdiff_t>(data));
            // The reused header must describe the new data: width 4, height 3, then the bit depth,
            // the matching compression number and the length of the stream.
            shape::put_i32(b.data() + 18, 4);
            shape::put_i32(b.data() + 22, 3);
            shape::put_u16(b.data() + 28, static_cast<std::uint16_t>(bits));
            shape::put_i32(b.data() + 30, bits == 8 ? 1 : 2);
            shape::put_i32(b.data() + 34, static_cast<std::int32_t>(stream.size()));
            b.insert(b.end(), stream.begin(), stream.end());
            seed("fuzz_bitmap", std::string(name) + (bits == 8 ? "-8" : "-4"), pair(b, plain));
        }
    }
}

// ---------------------------------------------------------------------------
// PNG files: every colour type and bit depth, interlaced or not, with colour keys
// and palette alpha, rows of every filter, image data in stored blocks (so that
// the harness's model sees every pixel) and compressed by the encoders, and
// damaged ones.

std::uint16_t png_noise(std::size_t i, int depth) {
    // A fixed mix of the index, so the corpus comes out the same on every run. The result is
    // masked to the depth, for example 0 to 15 at depth 4, and index 0 gives 0.
    std::uint32_t h = static_cast<std::uint32_t>(i) * 2654435761u;
    h ^= h >> 13;
    h *= 2246822519u;
    h ^= h >> 16;
    return static_cast<std::uint16_t>(depth == 16 ? h & 0xFFFF : h & ((1u << depth) - 1));
}

png_forms::Form png_form(int width, int height, int colour_type, int depth, bool interlaced = false) {
    png_forms::Form f;
    f.width = width;
    f.height = height;
    f.colour_type = colour_type;
    f.depth = depth;
    f.interlaced = interlaced;
    return f;
}

// One value for each channel of each pixel, so a 5 x 3 RGB picture has 45. Values stay within the
// depth, but for an indexed picture they may exceed the number of palette entries.
std::vector<std::uint16_t> png_samples(const png_forms::Form& f) {
    std::vector<std::uint16_t> s(static_cast<std::size_t>(f.width) * f.height * png_forms::channels(f.colour_type));
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = png_noise(i, f.depth);
    return s;
}

// Green falls by one an entry, so up to 256 entries all differ even where the blue value wraps
// around.
Bytes plte_of(int entries) {
    Bytes b;
    for (int i = 0; i < entries; ++i)
        b.insert(b.end(), {static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>(i * 7)});
    return b;
}

// The file's chunks as (offset of the length field, data size).
std::vector<std::pair<std::size_t, std::size_t>> png_chunks(const Bytes& png) {
    // Starts after the 8-byte signature and steps by 12 + n: length, type and checksum take 4
    // bytes each around the n data bytes. IHDR at 8 has 13 data bytes, so the next chunk is at 33.
    // Neither the checksum nor whether the data fits in the file is looked at.
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t n = static_cast<std::size_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 |
                              png[at + 3];
        out.push_back({at, n});
        at += 12 + n;
    }
    return out;
}

// The file of form f (one IDAT chunk, in one stored block) with its rows filtered:
// row r of every pass by filter (r + first) % 5.
Bytes png_filtered(const png_forms::Form& f, const std::vector<std::uint16_t>& samples, int first) {
    // The form must yield a single IDAT chunk with a single stored block, since the rows are cut
    // out of it by fixed offsets. They are then filtered in place, and a new IDAT chunk takes the
    // old one's position.
    Bytes png = png_forms::encode(f, samples);
    std::size_t idat = 0, idat_size = 0;
    for (const auto& [at, n] : png_chunks(png))
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
            idat = at;
            idat_size = n;
        }
    // zlib header (2), one stored block's header (5), the rows, the Adler-32 (4).
    Bytes raw(png.begin() + static_cast<std::ptrdiff_t>(idat + 8 + 7),
              png.begin() + static_cast<std::ptrdiff_t>(idat + 8 + idat_size - 4));
    // Start and step of the seven passes of PNG interlacing. A picture that is not interlaced is
    // treated as one pass that starts at 0 and steps by 1.
    static const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static const int dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    const int bits = png_forms::channels(f.colour_type) * f.depth;
    // Filters look back by one whole pixel, or by one byte when pixels are smaller than that: 1
    // for 4-bit grey, 6 for 16-bit RGB.
    const std::size_t bpp = static_cast<std::size_t>(bits < 8 ? 1 : bits / 8);
    std::size_t pos = 0;
    for (int pass = 0; pass < (f.interlaced ? 7 : 1); ++pass) {
        const int sx = f.interlaced ? x0[pass] : 0, sy = f.interlaced ? y0[pass] : 0;
        const int stepx = f.interlaced ? dx[pass] : 1, stepy = f.interlaced ? dy[pass] : 1;
        // A pass without columns has no rows in the data, not even filter bytes, so pos must not
        // move. A width of 4 leaves the second pass empty, as it starts at column 4.
        if (sx >= f.width) continue;
        // The columns of this pass, rounded up: at width 9 the first pass has (9 + 7) / 8 = 2,
        // columns 0 and 8.
        const std::size_t w = static_cast<std::size_t>((f.width - sx + stepx - 1) / stepx);
        const std::size_t row_bytes = (w * static_cast<std::size_t>(bits) + 7) / 8;
        // The row above the first one of a pass counts as all zero, so prev starts afresh for each
        // pass.
        Bytes prev(row_bytes, 0);
        for (int y = sy, r = 0; y < f.height; y += stepy, ++r) {
            const int filter = (r + first) % 5;
            raw[pos] = static_cast<std::uint8_t>(filter);
            // A copy of the row before filtering. Left and upper neighbours must be the original
            // bytes, and raw is overwritten as the loop goes along.
            const Bytes row(raw.begin() + static_cast<std::ptrdiff_t>(pos + 1),
                            raw.begin() + static_cast<std::ptrdiff_t>(pos + 1 + row_bytes));
            for (std::size_t i = 0; i < row_bytes; ++i) {
                const int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
                // The Paeth choice takes whichever of left, above and upper left is nearest to a +
                // b - c, with ties settled in that order. For a = 10, b = 20, c = 12 the estimate
                // is 18, the distances are 8, 2 and 6, and b is chosen.
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                const int predicted = filter == 1   ? a
                                      : filter == 2 ? b
                                      : filter == 3 ? (a + b) / 2
                                      : filter == 4 ? (pa <= pb && pa <= pc ? a : pb <= pc ? b : c)
                                                    : 0;
                // The difference is kept modulo 256, so 3 - 5 is stored as 254.
                raw[pos + 1 + i] = static_cast<std::uint8_t>(row[i] - predicted);
            }
            prev = row;
            pos += 1 + row_bytes;
        }
    }
    // The block and the chunk are built anew because the old checksums covered the unfiltered
    // rows. The 12 added below to the old data size skips the old chunk's length, type and
    // checksum.
    const Bytes chunk = png_forms::chunk("IDAT", png_forms::zlib_stored(raw));
    Bytes out(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(idat));
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(idat + 12 + idat_size), png.end());
    return out;
}

void png_seeds() {
    struct FormCase {
        const char* name;
        int colour_type, depth;
    };
    const FormCase forms[] = {
        {"grey-1", 0, 1},  {"grey-2", 0, 2},  {"grey-4", 0, 4},     {"grey-8", 0, 8},      {"grey-16", 0, 16},
        {"rgb-8", 2, 8},   {"rgb-16", 2, 16}, {"indexed-1", 3, 1},  {"indexed-2", 3, 2},   {"indexed-4", 3, 4},
        {"indexed-8", 3, 8}, {"grey-alpha-8", 4, 8}, {"grey-alpha-16", 4, 16}, {"rgba-8", 6, 8}, {"rgba-16", 6, 16},
    };
    for (const FormCase& c : forms) {
        for (const bool interlaced : {false, true}) {
            // At 9 x 7 all seven passes have pixels, as the latest start is column 4 or row 4. The
            // 5 x 3 picture makes rows of less than 8-bit pixels end inside a byte.
            png_forms::Form f = png_form(interlaced ? 9 : 5, interlaced ? 7 : 3, c.colour_type, c.depth, interlaced);
            // The palette has 2, 4, 16 or 32 entries. At depth 8 it stops at 32 although samples
            // go up to 255, so many pixels point past its end.
            if (c.colour_type == 3) f.chunks.push_back({"PLTE", plte_of(1 << std::min(c.depth, 5))});
            const std::vector<std::uint16_t> samples = png_samples(f);
            const std::string name = std::string(c.name) + (interlaced ? "-interlaced" : "");
            seed("fuzz_png", name, png_forms::encode(f, samples));
            // Three plain rows get filters 1, 2 and 3. In the interlaced picture each pass starts
            // at filter 2, and a pass of four rows goes on through 3 and 4 to 0, so the two
            // together use all five.
            seed("fuzz_png", name + "-filtered", png_filtered(f, samples, interlaced ? 2 : 1));
        }
    }

    // Colour keys and palette alpha; a key with bits above the depth.
    auto key = [](std::initializer_list<std::uint16_t> values) {
        Bytes b;
        for (std::uint16_t v : values) b.insert(b.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
        return b;
    };
    {
        png_forms::Form f = png_form(6, 4, 0, 4);
        f.chunks.push_back({"tRNS", key({0x0003})});
        seed("fuzz_png", "grey-4-key", png_forms::encode(f, png_samples(f)));
        // The lowest 4 bits are still 3; the key differs from the one before only in bits that a
        // 4-bit sample does not have.
        f.chunks[0].second = key({0xFF03});
        seed("fuzz_png", "grey-4-key-high-bits", png_forms::encode(f, png_samples(f)));
        png_forms::Form g = png_form(6, 4, 0, 16);
        std::vector<std::uint16_t> s = png_samples(g);
        // Sample 3 equals the key, while sample 4 shares only its high byte. A comparison made
        // after cutting the samples down to 8 bits would treat both as transparent.
        s[3] = 0x12FF;
        s[4] = 0x1234;
        g.chunks.push_back({"tRNS", key({0x12FF})});
        seed("fuzz_png", "grey-16-key", png_filtered(g, s, 3));
        png_forms::Form rgb = png_form(4, 4, 2, 8);
        std::vector<std::uint16_t> t = png_samples(rgb);
        // Samples 3 to 5 are the second pixel, which now matches the key in all three channels.
        t[3] = 0x11;
        t[4] = 0x22;
        t[5] = 0x33;
        rgb.chunks.push_back({"tRNS", key({0x11, 0x22, 0x33})});
        seed("fuzz_png", "rgb-8-key", png_forms::encode(rgb, t));
        rgb.chunks.insert(rgb.chunks.begin(), {"tRNS", key({0x11, 0x22})});  // wrong size: passed over
        seed("fuzz_png", "rgb-8-key-after-a-short-one", png_forms::encode(rgb, t));
        png_forms::Form ix = png_form(5, 5, 3, 8);
        ix.chunks.push_back({"PLTE", plte_of(12)});
        // Alpha for the first four of the 12 entries; in PNG, entries without one are opaque.
        ix.chunks.push_back({"tRNS", {0, 128, 255, 7}});
        seed("fuzz_png", "indexed-8-alpha", png_forms::encode(ix, png_samples(ix)));
        std::swap(ix.chunks[0], ix.chunks[1]);  // tRNS before PLTE: passed over
        seed("fuzz_png", "indexed-8-alpha-before-palette", png_forms::encode(ix, png_samples(ix)));
    }

    // Painted in the built-in palette: indices kept, 255 and alpha 0 transparent.
    {
        const shape::Palette palette = shape::default_palette();
        Bytes plte;
        for (const shape::Rgb& c : palette.pal) plte.insert(plte.end(), {c.R, c.G, c.B});
        png_forms::Form f = png_form(8, 4, 3, 8);
        f.chunks.push_back({"PLTE", plte});
        Bytes alpha(256, 255);
        alpha[9] = 0;
        alpha[255] = 0;
        f.chunks.push_back({"tRNS", alpha});
        std::vector<std::uint16_t> s = png_samples(f);
        // Noise might miss the two transparent indices, so the first two pixels are set to them.
        s[0] = 255;
        s[1] = 9;
        seed("fuzz_png", "in-palette", png_forms::encode(f, s));
        seed("fuzz_bitmap", "png-in-palette-then-bmp", pair(png_forms::encode(f, s), pattern(12, 6)));
        // The palette loses its last colour, so the pixel of index 255 now points just past its
        // end. The tRNS chunk goes too, since its 256 values would outnumber the colours.
        f.chunks[0].second.resize(255 * 3);
        f.chunks.pop_back();
        seed("fuzz_png", "in-palette-255", png_forms::encode(f, s));
        f.chunks[0].second[3 * 17] ^= 1;  // one colour off: matched instead
        seed("fuzz_png", "almost-in-palette", png_forms::encode(f, s));

        // Compressed, as the encoders write them.
        std::vector<std::uint8_t> idx(8 * 5), rgb(8 * 5 * 3);
        // As 37 is odd, the 40 indices all differ, which leaves deflate no repeats to work with.
        for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<std::uint8_t>(i * 37 % 256);
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(png_noise(i, 8));
        std::uint8_t alphas[256];
        for (int i = 0; i < 256; ++i) alphas[i] = i == 255 ? 0 : 255;
        seed("fuzz_png", "encoded-indexed", shape::encode_png_indexed(8, 5, idx.data(), 8, palette.pal, alphas));
        seed("fuzz_png", "encoded-rgb", shape::encode_png_rgb(8, 5, rgb.data(), 24));
        // Runs that deflate compresses (the others it keeps in stored blocks).
        for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<std::uint8_t>(i / 9);
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i / 30 * 40);
        seed("fuzz_png", "encoded-indexed-runs", shape::encode_png_indexed(8, 5, idx.data(), 8, palette.pal, alphas));
        seed("fuzz_png", "encoded-rgb-runs", shape::encode_png_rgb(8, 5, rgb.data(), 24));
    }

    // Damaged and odd files.
    png_forms::Form f = png_form(7, 5, 2, 8);
    const std::vector<std::uint16_t> samples = png_samples(f);
    const Bytes good = png_forms::encode(f, samples);
    // Every change is made to a fresh copy of the good file, so the seeds do not build on each
    // other. The byte positions used below hold for this one form: IHDR first, a single stored
    // IDAT, then IEND.
    auto damaged = [&](const char* name, const std::function<void(Bytes&)>& change) {
        Bytes b = good;
        change(b);
        seed("fuzz_png", name, b);
    };
    const auto chunks = png_chunks(good);  // IHDR, IDAT, IEND
    const std::size_t idat = chunks[1].first;
    // IHDR has its data at bytes 16 to 28 and its checksum at 29 to 32.
    damaged("bad-checksum", [](Bytes& b) { b[29] ^= 0x40; });
    // Of the 22 data bytes that remain, 7 are the zlib and block headers. The other 15 end inside
    // the first row, which takes 1 + 21 bytes.
    damaged("cut-in-image-data", [&](Bytes& b) { b.resize(idat + 30); });
    damaged("no-iend", [&](Bytes& b) { b.resize(chunks[2].first); });
    damaged("no-idat-checksum", [&](Bytes& b) { b.resize(chunks[2].first - 4); });
    damaged("signature-only", [](Bytes& b) { b.resize(8); });
    // The first byte after the zlib and block headers is the first row's filter number, and PNG
    // knows only 0 to 4.
    damaged("bad-filter", [&](Bytes& b) { b[idat + 8 + 7] = 6; });
    // Bytes 3 and 4 of the data are the block's length and 5 and 6 its complement; after this
    // change they no longer agree.
    damaged("stored-lengths-differ", [&](Bytes& b) { b[idat + 8 + 5] ^= 1; });
    // Binary 111: the last-block bit and block type 3, which deflate reserves.
    damaged("block-type-3", [&](Bytes& b) { b[idat + 8 + 2] = 7; });
    // The low four bits name the method: 9 here, where deflate is 8.
    damaged("zlib-header", [&](Bytes& b) { b[idat + 8] = 0x79; });
    // The checksum covers the type and the data, hence n + 4 bytes from at + 4, and is stored high
    // byte first. For IHDR, with at = 8 and n = 13, it goes to bytes 29 to 32.
    auto fix = [](Bytes& b, std::size_t at, std::size_t n) {
        const std::uint32_t crc = png_forms::crc32(&b[at + 4], n + 4);
        for (int k = 0; k < 4; ++k) b[at + 8 + n + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    };
    // IHDR fields out of range, the checksum put right.
    const std::vector<std::pair<const char*, std::vector<std::pair<std::size_t, std::uint8_t>>>> ihdr_changes = {
        {"width-801", {{18, 0x03}, {19, 0x21}}}, {"height-601", {{22, 0x02}, {23, 0x59}}},
        {"width-0", {{19, 0}}},                  {"depth-4-rgb", {{24, 4}}},
        {"colour-type-5", {{25, 5}}},            {"compression-1", {{26, 1}}},
        {"interlace-2", {{28, 2}}},
    };
    // The positions are bytes of the IHDR data, which begins at 16: width, height, depth, colour
    // type, compression, filter, interlace. 0x0321 is 801 and 0x0259 is 601, one beyond the canvas
    // each. With the checksum renewed, a reader gets as far as the field itself.
    for (const auto& [name, changes] : ihdr_changes) {
        Bytes b = good;
        for (const auto& [at, value] : changes) b[at] = value;
        fix(b, 8, 13);
        seed("fuzz_png", name, b);
    }
    // Image data in pieces, broken up by another chunk, chunks before and after it.
    png_forms::Form split = f;
    split.idat_size = 9;
    seed("fuzz_png", "split-image-data", png_forms::encode(split, samples));
    Bytes broken = png_forms::encode(split, samples);
    const Bytes text = png_forms::chunk("tEXt", {'k', 0, 'v'});
    // Chunk 2 is the second piece of image data, so the text chunk lands between the first two
    // pieces, where PNG allows nothing.
    broken.insert(broken.begin() + static_cast<std::ptrdiff_t>(png_chunks(broken)[2].first), text.begin(), text.end());
    seed("fuzz_png", "image-data-broken-up", broken);
    png_forms::Form extras = f;
    extras.chunks.push_back({"gAMA", {0, 1, 0x86, 0xA0}});
    extras.chunks.push_back({"sRGB", {0}});
    extras.chunks.push_back({"PLTE", plte_of(4)});
    extras.chunks.push_back({"bKGD", {0, 1, 0, 2, 0, 3}});
    Bytes after = png_forms::encode(extras, samples);
    // IEND takes the last 12 bytes, so the text goes between the image data and the end chunk; the
    // zzZz chunk is then added after IEND.
    after.insert(after.end() - 12, text.begin(), text.end());
    const Bytes trailing = png_forms::chunk("zzZz", {1, 2, 3});
    after.insert(after.end(), trailing.begin(), trailing.end());
    seed("fuzz_png", "more-chunks", after);
    // Colour type 3 needs a palette, and this form has no PLTE chunk.
    png_forms::Form missing = png_form(4, 4, 3, 8);
    seed("fuzz_png", "indexed-without-palette", png_forms::encode(missing, png_samples(missing)));
    seed("fuzz_png", "not-a-png", Bytes{'B', 'M', 0, 0});
    // As the bitmap harness takes them: a PNG, then a BMP on the canvas it left.
    seed("fuzz_bitmap", "png-then-bmp", pair(good, pattern(12, 6)));
    // Starting at filter 0, the five rows use each of the five filters once.
    seed("fuzz_bitmap", "bmp-then-png-filtered", pair(pattern(9, 9), png_filtered(f, samples, 0)));
    seed("fuzz_png", "largest-row", png_forms::encode(png_form(800, 1, 0, 1), std::vector<std::uint16_t>(800, 1)));
}

void index_seeds() {
    seed("fuzz_index", "dumped",
         ";An index file generated by ICONDUMP\r\n;SHP= u.shp  PALETTE= default\r\n"
         "a.bmp\r\n;#2 was skipped\r\nwide.bmp\r\nb.bmp\r\n");
    seed("fuzz_index", "plain", "wide.bmp\na.bmp\nmissing.bmp\nb.bmp");
    seed("fuzz_index", "empty-line", "a.bmp\n\nb.bmp\n");
    seed("fuzz_index", "refused-first", "bad.bmp\nwide.bmp\nbad.bmp\n");
    // Read 126 characters at a time, the first line takes three reads, 126 + 126 + 48. The comment
    // line is 131 characters long, so its last 5 arrive in a second read that does not begin with
    // a semicolon.
    seed("fuzz_index", "long-line", std::string(300, 'x') + "\n;" + std::string(130, 'c') + "\na.bmp\n");
    seed("fuzz_index", "nul-and-ctrl-z", literal("a.bmp\0junk\nb.bmp\n\x1A" "wide.bmp\n"));
    std::string many;
    // Even numbers give empty lines, so there are 501 of them, the first and the last line
    // included, and 500 names.
    for (int i = 0; i < 1001; ++i) many += i % 2 ? "b.bmp\n" : "\n";
    seed("fuzz_index", "1001", many);
    seed("fuzz_index", "comments-only", ";one\n;two\n");
    // Lines of exactly one read's 126 characters: the newline goes with the read.
    const std::string full(126, 'n');
    seed("fuzz_index", "126-newline", full + "\nb.bmp\n" + full + "\n");
    seed("fuzz_index", "126-crlf", full + "\r\na.bmp\r\n");
    seed("fuzz_index", "126-two-newlines", full + "\n\nb.bmp");
    seed("fuzz_index", "126-cr-then-newline", full + "\r\r\n;" + std::string(125, 'c') + "\na.bmp\n");
    // One character below and one above the length of a read: the second line leaves a single
    // character for the next.
    seed("fuzz_index", "125-and-127", std::string(125, 'p') + "\n" + std::string(127, 'q') + "\nb.bmp\n");
    // Two full reads, with the newline directly after the second.
    seed("fuzz_index", "252-newline", std::string(252, 'r') + "\nwide.bmp\n");
    seed("fuzz_index", "126-ctrl-z", full + "\x1A\na.bmp\n");
    // The file ends exactly where a full read ends, without a newline.
    seed("fuzz_index", "126-end", "a.bmp\n" + full);
    seed("fuzz_index", "forms", "top.bmp\nrle.bmp\nin.idx\n.\n\nwide.bmp\n");
}

void palette_seeds() {
    std::string sixteen = "JASC-PAL\r\n0100\r\n16\r\n";
    for (int i = 0; i < 16; ++i)
        sixteen += std::to_string(i * 16) + " " + std::to_string(255 - i) + " " +
                   std::to_string(i) + "\r\n";
    seed("fuzz_palette", "sixteen", sixteen);
    std::string many = "JASC-PAL\n0100\n300\n";
    for (int i = 0; i < 300; ++i) many += std::to_string(i) + " 1 2\n";
    seed("fuzz_palette", "three-hundred", many);
    // Four colours are promised and one is there.
    seed("fuzz_palette", "short", "JASC-PAL\n0100\n4\n1 2 3\n");
    // The first two lines are not the usual ones, and the colours have a number beyond 32 bits, a
    // negative one, 256, missing numbers and a letter.
    seed("fuzz_palette", "odd-numbers", "a\nb\n3\n99999999999 -1 256\n-7\n1 x 3\n");
    seed("fuzz_palette", "two-lines", "JASC-PAL\n0100\n");
    // The literal is split because the digit 4 would otherwise be taken as part of the hexadecimal
    // escape.
    seed("fuzz_palette", "ctrl-z", "JASC-PAL\n0100\n2\n1 2 3\x1A" "4 5 6\n");
    // Lines of exactly one read's 126 characters, the newline taken along.
    std::string count_line = "3";
    count_line.resize(126, ' ');
    std::string colour_line = "10 20 30";
    colour_line.resize(126, ' ');
    seed("fuzz_palette", "126-lines",
         "JASC-PAL\n0100\n" + count_line + "\n" + colour_line + "\n40 50 60\r\n" + colour_line + "\n");
    seed("fuzz_palette", "long-header-line", std::string(200, 'J') + "\n0100\n2\n1 2 3\n4 5 6\n");
    // 4294967297 is 2^32 + 1, which becomes 1 when cut to 32 bits, and -2147483649 is one below
    // the smallest 32-bit integer. The signs, the vertical tab and the leading space test what may
    // stand before a number.
    seed("fuzz_palette", "numbers-at-the-edges",
         "JASC-PAL\n0100\n+2\n4294967297 -2147483649 +7\n 12\t\v-300 x\n");
    seed("fuzz_palette", "nul-in-line", literal("JASC-PAL\n0100\n2\n1 2\0 3\n4\n"));
    seed("fuzz_palette", "count-zero", "JASC-PAL\n0100\n0\n1 2 3\n");
    seed("fuzz_palette", "count-missing", "JASC-PAL\n0100\nmany\n1 2 3\n");

    // The other formats, told by their content.
    seed("fuzz_palette", "gimp",
         "GIMP Palette\nName: seeds\nColumns: 4\n# comment\n\n  0   0   0\tBlack\n255 128 7 Orange\n"
         "\t-1 +300 12\n+\n12 34\n");
    // Blanks follow the words of the first line, and no colour comes after the header.
    seed("fuzz_palette", "gimp-no-colours", "GIMP Palette  \t\nName: none\n#\n");
    Bytes act;
    for (int i = 0; i < 256; ++i)
        act.insert(act.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i * 7)});
    seed("fuzz_palette", "act-768", act);
    Bytes act_trailer = act;
    act_trailer.insert(act_trailer.end(), {0x00, 0x10, 0xFF, 0xFF});  // 16 colours, no transparent index
    seed("fuzz_palette", "act-772", act_trailer);
    // Both trailer fields are stored high byte first: 01 00 is 256 and 00 FF is index 255.
    act_trailer[768] = 0x01;  // all 256, the last transparent
    act_trailer[769] = 0x00;
    act_trailer[770] = 0x00;
    act_trailer[771] = 0xFF;
    seed("fuzz_palette", "act-772-256", act_trailer);
    Bytes act_bad = act;
    act_bad.insert(act_bad.end(), {0x01, 0x01, 0x00, 0x00});  // a count above 256: text after all
    seed("fuzz_palette", "act-772-bad-trailer", act_bad);
    // A 768-byte text file that loads as JASC-PAL stays one.
    std::string text768 = "JASC-PAL\n0100\n2\n1 2 3\n4 5 6\n";
    // Padded with spaces to the exact size of a raw table of 256 colours, so the size alone cannot
    // tell the two formats apart.
    text768.resize(768, ' ');
    seed("fuzz_palette", "jasc-768", text768);
    // Builds a RIFF palette whose entry count is set apart from the number of colours it really
    // holds, so the two can disagree. The chunk sizes always describe the bytes present.
    auto riff = [](std::uint16_t entries, int held, bool extra_chunk) {
        Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'P', 'A', 'L', ' '};
        if (extra_chunk) {
            b.insert(b.end(), {'I', 'N', 'F', 'O', 3, 0, 0, 0, 'a', 'b', 'c', 0});  // odd size, padded
        }
        b.insert(b.end(), {'d', 'a', 't', 'a'});
        // The data chunk has 2 bytes of version, 2 of entry count and 4 for each colour held.
        add_i32(b, 4 + 4 * held);
        b.insert(b.end(), {0x00, 0x03, static_cast<std::uint8_t>(entries), static_cast<std::uint8_t>(entries >> 8)});
        for (int i = 0; i < held; ++i)
            b.insert(b.end(), {static_cast<std::uint8_t>(10 * i), static_cast<std::uint8_t>(i), 200, 0});
        // The outer size is filled in last, when the length is known, and leaves out the 8 bytes
        // of the RIFF tag and the size itself.
        shape::put_i32(b.data() + 4, static_cast<std::int32_t>(b.size() - 8));
        return b;
    };
    seed("fuzz_palette", "riff", riff(5, 5, false));
    // Claims 300 colours, more than a palette has, and holds 20. The next two seeds claim 40 with
    // 3 held, and none with 2 held.
    seed("fuzz_palette", "riff-info-chunk", riff(300, 20, true));
    seed("fuzz_palette", "riff-short-data", riff(40, 3, true));
    seed("fuzz_palette", "riff-no-entries", riff(0, 2, false));
}

}  // namespace

// Files of the same name are overwritten, but nothing is deleted, so seeds from an earlier run
// under other names stay in place. The directory must be set before the first call; the order of
// the calls does not matter, as each builds its own data.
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
    png_seeds();
    return 0;
}
