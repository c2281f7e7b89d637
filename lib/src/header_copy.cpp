#include "shapetools/header_copy.h"

#include <algorithm>

namespace headcopy {

std::int32_t read_offsets(shape::ByteSpan file, OffsetTable& table, std::int32_t max_icons) {
    table = OffsetTable{};
    const shape::ShapeView view(file);
    std::int32_t count = 0;
    if (!view.read_count(count) || count <= 0) return 0;
    table.file_count = count;
    table.count = std::min(count, max_icons);
    std::int32_t offset = 0;
    while (table.entries() < table.count && view.read_offset(table.entries(), offset)) table.addr.push_back(offset);
    return table.count;
}

std::vector<Step> plan_copy(shape::ByteSpan src, const OffsetTable& src_table,
                            shape::ByteSpan dest, const OffsetTable& dest_table,
                            std::int32_t only, bool ranges) {
    const shape::ShapeView src_view(src);
    const shape::ShapeView dest_view(dest);
    // The source header of icon i: its own, or for an extra destination icon the
    // source's last. Empty when it cannot be read in full.
    auto source_header = [&](std::int32_t i) {
        const std::int32_t from = std::min(i, src_table.count - 1);
        return from < src_table.entries() ? src_view.header_bytes(src_table.addr[from]) : shape::ByteSpan{};
    };
    std::vector<Step> plan;
    const std::int32_t first = only >= 0 ? only : 0;
    const std::int32_t end = only >= 0 ? std::min(only + 1, dest_table.count) : dest_table.count;
    for (std::int32_t i = first; i < end; ++i) {
        Step step;
        step.icon = i;
        const shape::ByteSpan header = source_header(i);
        const bool dest_whole = i < dest_table.entries() && !dest_view.header_bytes(dest_table.addr[i]).empty();
        if (header.empty()) {
            step.why = i < src_table.count ? LeftAlone::kNoSourceHeader : LeftAlone::kNoLastSourceHeader;
        } else if (!dest_whole) {
            step.why = LeftAlone::kNoDestHeader;
        } else {
            step.write = true;
            step.offset = dest_table.addr[i];
            std::copy(header.begin(), header.end(), step.header.begin());
        }
        if (ranges && !step.write && i >= dest_table.entries() && i >= src_table.entries()) {
            // Alike up to the source's last icon, and alike after it.
            step.last = i < src_table.count ? std::min(src_table.count, end) - 1 : end - 1;
            i = step.last;
        }
        plan.push_back(step);
    }
    return plan;
}

}  // namespace headcopy
