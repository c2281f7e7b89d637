// The shape-file container: head, offset table and icon headers, checked against
// literal bytes.
#include <gtest/gtest.h>

#include "host/binary_file.h"
#include "shape/shape_file.h"
#include "support/test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::read_file;
using testing_support::TempDir;

// The patches run in reverse order, entry 1 before entry 0, so the bytes match only if each call
// finds its entry from the index, at 8 + 8 * i, and leaves the neighbouring entry and the zero
// word after each offset alone.
TEST(ShapeFile, HeadWithTwoEntriesThenPatchedOffsets) {
    TempDir dir;
    const auto path = dir / "two.shp";
    {
        host::File f = host::File::open(path.string().c_str(), "wb");
        ASSERT_TRUE(f);
        ASSERT_TRUE(shape::write_shp_head(f.get(), 2));
        ASSERT_TRUE(shape::patch_offset(f.get(), 1, 0x01020304));
        ASSERT_TRUE(shape::patch_offset(f.get(), 0, -2));
        // The explicit close puts buffered bytes into the file before read_file opens it by path,
        // and lets a close that reports failure stop the test.
        ASSERT_TRUE(f.close());
    }
    const Bytes expected = {'1', '.', '1', '0', 2, 0, 0, 0,                    // magic, count
                            0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,                // entry 0
                            0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0};               // entry 1
    EXPECT_EQ(read_file(path), expected);

    host::File f = host::File::open(path.string().c_str(), "rb");
    // off2 starts at 7 rather than 0 so that a failed read which stored even a zero would show.
    std::int32_t count = 0, off0 = 0, off1 = 0, off2 = 7;
    EXPECT_TRUE(shape::read_count(f.get(), count));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(shape::read_offset(f.get(), 0, off0));
    EXPECT_TRUE(shape::read_offset(f.get(), 1, off1));
    EXPECT_EQ(off0, -2);
    EXPECT_EQ(off1, 0x01020304);
    // Past the end of the file nothing is read and the value stays.
    EXPECT_FALSE(shape::read_offset(f.get(), 2, off2));
    EXPECT_EQ(off2, 7);
}

TEST(ShapeFile, CountZeroIsEightBytes) {
    TempDir dir;
    const auto path = dir / "empty.shp";
    host::File f = host::File::open(path.string().c_str(), "wb");
    ASSERT_TRUE(shape::write_shp_head(f.get(), 0));
    // f stays in scope until the end of the test, so this close, not the destructor, has to
    // complete the file before it is read.
    ASSERT_TRUE(f.close());
    EXPECT_EQ(read_file(path), (Bytes{'1', '.', '1', '0', 0, 0, 0, 0}));
}

TEST(ShapeFile, IconHeaderBytesAndUnsignedDimensions) {
    shape::IconHeader h;
    // Every field gets a different value, so two swapped or shifted fields change the bytes; the
    // height comes out before the width.
    h.height_m1 = 0xFFFF;
    h.width_m1 = 0x1234;
    h.reserved_a = 0xABCD;
    h.reserved_b = 1;
    // Negative bounds are stored in two's complement: -99 is 0xFFFFFF9D, written 9D FF FF FF,
    // while 600 is 0x258, written 58 02 00 00.
    h.xmin = -99;
    h.ymin = 600;
    h.xmax = 0x7FFFFFFF;
    h.ymax = -1;
    std::uint8_t b[shape::kIconHeaderSize];
    shape::encode_icon_header(h, b);
    const Bytes expected = {0xFF, 0xFF, 0x34, 0x12, 0xCD, 0xAB, 0x01, 0x00,
                            0x9D, 0xFF, 0xFF, 0xFF, 0x58, 0x02, 0x00, 0x00,
                            0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Bytes(b, b + sizeof b), expected);

    TempDir dir;
    const auto path = dir / "h.bin";
    {
        host::File f = host::File::open(path.string().c_str(), "wb");
        ASSERT_TRUE(shape::write_icon_header(f.get(), h));
        ASSERT_TRUE(f.close());
    }
    EXPECT_EQ(read_file(path), expected);
    // The file holds one 24-byte header and nothing more, so the first read leaves the position
    // exactly at its end.
    host::File f = host::File::open(path.string().c_str(), "rb");
    shape::IconHeader back;
    ASSERT_TRUE(shape::read_icon_header(f.get(), back));
    EXPECT_EQ(back.height_m1, 65535);  // unsigned: the full 16-bit range
    EXPECT_EQ(back.width_m1, 0x1234);
    EXPECT_EQ(back.reserved_a, 0xABCD);
    EXPECT_EQ(back.reserved_b, 1);
    EXPECT_EQ(back.xmin, -99);
    EXPECT_EQ(back.ymin, 600);
    EXPECT_EQ(back.xmax, 0x7FFFFFFF);
    EXPECT_EQ(back.ymax, -1);
    // A second read at end of file fails.
    EXPECT_FALSE(shape::read_icon_header(f.get(), back));
}

}  // namespace
