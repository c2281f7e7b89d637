// Two shape files through the routines of headcopy's run, in memory: the first two
// bytes of the input (little-endian, modulo the input's length) split the rest into
// the source and the destination. Both offset tables are read (read_offsets), the
// copy is planned (plan_copy) and the plan is applied to a copy of the
// destination's bytes, as the run writes it into the file.
//
// Checks: the tables hold what the files say (the count, at most 1000 or a smaller
// limit given, and the entries that lie inside the file); the plan has one step
// per destination icon in order, a header written exactly where the source holds
// the whole header it comes from (the icon's own, or the source's last for an
// extra icon) and the destination a whole header at the icon's offset, that
// header's bytes being the source's, and a reason for every icon left alone;
// after the copy the destination has its length, every byte that changed lies
// inside a whole 24-byte header at one of its offsets, and every header written is
// the source header it came from (or was written over by a later one). A plan for
// one icon alone is that icon's step of the full plan. A destination that counts
// more than 16 icons beyond the entries its table holds has its tables checked
// only (every icon past the end would be left alone, each like the next).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "classic/limits.h"
#include "check.h"
#include "shapetools/header_copy.h"
#include "shapetools/shape_file.h"

namespace {

using fuzz::check;

constexpr std::int32_t kMaxIconsPastEnd = 16;

std::int32_t le32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 |
                                     static_cast<std::uint32_t>(p[3]) << 24);
}

// Whether the 24 bytes from offset lie inside a file of size bytes.
bool whole_header(std::int64_t offset, std::size_t size) {
    return offset >= 0 && offset + 24 <= static_cast<std::int64_t>(size);
}

// The table a file's bytes give, as read_offsets must read it; returns the count.
std::int32_t check_table(const std::uint8_t* file, std::size_t size, const headcopy::OffsetTable& t,
                         std::int32_t got, std::int32_t max_icons = headcopy::kMaxIcons) {
    const std::int32_t count = size >= 8 ? std::max(le32(file + 4), 0) : 0;
    const std::int32_t taking = std::min(count, max_icons);
    check(got == taking && t.count == taking, "count taking part");
    check(t.file_count == count, "count in the file");
    const auto held = static_cast<std::int64_t>(size >= 12 ? (size - 12) / 8 + 1 : 0);
    check(t.entries() == std::min<std::int64_t>(taking, held), "table entries read");
    for (std::int32_t i = 0; i < t.entries(); ++i) check(t.addr[i] == le32(file + 8 + 8 * i), "table entry");
    return taking;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t split = (data[0] | data[1] << 8) % (size - 1);
    const std::uint8_t* src = data + 2;
    const std::size_t src_size = split;
    const std::uint8_t* dest = src + split;
    const std::size_t dest_size = size - 2 - split;
    const shape::ByteSpan src_bytes(src, src_size), dest_bytes(dest, dest_size);

    static headcopy::OffsetTable* src_table = new headcopy::OffsetTable;
    static headcopy::OffsetTable* dest_table = new headcopy::OffsetTable;
    const std::int32_t src_count = check_table(src, src_size, *src_table, headcopy::read_offsets(src_bytes, *src_table, headcopy::kMaxIcons));
    const std::int32_t dest_count =
        check_table(dest, dest_size, *dest_table, headcopy::read_offsets(dest_bytes, *dest_table, headcopy::kMaxIcons));
    // A smaller limit, picked by the input, cuts the count as the limit of 1000 does.
    static headcopy::OffsetTable* cut = new headcopy::OffsetTable;
    const std::int32_t limit = 1 + (size >= 5 ? data[4] : 0) % 16;
    check_table(dest, dest_size, *cut, headcopy::read_offsets(dest_bytes, *cut, limit), limit);

    // The run stops when either file holds no icons.
    if (src_count == 0 || dest_count == 0) return 0;
    if (dest_count > dest_table->entries() + kMaxIconsPastEnd) return 0;

    const std::vector<headcopy::Step> plan = headcopy::plan_copy(src_bytes, *src_table, dest_bytes, *dest_table);
    check(plan.size() == static_cast<std::size_t>(dest_count), "one step per destination icon");
    static std::vector<std::uint8_t> after;
    after.assign(dest, dest + dest_size);
    static std::vector<std::uint8_t> expected;
    expected.assign(dest, dest + dest_size);
    // inside[p]: byte p lies inside a whole header at one of the destination's offsets.
    static std::vector<bool> inside;
    inside.assign(dest_size, false);
    for (std::int32_t i = 0; i < dest_table->entries(); ++i) {
        const std::int64_t at = dest_table->addr[i];
        if (whole_header(at, dest_size)) std::fill_n(inside.begin() + at, 24, true);
    }

    for (std::int32_t i = 0; i < dest_count; ++i) {
        const headcopy::Step& step = plan[static_cast<std::size_t>(i)];
        check(step.icon == i, "steps in icon order");
        const std::int32_t from = std::min(i, src_count - 1);
        const bool have_src = from < src_table->entries() && whole_header(src_table->addr[from], src_size);
        const bool have_dest = i < dest_table->entries() && whole_header(dest_table->addr[i], dest_size);
        check(step.write == (have_src && have_dest), "header written or left alone");
        if (!step.write) {
            const headcopy::LeftAlone why = !have_src ? (i < src_count ? headcopy::LeftAlone::kNoSourceHeader
                                                                       : headcopy::LeftAlone::kNoLastSourceHeader)
                                                      : headcopy::LeftAlone::kNoDestHeader;
            check(step.why == why, "why a header is left alone");
            continue;
        }
        const std::uint8_t* header = src + src_table->addr[from];
        check(step.offset == dest_table->addr[i], "where a header goes");
        check(std::memcmp(step.header.data(), header, 24) == 0, "header bytes of the plan");
        // As the run writes it: at its offset, never past the end.
        check(whole_header(step.offset, after.size()), "a header written past the end");
        std::copy(step.header.begin(), step.header.end(), after.begin() + step.offset);
        std::memcpy(expected.data() + step.offset, header, 24);
    }
    check(after.size() == dest_size, "destination length changed");
    for (std::size_t p = 0; p < dest_size; ++p)
        if (after[p] != dest[p]) check(inside[p], "a byte outside every whole header changed");
    check(after == expected, "headers written differ from the source's");

    // The plan for one icon alone, picked by the input.
    const std::int32_t only = size >= 4 ? (data[2] | data[3] << 8) % (dest_count + 2) : 0;
    const std::vector<headcopy::Step> one = headcopy::plan_copy(src_bytes, *src_table, dest_bytes, *dest_table, only);
    if (only >= dest_count) {
        check(one.empty(), "a plan for an icon the destination does not have");
    } else {
        check(one.size() == 1, "the plan for one icon has one step");
        const headcopy::Step& a = one[0];
        const headcopy::Step& b = plan[static_cast<std::size_t>(only)];
        check(a.icon == b.icon && a.write == b.write &&
                  (a.write ? a.offset == b.offset && a.header == b.header : a.why == b.why),
              "the plan for one icon");
    }
    return 0;
}
