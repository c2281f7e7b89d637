// shapetool pack --base ORIGINAL.shp: each picture that is exactly what unpack
// makes of an icon of the original is written as that icon's own bytes (its header
// and line code, up to the next icon or the end of the file) with its table word;
// the icon at the same place first, else the first icon of the original with that
// picture, found through a hash of the decoded pictures. Every other picture is
// encoded as plain pack encodes it, on the same canvas, so that the icons it
// writes are the ones plain pack writes.
#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "drivers/bitmap_loader.h"
#include "drivers/file_sink.h"
#include "drivers/limits.h"
#include "host/file.h"
#include "host/program.h"
#include "host/replacing_file.h"
#include "output_set.h"
#include "pack_base.h"
#include "shapetool.h"
#include "shapetools/canvas.h"
#include "shapetools/colour_matcher.h"
#include "shapetools/encoder.h"
#include "shapetools/ordered_work.h"
#include "shapetools/palette.h"
#include "shapetools/picture.h"
#include "shapetools/reader.h"
#include "shapetools/shape_file.h"
#include "shapetools/writer.h"

namespace cli {

namespace {

std::string reason_of(const LoadedBitmap& b) {
    return b.open_error != 0 ? std::string("cannot read the image: ") + host::reason(b.open_error)
                             : "not an image this reader takes: " + b.error.detail;
}

std::uint64_t picture_hash(const shape::IndexedImage& p) {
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
bool resolve_shared_colours(shape::IndexedImage& picture, const shape::IndexedImage& base,
                            const SharedColours& shared) {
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

bool same_picture(const shape::IndexedImage& a, const shape::IndexedImage& b) {
    return a.width == b.width && a.height == b.height && a.px == b.px;
}

// The original's icons by picture: each one's picture at its place, and an index
// of them all by a hash of their pictures, made the first time a picture is not
// the one at its place.
class Base {
public:
    explicit Base(const shape::ShapeReader& reader) : reader_(reader) {}

    // The picture of icon number when it is one unpack extracts, in picture, and
    // the icon decoded in info; false otherwise (skipped, or past the last).
    bool picture(std::int32_t number, shape::IndexedImage& picture, shape::IconInfo& info) const {
        if (number < 1 || number > reader_.count()) return false;
        info = reader_.icon(number);
        if (info.state == shape::IconState::kSkipped) return false;
        reader_.decode(info, picture);
        return true;
    }
    bool picture(std::int32_t number, shape::IndexedImage& picture) const {
        shape::IconInfo info;
        return this->picture(number, picture, info);
    }

    // The first icon whose picture is p, or 0.
    std::int32_t find(const shape::IndexedImage& p) {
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
        for (std::int32_t n = 1; n <= reader_.count(); ++n)
            if (picture(n, scratch_)) index_[picture_hash(scratch_)].push_back(n);
    }

    const shape::ShapeReader& reader_;
    bool indexed_ = false;
    std::unordered_map<std::uint64_t, std::vector<std::int32_t>> index_;
    shape::IndexedImage scratch_;
};

// The original's icon at each place, decoded on threads ahead of the packing
// thread, which takes them in order: places 1 to places, a batch of consecutive
// ones a job.
class PlacePictures {
public:
    PlacePictures(const shape::ShapeReader& reader, std::int32_t places, int threads)
        : reader_(reader),
          places_(std::min(places, reader.count())),
          decoders_(static_cast<std::size_t>(std::max(threads, 1))),
          work_(static_cast<std::size_t>((places_ + kBatch - 1) / kBatch),
                [this](std::size_t job, int slot) { return decode(job, slot); }, threads,
                2 * static_cast<std::size_t>(std::max(threads, 1)), {}, host::leave_interruptions_to_the_main_thread) {}

    // The next place's icon (call it for places 1, 2, ... in turn): its picture and
    // decoded info, or false when it has none the unpacker extracts.
    bool next(std::int32_t place, shape::IndexedImage& picture, shape::IconInfo& info) {
        if (place > places_) return false;
        if (in_batch_ == batch_.size()) {
            batch_ = work_.next();
            in_batch_ = 0;
        }
        Decoded& d = batch_[in_batch_++];
        if (!d.has) return false;
        std::swap(picture, d.picture);
        std::swap(info, d.info);
        return true;
    }

private:
    static constexpr std::int32_t kBatch = 16;
    struct Decoded {
        bool has = false;
        shape::IconInfo info;
        shape::IndexedImage picture;
    };
    std::vector<Decoded> decode(std::size_t job, int slot) {
        const auto first = static_cast<std::int32_t>(job) * kBatch + 1;
        const std::int32_t last = std::min(places_, first + kBatch - 1);
        std::vector<Decoded> out(static_cast<std::size_t>(last - first + 1));
        for (std::int32_t n = first; n <= last; ++n) {
            Decoded& d = out[static_cast<std::size_t>(n - first)];
            d.info = reader_.icon(n);
            d.has = d.info.state != shape::IconState::kSkipped;
            if (d.has) decoders_[static_cast<std::size_t>(slot)].decode(reader_, d.info, d.picture);
        }
        return out;
    }

    const shape::ShapeReader& reader_;
    std::int32_t places_;
    std::vector<shape::IconDecoder> decoders_;
    shape::OrderedWork<std::vector<Decoded>> work_;
    std::vector<Decoded> batch_;
    std::size_t in_batch_ = 0;
};

}  // namespace

int pack_with_base(const ParsedArgs& a, int threads) {
    const std::string& out_name = a.positional[0];
    const std::string base_name = a.value("base");
    const std::vector<std::string> inputs(a.positional.begin() + 1, a.positional.end());
    const bool keep_going = a.has("keep-going");
    // Nothing there is replaced unless asked, and that is known before anything is read.
    if (!a.has("force") && !none_taken({out_name})) return kToolOutputFailed;
    shape::Palette palette = shape::default_palette();
    if (!tool::load_palette(a.value("palette"), palette)) return kToolInputFailed;
    // The original, read whole: OUT may be the original itself.
    host::FileBytes base_bytes;
    if (const int error = host::read_file(base_name.c_str(), base_bytes, kMaxShapeFile); error != 0) {
        tool::say(base_name, std::string("cannot read the shape file: ") + host::reason(error));
        return kToolInputFailed;
    }
    if (std::int32_t n = 0; !shape::ShapeView(base_bytes).read_count(n)) {
        tool::say(base_name, "not a shape file: it is too short to hold an icon count");
        return kToolInputFailed;
    }
    shape::ShapeReader reader;
    if (const shape::Error e = reader.open(base_bytes)) {
        tool::say(base_name, e.detail);
        return kToolInputFailed;
    }
    Base base(reader);
    std::vector<std::string> images;
    std::vector<SkipLine> skips;
    if (!collect(inputs, images, &skips)) return kToolInputFailed;
    bool refused = false;
    for (const SkipLine& s : skips) {
        const std::string line = "line " + std::to_string(s.line) + ", ;#" + std::to_string(s.icon) + " was skipped: ";
        if (s.icon > reader.count()) {
            tool::say(s.index, line + base_name + " has no icon " + std::to_string(s.icon));
            refused = true;
        } else if (reader.icon(s.icon).state != shape::IconState::kSkipped) {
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
    host::ReplacingFile out;
    if (const int error = out.open(out_name.c_str()); error != 0) {
        tool::say(out_name, std::string("cannot write the shape file: ") + host::reason(error));
        return kToolOutputFailed;
    }
    ReplacingFileSink sink(out);
    char magic[4];
    std::memcpy(magic, base_bytes.data(), sizeof magic);  // it holds a count: 8 bytes at least
    shape::ShapeWriter writer(count, &sink, magic);
    auto failure = [&](const shape::Error& e) {
        if (e.code == shape::Errc::kWriteFailed)
            tool::say(out_name, std::string("cannot write the shape file: ") + host::reason(e.system));
        else
            tool::say(out_name, "not written: " + e.detail);
        return kToolOutputFailed;
    };
    if (writer.error()) return failure(writer.error());

    std::int32_t kept = 0, encoded = 0, unread = 0;
    shape::IndexedImage decoded;
    // Icon number of the original, verbatim.
    auto keep = [&](std::int32_t number) {
        ++kept;
        shape::IconInfo info = reader.icon(number);
        if (!info.has_header) return writer.add_entry(info.offset, info.table_word);  // no bytes: both words kept
        // Decoded first, so that its bytes hold all the line code it reads.
        if (info.state != shape::IconState::kSkipped) reader.decode(info, decoded);
        return writer.add(reader.icon_bytes(info), info.table_word);
    };
    // The icon at the place, decoded already.
    auto keep_decoded = [&](const shape::IconInfo& info) {
        ++kept;
        return writer.add(reader.icon_bytes(info), info.table_word);
    };
    BitmapLoader loader(pictures, matcher, threads);
    PlacePictures places(reader, count, std::min(threads, 2));  // light work beside the loader's
    shape::IndexedImage at_place;
    shape::IconInfo place_info;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t place = i + 1;
        const bool has_place = places.next(place, at_place, place_info);
        if (const std::int32_t skipped = skip_at[static_cast<std::size_t>(i)]; skipped != 0) {
            if (const shape::Error e = keep(skipped)) return failure(e);
            continue;
        }
        LoadedBitmap bitmap = loader.next();
        if (!bitmap.ok()) {
            tool::say(images[static_cast<std::size_t>(i)], reason_of(bitmap));
            ++unread;
            if (!keep_going) continue;  // every entry is read and named; nothing is written
            if (place <= reader.count()) {
                if (const shape::Error e = keep(place)) return failure(e);
                continue;
            }
            // Past the original's icons: as plain pack, the icon repeats the one before.
            ++encoded;
            if (const shape::Error e = writer.add(writer.encode(nullptr))) return failure(e);
            continue;
        }
        // Shared colours are resolved first (a picture that is the one at its place
        // already has nothing to resolve).
        bool at_its_place = has_place && same_picture(bitmap.image, at_place);
        if (has_place && !at_its_place && resolve_shared_colours(bitmap.image, at_place, shared)) {
            bitmap.icon.clear();  // worked out from the picture before: encode it again
            at_its_place = same_picture(bitmap.image, at_place);
        }
        // Every picture read goes on the packer's canvas, kept or not.
        shape::Bytes icon = writer.encode(&bitmap.image, std::move(bitmap.icon));
        if (unread > 0 && !keep_going) continue;
        if (at_its_place) {
            if (const shape::Error e = keep_decoded(place_info)) return failure(e);
            continue;
        }
        if (const std::int32_t same = base.find(bitmap.image); same != 0) {
            if (const shape::Error e = keep(same)) return failure(e);
            continue;
        }
        std::uint32_t word = 0;
        // An edit of the icon at its place, of its size, keeps its reserved words and table word.
        if (place <= reader.count()) {
            const shape::IconInfo info = reader.icon(place);
            if (info.has_header && info.header.width() == bitmap.image.width &&
                info.header.height() == bitmap.image.height) {
                shape::put_u16(icon.data() + 4, info.header.reserved_a);
                shape::put_u16(icon.data() + 6, info.header.reserved_b);
                word = info.table_word;
            }
        }
        ++encoded;
        if (const shape::Error e = writer.add(icon, word)) return failure(e);
    }
    if (unread > 0 && !keep_going) {
        tool::say(out_name, "not written: " + tool::count_of(unread, "image") +
                                " could not be read (--keep-going writes the file all the same)");
        return kToolInputFailed;
    }
    if (const shape::Error e = writer.finish()) return failure(e);
    if (const int error = out.commit(); error != 0) {
        tool::say(out_name, std::string("cannot write the shape file: ") + host::reason(error));
        return kToolOutputFailed;
    }
    std::printf("%s: %s (%d kept from %s, %d encoded), %lld bytes\n", out_name.c_str(),
                tool::count_of(count, "icon").c_str(), kept, base_name.c_str(), encoded,
                static_cast<long long>(writer.size()));
    return unread > 0 ? kToolProblems : kToolDone;
}

}  // namespace cli
