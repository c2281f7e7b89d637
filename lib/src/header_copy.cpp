#include "shapetools/header_copy.h"

#include <algorithm>

#include "shapetools/canvas.h"
#include "shapetools/decoder.h"
#include "shapetools/icon_check.h"
#include "shapetools/report.h"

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

namespace {

// The number of whole lines (each ending with its end-of-line byte) in code.
std::int64_t lines_in(shape::ByteSpan code) {
    std::int64_t lines = 0;
    std::size_t at = 0;
    while (at < code.size()) {
        const int op = code[at++];
        if (op == shape::kEndOfLine) {
            ++lines;
            continue;
        }
        // A skip and a repeat carry one byte, a literal of n pixels n bytes.
        at += op == shape::kSkip || op % 2 == 0 ? 1 : static_cast<std::size_t>(op / 2);
    }
    return lines;
}

}  // namespace

// A canvas to decode on, and what the last decoding touched.
struct CopyCheck::Decoding {
    shape::Canvas canvas;
    unpack::Area touched = unpack::kWholeCanvas;

    // Decodes the icon of header h at offset onto a clear canvas: whether it
    // decodes with no problem, its picture (the header's width x height) in picture.
    bool decode(const shape::ShapeView& view, std::int64_t offset, const shape::IconHeader& h,
                std::vector<std::uint8_t>& picture) {
        unpack::clear_area(canvas, touched);
        const unpack::Decoded d = unpack::decode_icon(view.line_code(offset), h, canvas);
        touched = d.touched;
        picture.clear();
        for (std::int32_t y = 0; y < h.height(); ++y)
            picture.insert(picture.end(), canvas.row(y), canvas.row(y) + h.width());
        return unpack::decode_problems(d, h, canvas).empty();
    }
};

CopyCheck::CopyCheck(shape::ByteSpan dest, const OffsetTable& dest_table)
    : dest_(dest), sorted_offsets_(dest_table.addr), decoding_(std::make_unique<Decoding>()) {
    std::sort(sorted_offsets_.begin(), sorted_offsets_.end());
}

CopyCheck::~CopyCheck() = default;

bool CopyCheck::keeps_picture(const Step& step) {
    const shape::ShapeView view(dest_);
    shape::IconHeader now;
    if (!step.write || !view.read_header(step.offset, now)) return true;  // nothing written over
    const shape::IconHeader next = shape::decode_icon_header(step.header.data());
    shape::IconHeader now_but_reserved = now;
    now_but_reserved.reserved_a = next.reserved_a;
    now_but_reserved.reserved_b = next.reserved_b;
    if (now_but_reserved == next) return true;
    // Both headers must give a picture the unpacker extracts.
    if (unpack::check_header(now) != unpack::Skip::kNone || unpack::check_header(next) != unpack::Skip::kNone)
        return false;
    std::vector<std::uint8_t> before, after;
    const bool whole_before = decoding_->decode(view, step.offset, now, before);
    const bool whole_after = decoding_->decode(view, step.offset, next, after);
    // The same picture, and no damage that was not there before.
    if (now.width() == next.width() && now.height() == next.height() && before == after &&
        (whole_after || !whole_before))
        return true;
    if (whole_before || !whole_after) return false;
    // Damaged now, whole under the new header: its code must hold as many lines as
    // the new header has rows, and no more.
    const auto following = std::upper_bound(sorted_offsets_.begin(), sorted_offsets_.end(),
                                            static_cast<std::int32_t>(step.offset));
    const std::int64_t end = following == sorted_offsets_.end()
                                 ? static_cast<std::int64_t>(dest_.size())
                                 : std::min<std::int64_t>(*following, static_cast<std::int64_t>(dest_.size()));
    const std::int64_t start = step.offset + shape::kIconHeaderSize;
    const shape::ByteSpan code = end > start ? dest_.subspan(static_cast<std::size_t>(start),
                                                             static_cast<std::size_t>(end - start))
                                             : shape::ByteSpan{};
    return lines_in(code) == std::int64_t{next.ymax} - next.ymin + 1;
}

}  // namespace headcopy
