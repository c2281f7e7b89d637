// The icon decoder and the bitmap writer, as routines on their own.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/binary_file.h"
#include "shape/palette.h"
#include "shape/shape_file.h"
#include "support/test_support.h"
#include "unpack/bmp_writer.h"
#include "unpack/decoder.h"

namespace {

using testing_support::append;
using testing_support::append_u16;
using testing_support::append_i32;
using testing_support::Bytes;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
using unpack::DecodeState;

// Checks the icon decoder and the bitmap writer by comparing whole canvases and exact file bytes.
// The decoder tests mostly build a header and line code in memory, send them through a temporary
// file with decode, and give the resulting state to expect_canvas, so a stray write fails as
// surely as a missing one. The writer tests set canvas cells by hand and read the bitmap back. The
// last tests run seeded random icons through the decoder and compare it with a slow model, then
// compare two ways of clearing a state that is reused from icon to icon.
constexpr int W = shape::kCanvasWidth;
constexpr int H = shape::kCanvasHeight;

// Corner coordinates in the order the header stores them. Both ends are inclusive: ymin 0 with
// ymax 2 means three rows. Negative and huge values are allowed, since several tests depend on
// them.
struct Box {
    std::int32_t xmin, ymin, xmax, ymax;
};

// Builds the 24 bytes that stand in front of the line code: four 16-bit words, then the box as
// four 32-bit values. Height comes before width, and both are stored minus one.
Bytes header_bytes(std::uint16_t height_m1, std::uint16_t width_m1, Box b) {
    Bytes out;
    append_u16(out, height_m1);
    append_u16(out, width_m1);
    append_u16(out, 0xAAAA);  // reserved words, ignored
    append_u16(out, 0x5555);
    append_i32(out, b.xmin);
    append_i32(out, b.ymin);
    append_i32(out, b.xmax);
    append_i32(out, b.ymax);
    return out;
}

// Decodes an icon with box b and line code code, stored at offset 5 of a file with
// junk in front, onto a canvas filled with 0 first (so that written 255s show), or
// cleared to 255 when cleared is set.
std::unique_ptr<DecodeState> decode(Box b, const Bytes& code, bool cleared = false) {
    // The header gets 0 for both sizes, so it claims a 1 by 1 icon. Tests with larger boxes still
    // expect all their rows, which shows that the box and the line code decide what is drawn, not
    // these sizes.
    TempDir dir;
    Bytes file = {9, 9, 9, 9, 9};
    append(file, header_bytes(0, 0, b));
    append(file, code);
    write_file(dir / "icon.bin", file);
    host::File f = host::File::open((dir / "icon.bin").string().c_str(), "rb");
    // EXPECT is used here because the ASSERT macros return without a value and so do not compile
    // in a function that returns something.
    EXPECT_TRUE(f);
    // The state holds a canvas of at least 800 * 600 = 480000 bytes, so it lives on the heap
    // rather than on the stack.
    auto s = std::make_unique<DecodeState>();
    if (cleared)
        unpack::clear_canvas(*s);
    else
        s->canvas.fill(0);
    // read_header reads wherever the file stands, so the seek must come first. decode_icon is
    // given the header's offset instead and finds the line code behind it, here at 5 + 24 = 29.
    EXPECT_TRUE(host::seek(f.get(), 5));
    EXPECT_TRUE(unpack::read_header(f.get(), *s));
    unpack::decode_icon(f.get(), 5, *s);
    return s;
}

// A canvas cell and the palette index expected in it. Coordinates must lie inside the canvas,
// because expect_canvas uses them as an index without checking.
struct Pixel {
    int x, y;
    std::uint8_t value;
};

// Every canvas cell is background except the listed ones; the padding columns past
// 799 still hold 0.
void expect_canvas(const DecodeState& s, std::uint8_t background, const std::vector<Pixel>& set) {
    // The expected picture is packed at W cells a row, while the canvas has kStride cells a row,
    // so the two must be compared by coordinates and not as one block.
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(W) * H, background);
    for (const Pixel& p : set) expected[static_cast<std::size_t>(p.y) * W + p.x] = p.value;
    int wrong = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const std::uint8_t want = expected[static_cast<std::size_t>(y) * W + x];
            // The counter goes up on every mismatch, but only the first five are printed. A
            // totally wrong canvas would otherwise print up to 480000 messages; the check after
            // the loops still fails with the full count.
            if (s.canvas.at(x, y) != want && ++wrong <= 5)
                ADD_FAILURE() << "(" << x << ", " << y << ") is " << int{s.canvas.at(x, y)}
                              << ", expected " << int{want};
        }
        // The padding is checked against 0 whatever the background is, so this also requires that
        // filling or clearing the canvas leaves these columns at 0.
        for (int x = W; x < shape::Canvas::kStride; ++x)
            if (s.canvas.at(x, y) != 0 && ++wrong <= 5)
                ADD_FAILURE() << "padding (" << x << ", " << y << ") was written";
    }
    EXPECT_EQ(wrong, 0);
}

// The header starts at offset 2 to show that reading does not go back to the start of the file.
// The second read finds 3 of the 24 bytes it needs, and must fail without changing any field
// already stored.
TEST(ReadHeader, ReadsAtTheCurrentPositionAndKeepsTheOldOnAShortRead) {
    TempDir dir;
    Bytes file = {1, 2};
    append(file, header_bytes(599, 799, {-99, 600, 0x7FFFFFFF, -1}));
    append(file, Bytes{1, 2, 3});
    write_file(dir / "h.bin", file);
    host::File f = host::File::open((dir / "h.bin").string().c_str(), "rb");
    auto s = std::make_unique<DecodeState>();
    ASSERT_TRUE(host::seek(f.get(), 2));
    ASSERT_TRUE(unpack::read_header(f.get(), *s));
    EXPECT_EQ(s->header.height_m1, 599);
    EXPECT_EQ(s->header.width_m1, 799);
    EXPECT_EQ(s->header.xmin, -99);
    EXPECT_EQ(s->header.ymin, 600);
    EXPECT_EQ(s->header.xmax, 0x7FFFFFFF);
    EXPECT_EQ(s->header.ymax, -1);
    // Only 3 bytes remain.
    EXPECT_FALSE(unpack::read_header(f.get(), *s));
    // One field from the start of the header and one from the middle are looked at again: a reader
    // that stored fields as they arrived would have damaged the first of them.
    EXPECT_EQ(s->header.width_m1, 799);
    EXPECT_EQ(s->header.ymin, 600);
}

// The fill with 7 makes sure that 255 can only come from clear_canvas and not from the state's
// starting contents.
TEST(ClearCanvas, FillsTheCanvasWithTransparent) {
    auto s = std::make_unique<DecodeState>();
    s->canvas.fill(7);
    unpack::clear_canvas(*s);
    expect_canvas(*s, 255, {});
}

// Starting at 798 leaves room for two pixels. The third is dropped, and x ends at 800 rather than
// 801, so the cursor stops at the edge and long runs cannot push it further.
TEST(PutPixel, StoresAndMovesRightUntilTheEdge) {
    auto s = std::make_unique<DecodeState>();
    s->x = 798;
    s->y = 3;
    unpack::put_pixel(*s, 1);
    unpack::put_pixel(*s, 2);
    unpack::put_pixel(*s, 3);  // past column 799: dropped
    EXPECT_EQ(s->canvas.at(798, 3), 1);
    EXPECT_EQ(s->canvas.at(799, 3), 2);
    EXPECT_EQ(s->canvas.at(800, 3), 0);  // padding
    EXPECT_EQ(s->canvas.at(0, 4), 0);    // nothing wraps into the next row
    EXPECT_EQ(s->x, 800);
}

// Row 0 writes one 5 and ends. Row 1 skips 10 cells. Row 2 skips 9, so its single literal lands in
// column 9. The skipped cells are 255, which cannot be told from the cleared background.
TEST(DecodeIcon, WorkedExample) {
    const auto s = decode({0, 0, 9, 2}, {3, 5, 0, 1, 10, 0, 1, 9, 3, 5, 0}, true);
    expect_canvas(*s, 255, {{0, 0, 5}, {9, 2, 5}});
}

// Small icons on a canvas filled with 0: each case lists the cells it writes.
TEST(DecodeIcon, Operations) {
    struct Case {
        const char* name;
        Box box;
        Bytes code;
        std::vector<Pixel> set;
    };
    // An operation byte of 0 ends the row and 1 skips as many cells as the next byte says. An even
    // byte n repeats the next byte n / 2 times, and an odd n from 3 up copies n / 2 literal bytes.
    // In the first case 6, 7 writes three 7s from column 2, then 5, 8, 9 writes two literals, and
    // 0 ends row 1. Colours missing at the end of the file are written as 255.
    const Case cases[] = {
        {"repeat and literal", {2, 1, 9, 1}, {6, 7, 5, 8, 9, 0}, {{2, 1, 7}, {3, 1, 7}, {4, 1, 7},
                                                                   {5, 1, 8}, {6, 1, 9}}},
        {"skip writes 255", {0, 0, 9, 0}, {1, 2, 3, 4, 0}, {{0, 0, 255}, {1, 0, 255}, {2, 0, 4}}},
        {"skip of 0 leaves the cursor", {0, 0, 9, 0}, {1, 0, 3, 4, 0}, {{0, 0, 4}}},
        {"255 as a colour byte", {0, 0, 9, 0}, {4, 255, 3, 1, 0}, {{0, 0, 255}, {1, 0, 255},
                                                                    {2, 0, 1}}},
        {"empty lines", {0, 0, 9, 2}, {0, 0, 3, 4, 0}, {{0, 2, 4}}},
        {"no check against xmax", {0, 0, 0, 0}, {6, 1, 0}, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}}},
        {"negative xmin starts at column 0", {-3, 0, 5, 1}, {3, 1, 0, 3, 2, 0},
         {{0, 0, 1}, {0, 1, 2}}},
        {"negative ymin moves the icon to row 0", {4, -5, 4, -4}, {3, 1, 0, 3, 2, 0},
         {{4, 0, 1}, {4, 1, 2}}},
        {"ymax below ymin: the first operation only", {0, 4, 0, 2}, {3, 7, 3, 8, 0}, {{0, 4, 7}}},
        {"nothing after the last row is read", {0, 0, 0, 0}, {3, 7, 0, 3, 8, 0}, {{0, 0, 7}}},
        // End of file ends every remaining row.
        {"cut in a literal", {1, 0, 9, 5}, {7, 1}, {{1, 0, 1}, {2, 0, 255}, {3, 0, 255}}},
        {"cut after a repeat byte", {0, 0, 9, 5}, {6}, {{0, 0, 255}, {1, 0, 255}, {2, 0, 255}}},
        {"cut after a skip byte", {0, 0, 9, 5}, {3, 4, 1}, {{0, 0, 4}}},
        {"cut at a line's start", {0, 0, 9, 5}, {3, 4, 0, 3, 5, 0}, {{0, 0, 4}, {0, 1, 5}}},
        {"no line code at all", {0, 0, 9, 599}, {}, {}},
    };
    for (const Case& c : cases) {
        // Names the case in any failure message, since expect_canvas reports only coordinates and
        // values.
        SCOPED_TRACE(c.name);
        expect_canvas(*decode(c.box, c.code), 0, c.set);
    }
}

// A negative ymin shifts the icon down to row 0 without losing rows: the last row is 10 - (-5) =
// 15, so 16 rows are drawn. The code holds a 17th row with the value 17, which would show if one
// row too many were decoded.
TEST(DecodeIcon, SixteenRowsForYminMinusFive) {
    Bytes code;
    for (int row = 0; row < 17; ++row) append(code, Bytes{3, static_cast<std::uint8_t>(row + 1), 0});
    const auto s = decode({0, -5, 0, 10}, code);
    std::vector<Pixel> set;
    for (int row = 0; row < 16; ++row) set.push_back({0, row, static_cast<std::uint8_t>(row + 1)});
    expect_canvas(*s, 0, set);
}

TEST(DecodeIcon, PixelsPastTheRightEdgeAreDropped) {
    // 10 repeats of 127 pixels from column 790: only columns 790 to 799 are written,
    // then the next row starts at column 790 again.
    Bytes code;
    // 254 is an even operation, so each pair repeats colour 6 for 254 / 2 = 127 pixels. The ten
    // pairs make 1270 pixels, enough to reach into the next row if the edge were not respected.
    for (int i = 0; i < 10; ++i) append(code, Bytes{254, 6});
    append(code, Bytes{0, 7, 1, 2, 3, 0});
    const auto s = decode({790, 0, 799, 1}, code);
    std::vector<Pixel> set;
    for (int x = 790; x < 800; ++x) set.push_back({x, 0, 6});
    set.push_back({790, 1, 1});
    set.push_back({791, 1, 2});
    set.push_back({792, 1, 3});
    expect_canvas(*s, 0, set);
}

// Boxes that begin outside the canvas must still be processed without a write, even where a
// coordinate is the largest 32-bit value. The last case has one visible row: its 4, 3 writes two
// cells in row 599, and the second row of code has nowhere to go.
TEST(DecodeIcon, IconsAtOrPastTheCanvasEdgesWriteNothingOutside) {
    struct Case {
        const char* name;
        Box box;
        std::vector<Pixel> set;
    };
    const Case cases[] = {
        {"xmin 800", {800, 0, 900, 1}, {}},
        {"xmin huge", {0x7FFFFFFF, 0, 0, 1}, {}},
        {"ymin 600", {0, 600, 0, 601}, {}},
        {"ymin huge", {0, 0x7FFFFFFF, 0, 0x7FFFFFFF}, {}},
        {"last row 599", {0, 599, 0, 700}, {{0, 599, 3}, {1, 599, 3}}},
    };
    // Two rows of line code, more than the canvas holds beyond row 599.
    const Bytes code = {4, 3, 0, 4, 3, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_canvas(*decode(c.box, code), 0, c.set);
    }
}

// With ymin -99, ymax - ymin is 2147483746, more than a 32-bit int can hold. The expected 600 rows
// therefore also show that the row limit is worked out without wrapping to a negative number.
TEST(DecodeIcon, StopsAfterTheLastCanvasRow) {
    // ymax 2147483647 with ymin -99 and 0: 600 rows are decoded, then decoding ends;
    // the line code holds 1000 rows.
    Bytes code;
    // Values repeat after 200 rows and stay below 255, so a written row is never mistaken for a
    // skipped one. Row 0 and each 200th row write 0, the same as the background.
    for (int row = 0; row < 1000; ++row) append(code, Bytes{3, static_cast<std::uint8_t>(row % 200), 0});
    for (std::int32_t ymin : {0, -99}) {
        SCOPED_TRACE(ymin);
        const auto s = decode({0, ymin, 0, 0x7FFFFFFF}, code);
        std::vector<Pixel> set;
        for (int row = 0; row < H; ++row) set.push_back({0, row, static_cast<std::uint8_t>(row % 200)});
        expect_canvas(*s, 0, set);
    }
}

TEST(DecodeIcon, OffsetThatCannotBeReachedDecodesNothing) {
    TempDir dir;
    write_file(dir / "icon.bin", Bytes{3, 4, 0});
    host::File f = host::File::open((dir / "icon.bin").string().c_str(), "rb");
    auto s = std::make_unique<DecodeState>();
    s->canvas.fill(0);
    // The line code starts 24 bytes after the offset, and -25 + 24 = -1. The second offset gives
    // 0x7FFFFFF0 + 24, which is past 0x7FFFFFFF. Both calls must leave the canvas as it was.
    unpack::decode_icon(f.get(), -25, *s);  // line code at position -1
    unpack::decode_icon(f.get(), 0x7FFFFFF0, *s);  // past the largest position
    expect_canvas(*s, 0, {});
}

// --- write_bmp ---

shape::IconHeader dims(int width, int height) {
    shape::IconHeader h;
    h.width_m1 = static_cast<std::uint16_t>(width - 1);
    h.height_m1 = static_cast<std::uint16_t>(height - 1);
    return h;
}

// Rows are stored from the bottom up, pixels as blue, green, red, and each row is filled up to a
// multiple of 4 bytes. Three pixels take 9 bytes, padded to 12, so the file is 54 + 2 * 12 = 78
// bytes. The cells left at 255 come out in the key colour FFE1E1.
TEST(WriteBmp, ThreeByTwoBitmapByteForByte) {
    auto s = std::make_unique<DecodeState>();
    unpack::clear_canvas(*s);
    s->canvas.at(0, 0) = 0;   // 000000
    s->canvas.at(1, 0) = 12;  // FF5757
    s->canvas.at(2, 1) = 4;   // AB0000
    s->canvas.at(3, 0) = 1;   // outside the bitmap
    s->canvas.at(0, 2) = 1;
    TempDir dir;
    const auto path = dir / "out.bmp";
    ASSERT_TRUE(unpack::write_bmp(path.string().c_str(), s->canvas, dims(3, 2), shape::default_palette()));
    const Bytes expected = {
        'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
        24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        // row 1 (bottom): key, key, AB0000, padding
        0xE1, 0xE1, 0xFF, 0xE1, 0xE1, 0xFF, 0x00, 0x00, 0xAB, 0, 0, 0,
        // row 0 (top): 000000, FF5757, key, padding
        0x00, 0x00, 0x00, 0x57, 0x57, 0xFF, 0xE1, 0xE1, 0xFF, 0, 0, 0,
    };
    EXPECT_EQ(read_file(path), expected);
}

// The stride is width * 3 rounded up to a multiple of 4: width 1 gives 3 and then 4, width 5 gives
// 15 and then 16, while 4 and 800 need no padding.
TEST(WriteBmp, StridesAndSizes) {
    struct Case {
        int width, height;
        std::int32_t stride;
    };
    const Case cases[] = {{1, 1, 4}, {4, 1, 12}, {5, 3, 16}, {800, 600, 2400}};
    auto s = std::make_unique<DecodeState>();
    unpack::clear_canvas(*s);
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(unpack::bmp_stride(c.width), c.stride);
        const auto path = dir / "out.bmp";
        ASSERT_TRUE(unpack::write_bmp(path.string().c_str(), s->canvas, dims(c.width, c.height),
                                      shape::default_palette()));
        const Bytes b = read_file(path);
        // This has to be an ASSERT: the lines below index up to byte 37, so a short or empty file
        // must end the test here.
        ASSERT_EQ(b.size(), 54u + static_cast<std::size_t>(c.stride) * c.height);
        // The header fields checked are the file size at 2, the width at 18, the height at 22 and
        // the size of the pixel data at 34.
        EXPECT_EQ(host::get_i32(&b[2]), static_cast<std::int32_t>(b.size()));
        EXPECT_EQ(host::get_i32(&b[18]), c.width);
        EXPECT_EQ(host::get_i32(&b[22]), c.height);
        EXPECT_EQ(host::get_i32(&b[34]), c.stride * c.height);
    }
}

// Changed palette entries must reach the file: index 200 becomes 3, 2, 1 in blue, green, red
// order. Two pixels take 6 bytes, so two zero bytes complete the row.
TEST(WriteBmp, UsesThePaletteGiven) {
    auto s = std::make_unique<DecodeState>();
    s->canvas.at(0, 0) = 200;
    s->canvas.at(1, 0) = 255;
    shape::Palette p = shape::default_palette();
    p.pal[200] = shape::Rgb{1, 2, 3};
    p.pal[255] = shape::Rgb{4, 5, 6};  // never used: 255 is the key colour
    TempDir dir;
    const auto path = dir / "out.bmp";
    ASSERT_TRUE(unpack::write_bmp(path.string().c_str(), s->canvas, dims(2, 1), p));
    const Bytes b = read_file(path);
    EXPECT_EQ(Bytes(b.begin() + 54, b.end()), (Bytes{3, 2, 1, 0xE1, 0xE1, 0xFF, 0, 0}));
}

// The parent directory does not exist, so opening fails. The message is compared exactly, and it
// has no line break at its end, unlike the message for a failed write.
TEST(WriteBmp, FileThatCannotBeCreated) {
    auto s = std::make_unique<DecodeState>();
    TempDir dir;
    const std::string name = (dir / "no-such-dir" / "out.bmp").string();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(unpack::write_bmp(name.c_str(), s->canvas, dims(2, 2), shape::default_palette()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not open bmp file " + name);
}

// One size is too wide by one, one too high by one, and 65536 is the largest a header can express.
// Its pixel count of 65536 * 65536 does not fit in 32 bits, so a size test on a wrapped product
// could let it through.
TEST(WriteBmp, LargerThanTheCanvasWritesNothing) {
    auto s = std::make_unique<DecodeState>();
    TempDir dir;
    const auto path = dir / "out.bmp";
    for (auto [w, h] : {std::pair{801, 1}, std::pair{1, 601}, std::pair{65536, 65536}}) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(unpack::write_bmp(path.string().c_str(), s->canvas, dims(w, h), shape::default_palette()));
        EXPECT_NE(testing::internal::GetCapturedStdout().find(path.string()), std::string::npos);
        // The size must be refused before the file is opened, or an empty file would be left
        // behind.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

#ifdef _WIN32
constexpr const char* kNoFileSizeLimit =
    "Windows has no file size limit for a process, which makes these writes fail";
#else
// Lowers the file size limit of this process for the scope, with the signal that
// would end it ignored, so that writes past the limit fail as on a full disk.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is lowered, since its default action ends the process
    // at the first write past the limit. Only the soft limit changes; the hard limit stays, so an
    // ordinary process can raise the soft one again.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    // Undoes the steps in reverse: the limit goes back up first, so there is no moment when the
    // low limit is active with the old signal handling.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    // A copy would restore the limit and the handler a second time, possibly while another object
    // still needs them lowered.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
};
#endif

// A bitmap of 100 by 100 needs 54 + 300 * 100 = 30054 bytes, far over the limit of 1000, so the
// file opens but cannot be completed.
TEST(WriteBmp, WriteFailureIsReportedAndThePartialFileRemoved) {
#ifdef _WIN32
    GTEST_SKIP() << kNoFileSizeLimit;
#else
    auto s = std::make_unique<DecodeState>();
    TempDir dir;
    const auto path = dir / "big.bmp";
    std::string out;
    bool written = true;
    {
        // The limit applies to every file this process writes, including a log that the test
        // output may be sent to. The inner scope therefore ends it before the results are checked
        // and reported.
        FileSizeLimit limit(1000);
        testing::internal::CaptureStdout();
        written = unpack::write_bmp(path.string().c_str(), s->canvas, dims(100, 100), shape::default_palette());
        out = testing::internal::GetCapturedStdout();
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(out, "Could not write bmp file " + path.string() + ": File too large\n");
    EXPECT_FALSE(std::filesystem::exists(path));
#endif
}

TEST(WriteBmp, WriteFailureLeavesWhatIsNotARegularFile) {
#ifdef _WIN32
    GTEST_SKIP() << kNoFileSizeLimit;
#else
    // A symbolic link named as the output is not the bitmap's own file: it stays.
    auto s = std::make_unique<DecodeState>();
    TempDir dir;
    const auto link = dir / "link.bmp";
    // The target does not exist yet, so the link dangles until write_bmp opens it for writing.
    std::filesystem::create_symlink(dir / "target.bmp", link);
    std::string out;
    {
        FileSizeLimit limit(1000);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(
            unpack::write_bmp(link.string().c_str(), s->canvas, dims(100, 100), shape::default_palette()));
        out = testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(out, "Could not write bmp file " + link.string() + ": File too large\n");
    // is_symlink looks at the link itself and does not follow it, so this holds whether or not the
    // target is there.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
#endif
}

}  // namespace

namespace {

// The decoder played one byte and one pixel at a time, as put_pixel and the line
// code define it: the model the decoder's block copies must match.
void model_decode(const Bytes& code, Box b, DecodeState& s) {
    std::size_t pos = 0;
    // Gives -1 once the code runs out, and keeps giving it, so the end of the file can be told
    // from a 0 byte.
    auto next = [&]() -> int { return pos < code.size() ? code[pos++] : -1; };
    auto colour = [](int v) { return v < 0 ? std::uint8_t{255} : static_cast<std::uint8_t>(v); };
    const int first = b.ymin >= 0 ? b.ymin : 0;
    // For a negative ymin the rows count from 0, so the last one is ymax - ymin: -2 and 3 give
    // rows 0 to 5. Boxes passed in must be small enough for this subtraction to fit in an int, as
    // those from random_icon are.
    const int last = std::min(b.ymin >= 0 ? b.ymax : b.ymax - b.ymin, H - 1);
    const int column = std::clamp(b.xmin, 0, W);
    s.x = column;
    s.y = first;
    // The row is tested only after an operation, so one operation runs even when the box has no
    // rows.
    do {
        const int op = next();
        if (op == 1) {
            const int k = next();
            // At the end of the file k is -1 and the loop does nothing; the next operation is then
            // read as -1 too and ends the row.
            for (int i = 0; i < k; ++i) unpack::put_pixel(s, 255);
        } else if (op <= 0) {
            s.x = column;
            ++s.y;
        } else if (op % 2 == 0) {
            const std::uint8_t c = colour(next());
            for (int i = 0; i < op / 2; ++i) unpack::put_pixel(s, c);
        } else {
            for (int i = 0; i < op / 2; ++i) unpack::put_pixel(s, colour(next()));
        }
    } while (s.y <= last);
}

struct RandomIcon {
    Box box;
    Bytes code;
};

// Line code of random operations, long literals in plenty so that some cross the
// reader's 4096-byte blocks; boxes near the right edge in some rounds, so that rows
// run past column 799, and boxes above row 0 in others; every other round the file
// ends inside the line code.
RandomIcon random_icon(std::mt19937& rnd, int round) {
    // Gives a number from 0 to n - 1; n must be above 0. It uses plain remainders instead of a
    // library distribution, whose results may differ between standard libraries, so a seed gives
    // the same icons everywhere.
    auto below = [&rnd](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
    RandomIcon icon;
    Box& b = icon.box;
    b = {round % 3 == 0 ? 700 + below(101) : below(50), below(4) - 2, 0, 3 + below(30)};
    if (round % 7 == 5) b.ymax = b.ymin - 1;  // no rows: only the first operation runs
    Bytes& code = icon.code;
    // Writes at least as many rows as the box asks for. With ymin -2 and ymax 3 that is rows 0 to
    // 5; with ymin 1 there is one row to spare.
    for (int row = 0; row <= std::max(0, b.ymax - std::min(b.ymin, 0)); ++row) {
        for (int op = below(12); op > 0; --op) {
            const int kind = below(4);
            if (kind == 0) {
                code.push_back(1);
                code.push_back(static_cast<std::uint8_t>(below(256)));
            } else if (kind == 1) {
                code.push_back(static_cast<std::uint8_t>(2 * (1 + below(127))));
                code.push_back(static_cast<std::uint8_t>(below(256)));
            } else {
                // Two of the four kinds lead here, so about half of the operations are literals.
                // The largest n, 127, gives the byte 2 * 127 + 1 = 255, which still fits.
                const int n = 1 + below(127);
                code.push_back(static_cast<std::uint8_t>(2 * n + 1));
                for (int i = 0; i < n; ++i) code.push_back(static_cast<std::uint8_t>(below(256)));
            }
        }
        code.push_back(0);
    }
    // The new length may be anything from 0 to the full size, so both an empty file and an uncut
    // one can occur, and a cut can fall inside an operation.
    if (round % 2 == 1) code.resize(static_cast<std::size_t>(below(static_cast<int>(code.size()) + 1)));
    return icon;
}

// Compares all of px, not just the cells inside the 800 by 600 area that expect_canvas builds its
// picture for.
bool same_canvas(const DecodeState& a, const DecodeState& b) {
    return std::equal(std::begin(a.canvas.px), std::end(a.canvas.px), std::begin(b.canvas.px));
}

TEST(Decoder, RandomLineCodeDecodesAsPixelByPixel) {
    std::mt19937 rnd(11);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const RandomIcon icon = random_icon(rnd, round);
        const auto got = decode(icon.box, icon.code);
        auto expected = std::make_unique<DecodeState>();
        expected->canvas.fill(0);
        model_decode(icon.code, icon.box, *expected);
        ASSERT_TRUE(same_canvas(*got, *expected));
        // The canvases alone cannot show where decoding stopped if the final rows are empty or cut
        // off, so the row cursor is compared as well.
        EXPECT_EQ(got->y, expected->y);
    }
}

// Clearing only what the icon before wrote leaves the same canvas as clearing all.
TEST(Decoder, ClearingWhatWasDecodedEqualsClearingAll) {
    std::mt19937 rnd(12);
    TempDir dir;
    // Both states live through all rounds. clear_decoded depends on what the previous decode left
    // in the same state, so new states in each round would test nothing.
    auto partly = std::make_unique<DecodeState>();
    auto wholly = std::make_unique<DecodeState>();
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const RandomIcon icon = random_icon(rnd, round);
        Bytes file = header_bytes(0, 0, icon.box);
        append(file, icon.code);
        write_file(dir / "icon.bin", file);
        unpack::clear_decoded(*partly);
        unpack::clear_canvas(*wholly);
        // Checking before the decode catches cells left over from the previous icon, which the new
        // icon might otherwise cover. In the first round it also requires clear_decoded to bring a
        // state that has decoded nothing to the fully cleared canvas.
        ASSERT_TRUE(same_canvas(*partly, *wholly));
        for (DecodeState* s : {partly.get(), wholly.get()}) {
            // The file is opened again for each state, so that read_header starts at offset 0 both
            // times.
            host::File f = host::File::open((dir / "icon.bin").string().c_str(), "rb");
            ASSERT_TRUE(f && unpack::read_header(f.get(), *s));
            unpack::decode_icon(f.get(), 0, *s);
        }
        ASSERT_TRUE(same_canvas(*partly, *wholly));
    }
}

}  // namespace
