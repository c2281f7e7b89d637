/*
 * Reads the icons of a shape file straight from its bytes, by number. The constructor settles how
 * many icons are listed and sorts the table's offsets; icon() then makes a report from an entry
 * and its header, and that report is what icon_bytes() and decode() work from. decode() draws on a
 * single canvas kept between calls together with its touched area, so calls to it on one object
 * must not overlap.
 */
#include "shape_icons.h"

#include <algorithm>
#include <cstring>

#include "shapetools/icon_check.h"
#include "shapetools/shape_file.h"

namespace cli {

ShapeIcons::ShapeIcons(shape::ByteSpan file) : file_(file), canvas_(std::make_unique<shape::Canvas>()) {
    const shape::ShapeView view(file);
    if (!view.read_count(file_count_)) {
        file_count_ = 0;
        problems_.push_back("it is too short to hold an icon count");
        return;
    }
    if (file_count_ <= 0) return;
    // Table entries that lie in the file: a leading run of them.
    const std::int64_t size = view.size();
    // An entry counts once its offset, the first four of its 8 bytes, lies in the file. With the
    // table at P, a size of P+4 to P+11 gives 1 entry and P+12 gives 2. The size test is needed
    // because division rounds toward zero: at P+3, (-1)/8 + 1 would still give 1.
    const std::int64_t entries = std::min<std::int64_t>(
        file_count_, size >= shape::table_entry_pos(0) + 4 ? (size - shape::table_entry_pos(0) - 4) / 8 + 1 : 0);
    // As unpack lists them: past its limit, icons without an entry are left out.
    count_ = static_cast<std::int32_t>(
        std::min<std::int64_t>(file_count_, std::max<std::int64_t>(entries, unpack::kMaxIcons)));
    // A file claiming 7000 icons with 6000 entries lists 6000 and reports 6001 to 7000. With only
    // 100 entries it lists up to kMaxIcons, and those past 100 get offset 0 in icon().
    if (count_ < file_count_)
        problems_.push_back("icons " + std::to_string(count_ + 1) + " to " + std::to_string(file_count_) +
                            " have no offset table entry in the file either; they are left out");
    sorted_offsets_.reserve(static_cast<std::size_t>(entries));
    for (std::int64_t i = 0; i < entries; ++i) {
        std::int32_t offset = 0;
        if (view.read_offset(i, offset)) sorted_offsets_.push_back(offset);
    }
    std::sort(sorted_offsets_.begin(), sorted_offsets_.end());
    // Icons sharing an offset need it here once: icon_bytes looks for a strictly larger one, so
    // they all get the same end.
    sorted_offsets_.erase(std::unique(sorted_offsets_.begin(), sorted_offsets_.end()), sorted_offsets_.end());
}

unpack::IconReport ShapeIcons::icon(std::int32_t number) const {
    const shape::ShapeView view(file_);
    unpack::IconReport r;
    r.number = number;
    r.has_entry = view.read_offset(number - 1, r.offset);
    if (!r.has_entry) r.offset = 0;
    // Fills r.header as well. Only kNoHeader clears has_header, so an icon skipped for another
    // reason still has bytes to give in icon_bytes.
    const unpack::Skip skip = unpack::check_icon(view, r.offset, r.header);
    r.has_header = skip != unpack::Skip::kNoHeader;
    if (!r.has_entry) r.problems.push_back("its offset table entry lies past the end of the file: taken as 0");
    if (skip != unpack::Skip::kNone) {
        r.state = unpack::IconState::kSkipped;
        r.problems.push_back(unpack::skip_reason(skip));
    }
    return r;
}

std::uint32_t ShapeIcons::table_word(std::int32_t number) const {
    const std::int64_t pos = shape::table_entry_pos(number - 1) + 4;
    if (number < 1 || !shape::holds(file_.size(), pos, 4)) return 0;
    return shape::get_u32(file_.data() + pos);
}

// With offsets 100 and 260 in a file of 300 bytes, the icon at 100 gets 160 bytes and the one at
// 260 gets 40. A next offset past the end is cut to the file's size. The subtraction relies on
// has_header meaning that r.offset lies inside the file.
shape::ByteSpan ShapeIcons::icon_bytes(const unpack::IconReport& r) const {
    if (!r.has_header) return {};
    const auto next = std::upper_bound(sorted_offsets_.begin(), sorted_offsets_.end(), r.offset);
    const std::int64_t size = static_cast<std::int64_t>(file_.size());
    const std::int64_t end = next == sorted_offsets_.end() ? size : std::min<std::int64_t>(*next, size);
    return file_.subspan(static_cast<std::size_t>(r.offset), static_cast<std::size_t>(end - r.offset));
}

// r must come from icon() and not be skipped, since its header sizes the picture. Rows are copied
// one by one into a buffer without gaps, so pixel (x, y) ends up at y * width + x.
void ShapeIcons::decode(unpack::IconReport& r, pack::IndexedImage& picture) {
    unpack::decode_listed(shape::ShapeView(file_), r, *canvas_, touched_);
    picture.width = r.header.width();
    picture.height = r.header.height();
    picture.px.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
    for (std::int32_t y = 0; y < picture.height; ++y)
        std::memcpy(picture.px.data() + static_cast<std::ptrdiff_t>(y) * picture.width, canvas_->row(y),
                    static_cast<std::size_t>(picture.width));
}

// The sizes must be compared too: 2 x 6 and 3 x 4 pictures both hold 12 indices.
bool same_picture(const pack::IndexedImage& a, const pack::IndexedImage& b) {
    return a.width == b.width && a.height == b.height && a.px == b.px;
}

}  // namespace cli
