// The shape-file container on bytes: the view's bounds checks, the head, offset
// table and one-icon file the builders make, and icon headers, all against literal
// bytes; and the writer's stop where 32-bit offsets end.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "shapetools/shape_file.h"
#include "shapetools/writer.h"
#include "support/shape_fixture.h"
#include "support/test_support.h"

namespace {

using shape::ShapeView;
using testing_support::Bytes;

constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kHugeNegative = std::numeric_limits<std::int64_t>::min();

// size bytes, each different from its neighbours, so that a value read from the
// wrong position shows.
Bytes pattern(std::int64_t size) {
    Bytes b(static_cast<std::size_t>(size));
    for (std::size_t k = 0; k < b.size(); ++k) b[k] = static_cast<std::uint8_t>(k * 7 + 1);
    return b;
}

TEST(ShapeView, CountNeedsEightBytes) {
    for (std::int64_t size = 0; size <= 9; ++size) {
        SCOPED_TRACE(size);
        const Bytes b = pattern(size);
        std::int32_t count = -77;
        const bool read = ShapeView(b).read_count(count);
        EXPECT_EQ(read, size >= 8);
        EXPECT_EQ(count, read ? shape::get_i32(b.data() + 4) : -77);
    }
}

// Entry i needs only its first word in the file: 4 bytes from 8 + 8 * i.
TEST(ShapeView, OffsetsOnlyWhereTheirWordLiesInTheFile) {
    struct Case {
        std::int64_t size;
        std::int64_t entry;
        bool read;
    };
    const Case cases[] = {
        {11, 0, false},     // entry 0 cut after 3 bytes
        {12, 0, true},      // its first word ends at the end of the file
        {16, 1, false},     // wholly past the end
        {19, 1, false},     // partly past the end
        {20, 1, true},
        {7, 0, false},      // no room even for the count
        {0, 0, false},
        {100, -1, false},
        {100, 11, true},    // 8 + 88 + 4 = 100
        {100, 12, false},
        {100, kHuge, false},
        {100, kHugeNegative, false},
        {100, kHuge / 8, false},  // 8 * i would overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", entry " << c.entry);
        const Bytes b = pattern(c.size);
        std::int32_t offset = -77;
        EXPECT_EQ(ShapeView(b).read_offset(c.entry, offset), c.read);
        EXPECT_EQ(offset, c.read ? shape::get_i32(b.data() + shape::table_entry_pos(c.entry)) : -77);
    }
}

// A header is read only when all 24 of its bytes lie in the file; the line code
// is everything after it, empty from the end of the file on.
TEST(ShapeView, HeadersAndLineCodeWithinTheBytes) {
    struct Case {
        std::int64_t size;
        std::int64_t offset;
        bool header;
        std::int64_t code_bytes;
    };
    const Case cases[] = {
        {40, 16, true, 0},    // the header ends exactly at the end of the file
        {39, 16, false, 0},   // one byte past it
        {41, 16, true, 1},
        {100, 0, true, 76},
        {100, 76, true, 0},
        {100, 77, false, 0},
        {100, 100, false, 0},  // at the end
        {100, 101, false, 0},  // past it
        {100, -1, false, 0},
        {100, -24, false, 0},  // its line code would start at 0
        {100, kHuge, false, 0},
        {100, kHuge - 23, false, 0},  // offset + 24 would overflow
        {100, kHugeNegative, false, 0},
        {100, std::numeric_limits<std::int32_t>::max(), false, 0},
        {0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", offset " << c.offset);
        const Bytes b = pattern(c.size);
        const ShapeView view(b);
        EXPECT_EQ(view.size(), c.size);

        const shape::IconHeader before = testing_support::icon_header(3, 4, 5, 6, 7, 8, 9, 10);
        shape::IconHeader h = before;
        EXPECT_EQ(view.read_header(c.offset, h), c.header);
        const shape::ByteSpan head = view.header_bytes(c.offset);
        if (c.header) {
            const auto at = static_cast<std::size_t>(c.offset);
            EXPECT_EQ(h, shape::decode_icon_header(b.data() + at));
            ASSERT_EQ(head.size(), 24u);
            EXPECT_EQ(head.data(), b.data() + at);
        } else {
            EXPECT_EQ(h, before);  // left alone
            EXPECT_TRUE(head.empty());
        }

        const shape::ByteSpan code = view.line_code(c.offset);
        ASSERT_EQ(static_cast<std::int64_t>(code.size()), c.code_bytes);
        if (!code.empty()) {
            EXPECT_EQ(code.data(), b.data() + c.offset + 24);
            EXPECT_EQ(code.data() + code.size(), b.data() + b.size());  // up to the end
        }
    }
}

TEST(ShapeFile, HeadOfCountIcons) {
    EXPECT_EQ(shape::shape_head(0), (Bytes{'1', '.', '1', '0', 0, 0, 0, 0}));
    // A negative count is written as it is, with no entries.
    EXPECT_EQ(shape::shape_head(-1), (Bytes{'1', '.', '1', '0', 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(shape::shape_head(std::numeric_limits<std::int32_t>::min()),
              (Bytes{'1', '.', '1', '0', 0, 0, 0, 0x80}));
    const Bytes three = shape::shape_head(3);
    ASSERT_EQ(three.size(), 32u);
    EXPECT_EQ(Bytes(three.begin(), three.begin() + 8), (Bytes{'1', '.', '1', '0', 3, 0, 0, 0}));
    EXPECT_EQ(Bytes(three.begin() + 8, three.end()), Bytes(24, 0));
}

TEST(ShapeFile, OffsetTableInTheHeadReadsBack) {
    const std::int32_t offsets[] = {-2, 0x01020304};
    const Bytes table = shape::offset_table(offsets, 2);
    EXPECT_EQ(table, (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,    // entry 0
                            0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0}));  // entry 1
    EXPECT_TRUE(shape::offset_table(offsets, 0).empty());
    EXPECT_TRUE(shape::offset_table(offsets, -3).empty());

    Bytes file = shape::shape_head(2);
    ASSERT_EQ(file.size(), static_cast<std::size_t>(shape::table_entry_pos(0)) + table.size());
    std::copy(table.begin(), table.end(), file.begin() + shape::table_entry_pos(0));
    const ShapeView view(file);
    std::int32_t count = 0, off0 = 0, off1 = 0, off2 = 7;
    EXPECT_TRUE(view.read_count(count));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(view.read_offset(0, off0));
    EXPECT_TRUE(view.read_offset(1, off1));
    EXPECT_EQ(off0, -2);
    EXPECT_EQ(off1, 0x01020304);
    EXPECT_FALSE(view.read_offset(2, off2));
    EXPECT_EQ(off2, 7);
}

TEST(ShapeFile, OneIconFileHoldsTheIconAtSixteen) {
    const shape::IconHeader h = testing_support::icon_header(4, 2, 0, 0, 3, 1, 0xABCD, 7);
    Bytes icon = testing_support::header_bytes(h);
    testing_support::append(icon, {1, 1, 6, 3, 0, 3, 4, 0});
    const Bytes file = shape::one_icon_file(icon);
    Bytes expected = {'1', '.', '1', '0', 1, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
    testing_support::append(expected, icon);
    EXPECT_EQ(file, expected);
    EXPECT_EQ(shape::kOneIconHead, 16);

    const ShapeView view(file);
    std::int32_t offset = 0;
    ASSERT_TRUE(view.read_offset(0, offset));
    shape::IconHeader back;
    ASSERT_TRUE(view.read_header(offset, back));
    EXPECT_EQ(back, h);
    const shape::ByteSpan code = view.line_code(offset);
    EXPECT_EQ(Bytes(code.begin(), code.end()), (Bytes{1, 1, 6, 3, 0, 3, 4, 0}));

    // An empty icon still gives the head.
    EXPECT_EQ(shape::one_icon_file({}), Bytes(expected.begin(), expected.begin() + 16));
}

TEST(ShapeFile, IconHeaderBytesAndUnsignedDimensions) {
    shape::IconHeader h;
    h.height_m1 = 0xFFFF;
    h.width_m1 = 0x1234;
    h.reserved_a = 0xABCD;
    h.reserved_b = 1;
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

    const shape::IconHeader back = shape::decode_icon_header(expected.data());
    EXPECT_EQ(back.height_m1, 65535);  // unsigned: the full 16-bit range
    EXPECT_EQ(back.height(), 65536);
    EXPECT_EQ(back.width_m1, 0x1234);
    EXPECT_EQ(back.width(), 0x1235);
    EXPECT_EQ(back.reserved_a, 0xABCD);
    EXPECT_EQ(back.reserved_b, 1);
    EXPECT_EQ(back.xmin, -99);
    EXPECT_EQ(back.ymin, 600);
    EXPECT_EQ(back.xmax, 0x7FFFFFFF);
    EXPECT_EQ(back.ymax, -1);

    // Read through a view at an odd offset of a file with bytes in front; the three
    // bytes left after it hold no second header.
    Bytes file = {1, 2};
    testing_support::append(file, expected);
    testing_support::append(file, {1, 2, 3});
    shape::IconHeader read;
    ASSERT_TRUE(ShapeView(file).read_header(2, read));
    EXPECT_EQ(read, h);
    EXPECT_FALSE(ShapeView(file).read_header(26, read));
    EXPECT_EQ(read, h);
}

// Icons that would pass what 32-bit offsets reach stop the file at the icon that
// would: counted (as a run that will not be written counts them) without a byte
// of them held, and such a file cannot be finished.
TEST(ShapeWriter, IconsPastWhat32BitOffsetsReachStopTheFile) {
    constexpr std::int32_t kCount = 4096;
    const Bytes icon(std::size_t{1} << 20, 7);  // 1 MiB
    shape::ShapeWriter writer(kCount);
    ASSERT_FALSE(writer.error());
    writer.count_only();
    const std::int64_t head = shape::table_entry_pos(kCount);
    // The icons that fit end at or below INT32_MAX; the next one would not.
    const std::int64_t fitting = (std::int64_t{INT32_MAX} - head) / static_cast<std::int64_t>(icon.size());
    for (std::int64_t i = 0; i < fitting; ++i) ASSERT_FALSE(writer.add(icon)) << i;
    EXPECT_EQ(writer.size(), head + fitting * static_cast<std::int64_t>(icon.size()));
    const shape::Error past = writer.add(icon);
    EXPECT_EQ(past.code, shape::Errc::kTooManyIcons);
    EXPECT_EQ(past.detail, "its icons would lie past the 2 GiB that 32-bit offsets reach");
    EXPECT_EQ(writer.bytes().size(), static_cast<std::size_t>(head));  // the head alone was written
    EXPECT_TRUE(writer.finish());
}

}  // namespace
