#include "shapetools/reader.h"

#include <algorithm>
#include <cstring>

#include "shapetools/icon_check.h"
#include "shapetools/report.h"

namespace shape {

namespace {
// Offsets icon_bytes gathers at least before it sorts them and drops repeats.
constexpr std::size_t kOffsetsBetweenSorts = std::size_t{1} << 20;
}  // namespace

const char* state_name(IconState s) {
    switch (s) {
        case IconState::kOk: return "ok";
        case IconState::kSkipped: return "skipped";
        case IconState::kDamaged: return "damaged";
    }
    return "";
}

ShapeReader::ShapeReader() = default;
ShapeReader::~ShapeReader() = default;
ShapeReader::ShapeReader(ShapeReader&&) noexcept = default;
ShapeReader& ShapeReader::operator=(ShapeReader&&) noexcept = default;

Error ShapeReader::open(ByteSpan file, Options options) {
    // The decoder's canvas is kept for the next file: it is clear where it counts.
    std::unique_ptr<IconDecoder> decoder = std::move(decoder_);
    *this = ShapeReader();
    decoder_ = std::move(decoder);
    view_ = ShapeView(file);
    lenient_ = options.lenient_table;
    std::int32_t count = 0;
    if (!view_.read_count(count)) {
        problems_.push_back("it is too short to hold an icon count");
        return {};
    }
    file_count_ = count;
    const std::int64_t table = kTableEntrySize * std::int64_t{count};
    if (!lenient_) {
        if (count < 0)
            return {Errc::kNotShapeFile, "not a shape file: its count " + std::to_string(count) + " is below 0"};
        if (kTableOffset + table > view_.size())
            return {Errc::kNotShapeFile, "not a shape file: its count " + std::to_string(count) +
                                             " needs an offset table of " + std::to_string(table) +
                                             " bytes and the file has " + std::to_string(view_.size())};
    }
    count_ = std::clamp(count, 0, std::max(options.max_icons, 0));
    return {};
}

IconInfo ShapeReader::icon(std::int32_t number) const {
    IconInfo info;
    info.number = number;
    const std::int64_t i = std::int64_t{number} - 1;
    info.has_entry = view_.read_offset(i, info.offset);
    if (info.has_entry) {
        const ByteSpan b = view_.bytes();
        const std::int64_t word = table_entry_pos(i) + 4;
        if (holds(b.size(), word, 4)) info.table_word = get_u32(b.data() + word);
    } else {
        info.problems.push_back("its offset table entry lies past the end of the file: taken as 0");
    }
    const unpack::Skip skip = unpack::check_icon(view_, info.offset, info.header);
    info.has_header = skip != unpack::Skip::kNoHeader;
    if (skip != unpack::Skip::kNone) {
        info.state = IconState::kSkipped;
        info.problems.push_back(unpack::skip_reason(skip));
    }
    return info;
}

bool ShapeReader::icon_check(std::int32_t number, IconHeader& h) const {
    std::int32_t offset = 0;
    view_.read_offset(std::int64_t{number} - 1, offset);
    return unpack::check_icon(view_, offset, h) != unpack::Skip::kNone;
}

ByteSpan ShapeReader::icon_bytes(const IconInfo& info) const {
    if (!info.has_header) return {};
    if (sorted_offsets_.empty()) {
        // Every distinct offset of the table that lies in the file, in order (one
        // past the file ends an icon as the file's end does). The list is sorted
        // and made unique as it grows, whenever it has doubled since, so that a
        // table whose entries share icons (one that fills a file, say) holds little
        // more than its distinct offsets, never one for every entry.
        const std::int64_t entries = std::clamp<std::int64_t>((view_.size() - kTableOffset) / kTableEntrySize, 0,
                                                              std::max(file_count_, 0));
        std::size_t distinct = 0;
        const auto make_unique = [&] {
            std::sort(sorted_offsets_.begin(), sorted_offsets_.end());
            sorted_offsets_.erase(std::unique(sorted_offsets_.begin(), sorted_offsets_.end()), sorted_offsets_.end());
            distinct = sorted_offsets_.size();
        };
        for (std::int64_t i = 0; i < entries; ++i) {
            std::int32_t offset = 0;
            if (!view_.read_offset(i, offset) || offset < 0 || offset >= view_.size()) continue;
            sorted_offsets_.push_back(offset);
            if (sorted_offsets_.size() >= std::max(2 * distinct, kOffsetsBetweenSorts)) make_unique();
        }
        make_unique();
        sorted_offsets_.push_back(INT32_MAX);  // never empty once made
        sorted_offsets_.shrink_to_fit();
    }
    const auto next = std::upper_bound(sorted_offsets_.begin(), sorted_offsets_.end(), info.offset);
    // Icons that overlap (an offset inside another icon's header or line code) keep
    // all of their own bytes: the header and the line code decoding reads.
    const std::int64_t own = std::int64_t{info.offset} + kIconHeaderSize + static_cast<std::int64_t>(info.code_bytes);
    const std::int64_t end = std::min<std::int64_t>(std::max<std::int64_t>(*next, own), view_.size());
    return view_.bytes().subspan(static_cast<std::size_t>(info.offset),
                                 static_cast<std::size_t>(end - info.offset));
}

void ShapeReader::decode(IconInfo& info, IndexedImage& picture) const {
    if (!decoder_) decoder_ = std::make_unique<IconDecoder>();
    decoder_->decode(*this, info, picture);
}

IconDecoder::IconDecoder() = default;
IconDecoder::~IconDecoder() = default;

void IconDecoder::decode(const ShapeReader& reader, IconInfo& info, IndexedImage& picture) {
    picture.width = picture.height = 0;
    picture.px.clear();
    if (info.state == IconState::kSkipped) return;
    if (!canvas_) canvas_ = std::make_unique<Canvas>();
    // Only the decoder writes the canvas: clearing what it wrote for the icon before
    // leaves it as clear as at first (a new canvas holds 0, so all of it at first).
    unpack::clear_area(*canvas_, touched_);
    const unpack::Decoded d = unpack::decode_icon(reader.view().line_code(info.offset), info.header, *canvas_);
    touched_ = d.touched;
    info.code_bytes = d.code_bytes;
    const std::vector<std::string> found = unpack::decode_problems(d, info.header, *canvas_);
    info.problems.insert(info.problems.end(), found.begin(), found.end());
    info.state = info.problems.empty() ? IconState::kOk : IconState::kDamaged;
    picture.width = info.header.width();
    picture.height = info.header.height();
    picture.px.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(picture.px.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width),
                    canvas_->row(y), static_cast<std::size_t>(picture.width));
}

}  // namespace shape
