// shapetool pack --base ORIGINAL.shp: each picture that is exactly what unpack
// makes of an icon of the original is written as that icon's own bytes (its header
// and line code, up to the next icon or the end of the file) with its table word;
// the icon at the same place first, else the first icon of the original with that
// picture, found through a hash of the decoded pictures. Every other picture is
// encoded as plain pack encodes it, on the same canvas, so that the icons it
// writes are the ones plain pack writes.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "drivers/bitmap_loader.h"
#include "drivers/limits.h"
#include "host/file.h"
#include "host/replacing_file.h"
#include "pack_base.h"
#include "shape_icons.h"
#include "shapetool.h"
#include "shapetools/canvas.h"
#include "shapetools/colour_matcher.h"
#include "shapetools/encoder.h"
#include "shapetools/palette.h"
#include "shapetools/picture.h"
#include "shapetools/shape_file.h"

namespace cli {

namespace {

std::string reason_of(const LoadedBitmap& b) {
    return b.open_error != 0 ? std::string("cannot read the image: ") + host::reason(b.open_error)
                             : "not an image this reader takes: " + b.why;
}

// Whether name is something that --force must be given to replace: an existing
// file (or folder), not a device or pipe.
bool would_replace(const std::string& name) {
    std::error_code ec;
    const auto st = std::filesystem::status(std::filesystem::path(std::u8string(name.begin(), name.end())), ec);
    if (ec || !std::filesystem::exists(st)) return false;
    return std::filesystem::is_regular_file(st) || std::filesystem::is_directory(st);
}

std::uint64_t picture_hash(const pack::IndexedImage& p) {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ (static_cast<std::uint64_t>(p.width) << 32 | static_cast<std::uint32_t>(p.height));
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

// Palette entries that share their colour with another: the lowest entry of each
// colour, by index. Colour matching only ever gives the lowest.
struct SharedColours {
    std::array<std::uint8_t, 256> lowest{};
    bool any = false;

    explicit SharedColours(const shape::Palette& palette) {
        for (int i = 0; i < 256; ++i) {
            lowest[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
            if (i == shape::kTransparent) continue;
            for (int j = 0; j < i; ++j)
                if (palette.pal[j] == palette.pal[i]) {
                    lowest[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(j);
                    any = true;
                    break;
                }
        }
    }
};

// A pixel whose colour several palette entries share was matched to the lowest of
// them; where the base icon at the same place has the picture's size and another
// entry of that colour at that pixel, it takes the base's entry. A picture that
// holds any entry but the lowest of such a colour kept its indices as painted (an
// indexed picture in the palette) and is left as it is. Returns whether a pixel
// changed.
//
// This works on the picture as read; it is the one place to change when the
// picture reader takes a preferred index a pixel itself.
bool resolve_shared_colours(pack::IndexedImage& picture, const pack::IndexedImage& base, const SharedColours& shared) {
    if (!shared.any || picture.width != base.width || picture.height != base.height) return false;
    for (const std::uint8_t v : picture.px)
        if (shared.lowest[v] != v) return false;
    bool changed = false;
    for (std::size_t i = 0; i < picture.px.size(); ++i) {
        const std::uint8_t v = picture.px[i], b = base.px[i];
        if (b != v && b != shape::kTransparent && shared.lowest[b] == v) {
            picture.px[i] = b;
            changed = true;
        }
    }
    return changed;
}

// The original's icons and what the run needs of them: each one's picture at its
// place, and an index of them all by picture, made the first time a picture is not
// the one at its place.
class Base {
public:
    explicit Base(shape::ByteSpan bytes) : icons_(bytes) {}

    ShapeIcons& icons() { return icons_; }
    std::int32_t count() const { return icons_.count(); }

    // The picture of icon number when it is one unpack extracts, in picture; false
    // otherwise (skipped, or past the last).
    bool picture(std::int32_t number, pack::IndexedImage& picture) {
        if (number < 1 || number > icons_.count()) return false;
        unpack::IconReport r = icons_.icon(number);
        if (r.state == unpack::IconState::kSkipped) return false;
        icons_.decode(r, picture);
        return true;
    }

    // The first icon whose picture is p, or 0.
    std::int32_t find(const pack::IndexedImage& p) {
        if (!indexed_) make_index();
        const auto it = index_.find(picture_hash(p));
        if (it == index_.end()) return 0;
        for (const std::int32_t n : it->second)
            if (picture(n, scratch_) && same_picture(scratch_, p)) return n;
        return 0;
    }

private:
    void make_index() {
        indexed_ = true;
        for (std::int32_t n = 1; n <= icons_.count(); ++n)
            if (picture(n, scratch_)) index_[picture_hash(scratch_)].push_back(n);
    }

    ShapeIcons icons_;
    bool indexed_ = false;
    std::unordered_map<std::uint64_t, std::vector<std::int32_t>> index_;
    pack::IndexedImage scratch_;
};

// The output: the head with the original's first four bytes, the icons appended,
// and the table, each entry an offset and a second word, written last.
class Output {
public:
    Output(const std::string& name, std::int32_t count, shape::ByteSpan magic) : name_(name), count_(count) {
        offsets_.reserve(static_cast<std::size_t>(count));
        words_.reserve(static_cast<std::size_t>(count));
        head_ = shape::shape_head(count);
        std::copy(magic.begin(), magic.begin() + 4, head_.begin());
        at_ = static_cast<std::int64_t>(head_.size());
    }

    bool open() {
        if (const int error = file_.open(name_.c_str()); error != 0) return failed(error);
        if (const int error = file_.write(head_); error != 0) return failed(error);
        return true;
    }
    // An icon's bytes, after the others, and its table word.
    bool add(shape::ByteSpan icon, std::uint32_t word) {
        if (at_ + static_cast<std::int64_t>(icon.size()) > INT32_MAX) {
            tool::say(name_, "not written: its icons would lie past the 2 GiB that 32-bit offsets reach");
            return false;
        }
        offsets_.push_back(static_cast<std::int32_t>(at_));
        words_.push_back(word);
        at_ += static_cast<std::int64_t>(icon.size());
        if (const int error = file_.write(icon); error != 0) return failed(error);
        return true;
    }
    // A table entry with no bytes of its own: both words as given.
    void add_entry(std::int32_t offset, std::uint32_t word) {
        offsets_.push_back(offset);
        words_.push_back(word);
    }
    bool finish() {
        shape::Bytes table(static_cast<std::size_t>(shape::kTableEntrySize) * offsets_.size());
        for (std::size_t i = 0; i < offsets_.size(); ++i) {
            shape::put_i32(table.data() + 8 * i, offsets_[i]);
            shape::put_u32(table.data() + 8 * i + 4, words_[i]);
        }
        if (const int error = file_.write_at(shape::table_entry_pos(0), table); error != 0) return failed(error);
        if (const int error = file_.commit(); error != 0) return failed(error);
        return true;
    }
    std::int64_t size() const { return at_; }

private:
    bool failed(int error) {
        tool::say(name_, std::string("cannot write the shape file: ") + host::reason(error));
        return false;
    }

    std::string name_;
    std::int32_t count_;
    shape::Bytes head_;
    std::int64_t at_ = 0;
    std::vector<std::int32_t> offsets_;
    std::vector<std::uint32_t> words_;
    host::ReplacingFile file_;
};

}  // namespace

int pack_with_base(const ParsedArgs& a, int threads) {
    const std::string& out_name = a.positional[0];
    const std::string base_name = a.value("base");
    const std::vector<std::string> inputs(a.positional.begin() + 1, a.positional.end());
    const bool keep_going = a.has("keep-going");
    // Nothing there is replaced unless asked, and that is known before anything is read.
    if (!a.has("force") && would_replace(out_name)) {
        tool::say(out_name, "already exists (--force replaces it)");
        return kToolOutputFailed;
    }
    shape::Palette palette = shape::default_palette();
    if (!tool::load_palette(a.value("palette"), palette)) return kToolInputFailed;
    // The original, read whole: OUT may be the original itself.
    host::FileBytes base_bytes;
    if (const int error = host::read_file(base_name.c_str(), base_bytes, kMaxShapeFile); error != 0) {
        tool::say(base_name, std::string("cannot read the shape file: ") + host::reason(error));
        return kToolInputFailed;
    }
    if (std::int32_t count = 0; !shape::ShapeView(base_bytes).read_count(count)) {
        tool::say(base_name, "not a shape file: it is too short to hold an icon count");
        return kToolInputFailed;
    }
    Base base(base_bytes);
    std::vector<std::string> images;
    std::vector<SkipLine> skips;
    if (!collect(inputs, images, &skips)) return kToolInputFailed;
    bool refused = false;
    for (const SkipLine& s : skips) {
        const std::string line = "line " + std::to_string(s.line) + ", ;#" + std::to_string(s.icon) + " was skipped: ";
        if (s.icon > base.count()) {
            tool::say(s.index, line + base_name + " has no icon " + std::to_string(s.icon));
            refused = true;
        } else if (base.icons().icon(s.icon).state != unpack::IconState::kSkipped) {
            tool::say(s.index, line + "icon " + std::to_string(s.icon) + " of " + base_name + " is not a skipped icon");
            refused = true;
        }
    }
    if (refused) return kToolInputFailed;
    if (images.size() > static_cast<std::size_t>(INT32_MAX / shape::kTableEntrySize)) {
        tool::say(out_name, "too many images for one shape file");
        return kToolOutputFailed;
    }
    const auto count = static_cast<std::int32_t>(images.size());

    // The pictures alone go to the loader; a skip line's place is kept apart.
    std::vector<std::string> pictures;
    std::vector<std::int32_t> skip_at(images.size(), 0);
    for (const SkipLine& s : skips) skip_at[s.entry] = s.icon;
    for (std::size_t i = 0; i < images.size(); ++i)
        if (skip_at[i] == 0) pictures.push_back(images[i]);

    const shape::ColourMatcher matcher(palette);
    const SharedColours shared(palette);
    struct Canvas {
        shape::Canvas canvas;
        pack::Dimensions dims;
    };
    auto state = std::make_unique<Canvas>();
    Output out(out_name, count, shape::ByteSpan(base_bytes).first(4));
    if (!out.open()) return kToolOutputFailed;

    ShapeIcons& icons = base.icons();
    std::int32_t kept = 0, encoded = 0, unread = 0;
    // Icon number of the original, verbatim.
    auto keep = [&](std::int32_t number) {
        ++kept;
        const unpack::IconReport r = icons.icon(number);
        if (!r.has_header) {
            // No bytes to take: the entry keeps both of the original's words.
            out.add_entry(r.offset, icons.table_word(number));
            return true;
        }
        return out.add(icons.icon_bytes(r), icons.table_word(number));
    };
    BitmapLoader loader(pictures, matcher, threads);
    pack::IndexedImage at_place;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t place = i + 1;
        if (skip_at[static_cast<std::size_t>(i)] != 0) {
            if (!keep(skip_at[static_cast<std::size_t>(i)])) return kToolOutputFailed;
            continue;
        }
        LoadedBitmap bitmap = loader.next();
        const bool has_place = base.picture(place, at_place);
        if (!bitmap.ok()) {
            tool::say(images[static_cast<std::size_t>(i)], reason_of(bitmap));
            ++unread;
            if (!keep_going) continue;  // every entry is read and named; nothing is written
            if (place <= base.count()) {
                if (!keep(place)) return kToolOutputFailed;
                continue;
            }
            // Past the original's icons: as plain pack, the icon repeats the one before.
        } else {
            if (has_place && resolve_shared_colours(bitmap.image, at_place, shared))
                bitmap.icon.clear();  // worked out from the picture before: encode it again
            pack::put_on_canvas(bitmap.image, state->canvas, state->dims);
            if (unread > 0 && !keep_going) continue;
            const std::int32_t same = has_place && same_picture(bitmap.image, at_place) ? place : base.find(bitmap.image);
            if (same != 0) {
                if (!keep(same)) return kToolOutputFailed;
                continue;
            }
        }
        if (unread > 0 && !keep_going) continue;
        shape::Bytes icon = icon_of_canvas(bitmap, state->canvas, state->dims);
        std::uint32_t word = 0;
        // An edit of the icon at its place, of its size, keeps its reserved words and table word.
        if (place <= base.count()) {
            const unpack::IconReport r = icons.icon(place);
            if (r.has_header && r.header.width() == state->dims.width && r.header.height() == state->dims.height) {
                shape::put_u16(icon.data() + 4, r.header.reserved_a);
                shape::put_u16(icon.data() + 6, r.header.reserved_b);
                word = icons.table_word(place);
            }
        }
        ++encoded;
        if (!out.add(icon, word)) return kToolOutputFailed;
    }
    if (unread > 0 && !keep_going) {
        tool::say(out_name, "not written: " + std::to_string(unread) + (unread == 1 ? " image" : " images") +
                                " could not be read (--keep-going writes it anyway)");
        return kToolInputFailed;
    }
    if (!out.finish()) return kToolOutputFailed;
    std::printf("%s: %d icons (%d kept from %s, %d encoded), %lld bytes\n", out_name.c_str(), count, kept,
                base_name.c_str(), encoded, static_cast<long long>(out.size()));
    return unread > 0 ? kToolProblems : kToolDone;
}

}  // namespace cli
