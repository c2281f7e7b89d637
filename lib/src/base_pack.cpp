#include "shapetools/base_pack.h"

#include <utility>

namespace shape {

namespace {

std::uint64_t picture_hash(const IndexedImage& p) {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^
                      (static_cast<std::uint64_t>(p.width) << 32 | static_cast<std::uint32_t>(p.height));
    const std::uint8_t* px = p.px.data();
    const std::size_t n = p.px.size();
    std::size_t i = 0;
    auto mix = [&h](std::uint64_t v) {
        h ^= v;
        h *= 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 29;
    };
    for (; i + 8 <= n; i += 8) {
        std::uint64_t v = 0;
        for (int k = 0; k < 8; ++k) v |= static_cast<std::uint64_t>(px[i + static_cast<std::size_t>(k)]) << (8 * k);
        mix(v);
    }
    std::uint64_t tail = 0;
    for (int k = 0; i < n; ++i, ++k) tail |= static_cast<std::uint64_t>(px[i]) << (8 * k);
    mix(tail ^ 0xFF);
    return h;
}

}  // namespace

bool same_picture(const IndexedImage& a, const IndexedImage& b) {
    return a.width == b.width && a.height == b.height && a.px == b.px;
}

SharedColours::SharedColours(const Palette& palette) {
    for (int i = 0; i < 256; ++i) {
        lowest[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        if (i == kTransparent) continue;
        for (int j = 0; j < i; ++j)
            if (palette.pal[j] == palette.pal[i]) {
                lowest[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(j);
                any = true;
                break;
            }
    }
}

// This works on the picture as read; it is the one place to change when the
// picture reader takes a preferred index a pixel itself.
bool resolve_shared_colours(IndexedImage& picture, const IndexedImage& base, const SharedColours& shared) {
    if (!shared.any || picture.width != base.width || picture.height != base.height) return false;
    for (const std::uint8_t v : picture.px)
        if (shared.lowest[v] != v) return false;
    bool changed = false;
    for (std::size_t i = 0; i < picture.px.size(); ++i) {
        const std::uint8_t v = picture.px[i], b = base.px[i];
        if (b != v && b != kTransparent && shared.lowest[b] == v) {
            picture.px[i] = b;
            changed = true;
        }
    }
    return changed;
}

bool BaseIcons::picture(std::int32_t number, IndexedImage& picture, IconInfo& info) const {
    if (number < 1 || number > reader_.count()) return false;
    info = reader_.icon(number);
    if (info.state == IconState::kSkipped) return false;
    reader_.decode(info, picture);
    return true;
}

bool BaseIcons::picture(std::int32_t number, IndexedImage& picture) const {
    IconInfo info;
    return this->picture(number, picture, info);
}

std::int32_t BaseIcons::find(const IndexedImage& p) {
    if (!indexed_) make_index();
    const auto it = index_.find(picture_hash(p));
    if (it == index_.end()) return 0;
    for (const std::int32_t n : it->second)
        if (picture(n, scratch_) && same_picture(scratch_, p)) return n;
    return 0;
}

void BaseIcons::make_index() {
    indexed_ = true;
    for (std::int32_t n = 1; n <= reader_.count(); ++n)
        if (picture(n, scratch_)) index_[picture_hash(scratch_)].push_back(n);
}

BasePack::BasePack(const ShapeReader& base, const Palette& palette, ShapeWriter& writer)
    : reader_(base), writer_(writer), icons_(base), shared_(palette) {}

Error BasePack::keep(std::int32_t number) {
    if (number < 1 || number > reader_.count())
        return {Errc::kNoSuchIcon, "the base has no icon " + std::to_string(number)};
    ++kept_;
    IconInfo info = reader_.icon(number);
    if (!info.has_header) return writer_.add_entry(info.offset, info.table_word);  // no bytes: both words kept
    // Decoded first, so that its bytes hold all the line code it reads.
    if (info.state != IconState::kSkipped) reader_.decode(info, decoded_);
    return writer_.add(reader_.icon_bytes(info), info.table_word);
}

Error BasePack::add_picture(std::int32_t place, IndexedImage& picture, Bytes ahead) {
    const bool has_place = icons_.picture(place, at_place_, place_info_);
    return add_picture(place, picture, std::move(ahead), has_place ? &at_place_ : nullptr, &place_info_);
}

Error BasePack::add_picture(std::int32_t place, IndexedImage& picture, Bytes ahead, const IndexedImage* at_place,
                            const IconInfo* place_info) {
    // Not given: the base icon at the place is decoded here.
    if (place_info == nullptr) return add_picture(place, picture, std::move(ahead));
    const bool has_place = at_place != nullptr;
    // Shared colours are resolved first (a picture that is the one at its place
    // already has nothing to resolve).
    bool at_its_place = has_place && same_picture(picture, *at_place);
    if (has_place && !at_its_place && resolve_shared_colours(picture, *at_place, shared_)) {
        ahead.clear();  // worked out from the picture before: encode it again
        at_its_place = same_picture(picture, *at_place);
    }
    // Every picture read goes on the packer's canvas, kept or not.
    Bytes icon = writer_.encode(&picture, std::move(ahead));
    if (at_its_place) {
        ++kept_;
        return writer_.add(reader_.icon_bytes(*place_info), place_info->table_word);
    }
    if (const std::int32_t same = icons_.find(picture); same != 0) return keep(same);
    std::uint32_t word = 0;
    // An edit of the icon at its place, of its size, keeps its reserved words and table word.
    if (place >= 1 && place <= reader_.count()) {
        const IconInfo info = reader_.icon(place);
        if (info.has_header && info.header.width() == picture.width && info.header.height() == picture.height) {
            put_u16(icon.data() + 4, info.header.reserved_a);
            put_u16(icon.data() + 6, info.header.reserved_b);
            word = info.table_word;
        }
    }
    ++encoded_;
    return writer_.add(icon, word);
}

Error BasePack::add_unread(std::int32_t place) {
    if (place >= 1 && place <= reader_.count()) return keep(place);
    // Past the base's icons: as plain packing, the icon repeats the one before.
    ++encoded_;
    return writer_.add(writer_.encode(nullptr));
}

}  // namespace shape
