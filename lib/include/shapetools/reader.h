// The reader of shape files: opened over a file's bytes (which the caller keeps
// alive), it gives the icon count, each icon's table entry, header, bytes and
// state, and each icon decoded as a picture of palette indices in one call.
//
//   shape::ShapeReader reader;
//   if (shape::Error e = reader.open(bytes)) { report(e.detail); }
//   shape::IconInfo info = reader.icon(1);
//   shape::IndexedImage picture;
//   reader.decode(info, picture);  // width x height indices, 255 transparent
//
// The canvas icons are decoded on, what each decoding touched and its clearing are
// the reader's own: every icon is decoded as if onto a canvas of 255 alone. An icon
// whose xmin or ymin is below 0 is drawn moved right or down so that its box starts
// in column or row 0, as the classic unpacker draws it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shapetools/bytes.h"
#include "shapetools/canvas.h"
#include "shapetools/decoder.h"
#include "shapetools/error.h"
#include "shapetools/ordered_work.h"
#include "shapetools/picture.h"
#include "shapetools/shape_file.h"

namespace shape {

// A picture of palette indices (255 transparent), row 0 at the top.
using IndexedImage = pack::IndexedImage;

enum class IconState {
    kOk,
    kSkipped,  // not decoded: its header is not all in the file, or its origin or size is out of bounds
    kDamaged,  // decoded, but its line code or its pixels are not what its header says
};

// "ok", "skipped", "damaged".
const char* state_name(IconState s);

struct IconInfo {
    std::int32_t number = 0;       // counted from 1
    bool has_entry = true;         // its offset table entry lies in the file
    std::int32_t offset = 0;       // the entry's first word (0 for an entry past the end)
    std::uint32_t table_word = 0;  // the entry's second word, written as 0 by the packers
    bool has_header = false;       // all 24 header bytes lie in the file
    IconHeader header;             // when has_header
    IconState state = IconState::kOk;   // kDamaged is found only by decoding
    std::size_t code_bytes = 0;         // bytes of line code decoding read (after decoding)
    std::vector<std::string> problems;  // why it is skipped or damaged
};

class ShapeReader {
public:
    struct Options {
        // Table entries past the end of the file read as offset 0 (where the file's
        // own head lies) and a count below 0 as none, as the classic unpacker reads
        // them; otherwise such a file is refused as not a shape file.
        bool lenient_table = false;
        // Icons listed at most (the classic unpacker's cap); the rest are left out.
        std::int32_t max_icons = INT32_MAX;
    };

    ShapeReader();
    ~ShapeReader();
    ShapeReader(ShapeReader&&) noexcept;
    ShapeReader& operator=(ShapeReader&&) noexcept;

    // Opens the bytes of a shape file. Errc::kNotShapeFile when its count is below
    // 0 or its offset table cannot fit in the file (unless lenient_table). A file
    // too short to hold a count opens with no icons and a problem of its own.
    Error open(ByteSpan file, Options options);
    Error open(ByteSpan file) { return open(file, Options{}); }

    ByteSpan bytes() const { return view_.bytes(); }
    const ShapeView& view() const { return view_; }
    // The count as the file gives it (0 when it cannot hold one), and the icons
    // listed: numbers 1 to count().
    std::int32_t file_count() const { return file_count_; }
    std::int32_t count() const { return count_; }
    // Problems of the file as a whole (too short to hold a count, icons left out).
    const std::vector<std::string>& problems() const { return problems_; }

    // Icon number (1 to count()): its entry, header and whether it is skipped,
    // without decoding it.
    IconInfo icon(std::int32_t number) const;
    // Whether icon number is skipped, with its header in h when it has one: icon()
    // without the words.
    bool icon_check(std::int32_t number, IconHeader& h) const;

    // The icon's bytes as they lie in the file: from its offset to the next larger
    // offset in the table, or to the end of the file, and at least its header and
    // the line code its decoding read (for icons that overlap: decode it first);
    // empty when it has no header. The first call sorts the table's offsets once.
    ByteSpan icon_bytes(const IconInfo& info) const;

    // Decodes icon info (one not skipped) into picture: header width x height
    // indices, row 0 at the top, 255 transparent. Records in info the line code
    // read and the problems found, and sets its state to kDamaged when there are
    // any. A skipped icon leaves picture empty.
    void decode(IconInfo& info, IndexedImage& picture) const;

private:
    ShapeView view_{ByteSpan{}};
    std::int32_t file_count_ = 0;
    std::int32_t count_ = 0;
    bool lenient_ = false;
    std::vector<std::string> problems_;
    mutable std::vector<std::int32_t> sorted_offsets_;  // for icon_bytes, made on first use
    mutable std::unique_ptr<class IconDecoder> decoder_;
};

// Decodes icons on a canvas of its own: the per-thread state of decode().
class IconDecoder {
public:
    IconDecoder();
    ~IconDecoder();
    void decode(const ShapeReader& reader, IconInfo& info, IndexedImage& picture);

private:
    std::unique_ptr<Canvas> canvas_;
    unpack::Area touched_ = unpack::kWholeCanvas;
};

// How many threads a job may use and what each must do first.
struct Parallel {
    int threads = 1;  // 1: the calling thread alone
    void (*worker_start)() = nullptr;
};

// Pixels of icons in a batch of decode_in_order: enough that handing a batch to
// another thread costs little beside decoding it. A skipped icon counts as this
// many pixels, and a batch holds at most kBatchIcons icons. A file of few icons
// is cut into at least kBatchesPerThread batches a thread where its count allows:
// what a thread does with an icon (encoding a file, writing it) costs far more
// than decoding it, and a few large batches would leave threads idle at the end
// while one finishes the last.
constexpr std::int64_t kBatchPixels = 256 * 1024;
constexpr std::int64_t kSkippedPixels = 256;
constexpr std::int32_t kBatchIcons = 256;
constexpr std::int32_t kBatchesPerThread = 8;

// Every icon of the reader in order, on parallel.threads threads: make(info,
// picture, slot) runs on any thread for each icon that is not skipped (picture
// holds it decoded; slot, from 0 to threads - 1, names the thread, for scratch
// space of its own; make returns what the caller keeps of the icon, an encoded
// file say), then take(info, result) runs on the calling thread in icon order for
// every icon, skipped ones included (with a default Result), and returns false to
// stop. Results in hand are held to pixels_in_hand pixels of icons (at least one
// batch, at most two a thread; 0: two a thread).
template <class Result, class Make, class Take>
void decode_in_order(const ShapeReader& reader, Parallel parallel, std::int64_t pixels_in_hand, Make make,
                     Take take) {
    const std::int32_t count = reader.count();
    if (count <= 0) return;
    // The batches, each of consecutive icons: batch b is icons first[b] to
    // first[b + 1] - 1.
    std::vector<std::int32_t> first{1};
    const std::int32_t most_icons = std::clamp<std::int32_t>(
        count / (kBatchesPerThread * std::max(parallel.threads, 1)), 1, kBatchIcons);
    std::int64_t pixels = 0, largest = 1;
    for (std::int32_t n = 1; n <= count; ++n) {
        IconHeader h;
        const bool skipped = reader.icon_check(n, h);
        pixels += skipped ? kSkippedPixels : std::int64_t{h.width()} * h.height();
        if (pixels >= kBatchPixels || n - first.back() + 1 >= most_icons || n == count) {
            first.push_back(n + 1);
            largest = std::max(largest, pixels);
            pixels = 0;
        }
    }
    const std::size_t batches = first.size() - 1;
    const int threads = std::max(1, std::min<int>(parallel.threads, static_cast<int>(batches)));
    std::vector<IconDecoder> decoders(static_cast<std::size_t>(threads));
    using Batch = std::vector<std::pair<IconInfo, Result>>;
    auto job = [&](std::size_t b, int slot) {
        Batch out;
        IndexedImage picture;
        out.reserve(static_cast<std::size_t>(first[b + 1] - first[b]));
        for (std::int32_t n = first[b]; n < first[b + 1]; ++n) {
            IconInfo info = reader.icon(n);
            Result r{};
            if (info.state != IconState::kSkipped) {
                decoders[static_cast<std::size_t>(slot)].decode(reader, info, picture);
                r = make(info, picture, slot);
            }
            out.emplace_back(std::move(info), std::move(r));
        }
        return out;
    };
    const auto most = 2 * static_cast<std::size_t>(threads);
    const std::size_t window =
        pixels_in_hand <= 0 ? most
                            : std::clamp<std::size_t>(static_cast<std::size_t>(pixels_in_hand / largest), 1, most);
    OrderedWork<Batch> work(batches, job, threads, window, {}, parallel.worker_start);
    for (std::size_t b = 0; b < batches; ++b) {
        Batch batch = work.next();
        for (auto& [info, r] : batch)
            if (!take(info, std::move(r))) return;
    }
}

}  // namespace shape
