// shapetool pack --base ORIGINAL.shp: the files, the messages and the threads
// around the library's packing over a base file (shapetools/base_pack.h), which
// decides entry by entry what is kept from the original and what is encoded.
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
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
#include "shapetools/base_pack.h"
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
    host::ReplacingFile out;
    if (const int error = out.open(out_name.c_str()); error != 0) return shape_file_failure(out_name, error);
    ReplacingFileSink sink(out);
    char magic[4];
    std::memcpy(magic, base_bytes.data(), sizeof magic);  // it holds a count: 8 bytes at least
    shape::ShapeWriter writer(count, &sink, magic);
    auto failure = [&](const shape::Error& e) { return shape_file_failure(out_name, e); };
    if (writer.error()) return failure(writer.error());

    shape::BasePack base(reader, palette, writer);
    std::int32_t unread = 0;
    BitmapLoader loader(pictures, matcher, threads);
    PlacePictures places(reader, count, std::min(threads, 2));  // light work beside the loader's
    shape::IndexedImage at_place;
    shape::IconInfo place_info;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t place = i + 1;
        const bool has_place = places.next(place, at_place, place_info);
        if (const std::int32_t skipped = skip_at[static_cast<std::size_t>(i)]; skipped != 0) {
            if (const shape::Error e = base.keep(skipped)) return failure(e);
            continue;
        }
        LoadedBitmap bitmap = loader.next();
        if (!bitmap.ok()) {
            tool::say(images[static_cast<std::size_t>(i)], picture_reason(bitmap));
            ++unread;
            // Without --keep-going the file is not written once a picture is
            // missing: every entry is read and named, and the icons only counted,
            // so that a file too large for 32-bit offsets still stops the run at once.
            if (!keep_going) writer.count_only();
            if (const shape::Error e = base.add_unread(place)) return failure(e);
            continue;
        }
        const std::vector<pack::SharedColour> shared = std::move(bitmap.image.shared);
        if (const shape::Error e = base.add_picture(place, bitmap.image, std::move(bitmap.icon),
                                                    has_place ? &at_place : nullptr, &place_info))
            return failure(e);
        // Shared colours the base icon at the place could not resolve are named.
        say_shared_colours(images[static_cast<std::size_t>(i)], shared, bitmap.image, has_place ? &at_place : nullptr);
    }
    if (unread > 0 && !keep_going) {
        return unread_refusal(out_name, unread);
    }
    if (const shape::Error e = writer.finish()) return failure(e);
    if (const int error = out.commit(); error != 0) return shape_file_failure(out_name, error);
    std::printf("%s: %s (%d kept from %s, %d encoded), %lld bytes\n", out_name.c_str(),
                tool::count_of(count, "icon").c_str(), base.kept(), base_name.c_str(), base.encoded(),
                static_cast<long long>(writer.size()));
    return unread > 0 ? kToolProblems : kToolDone;
}

}  // namespace cli
