// Shape-file bytes through the reader and the writer, as shapetool and the browser
// page call them: opened strictly (as shapetool opens a file) and leniently (as
// icondump does), every icon listed and decoded, and the icons copied verbatim into
// a new file by the writer.
//
// Checks:
// - strict opening refuses exactly the files whose count is below 0 or whose
//   offset table cannot fit, and lists count icons otherwise;
// - every icon's bytes lie inside the file and start at its offset, with its header;
// - a decoded icon is its header's width x height, and decoding the same icon twice
//   (on a canvas that held other icons between) gives the same picture and state;
// - an icon's bytes hold its header and the line code its decoding reads;
// - the icons copied verbatim by the writer read back with the same headers, table
//   words, states and pictures, and a second copy of the copy is the same bytes.
#include <cstdint>
#include <vector>

#include "check.h"
#include "shapetools/reader.h"
#include "shapetools/writer.h"

using fuzz::check;

namespace {

// Icons looked at per input at most, so that a huge table costs little.
constexpr std::int32_t kMostIcons = 64;

shape::Bytes copy_verbatim(const shape::ShapeReader& reader) {
    const std::int32_t n = std::min(reader.count(), kMostIcons);
    shape::ShapeWriter writer(n);
    for (std::int32_t i = 1; i <= n; ++i) {
        shape::IconInfo info = reader.icon(i);
        shape::IndexedImage picture;
        reader.decode(info, picture);  // for the line code its bytes must hold
        const shape::Error e = info.has_header ? writer.add(reader.icon_bytes(info), info.table_word)
                                               : writer.add_entry(info.offset, info.table_word);
        check(!e, "verbatim icon added");
    }
    check(!writer.finish(), "table written");
    return writer.take_bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const shape::ByteSpan bytes(data, size);
    // The readers, and their canvases, serve every input, as one serves many files.
    static shape::ShapeReader& strict = *new shape::ShapeReader;
    static shape::ShapeReader& lenient = *new shape::ShapeReader;
    static shape::ShapeReader& copied = *new shape::ShapeReader;
    const shape::Error e = strict.open(bytes);
    std::int32_t count = 0;
    const bool has_count = size >= 8;
    if (has_count) count = shape::get_i32(data + 4);
    const bool fits = has_count && count >= 0 && 8 + 8 * std::int64_t{count} <= static_cast<std::int64_t>(size);
    check(e.ok() == (!has_count || fits), "strict opening refuses exactly the files that are not shape files");
    if (!e.ok()) check(e.code == shape::Errc::kNotShapeFile && !e.detail.empty(), "the refusal says why");
    if (e.ok()) check(strict.count() == (has_count ? count : 0), "every icon listed");

    check(!lenient.open(bytes, {.lenient_table = true, .max_icons = 5000}), "lenient opening takes every file");
    const shape::ShapeReader& reader = e.ok() ? strict : lenient;

    const std::int32_t n = std::min(reader.count(), kMostIcons);
    std::vector<shape::IndexedImage> pictures(static_cast<std::size_t>(n) + 1);
    std::vector<shape::IconInfo> infos(static_cast<std::size_t>(n) + 1);
    for (std::int32_t i = 1; i <= n; ++i) {
        shape::IconInfo& info = infos[static_cast<std::size_t>(i)];
        info = reader.icon(i);
        shape::IndexedImage& picture = pictures[static_cast<std::size_t>(i)];
        reader.decode(info, picture);
        const shape::ByteSpan own = reader.icon_bytes(info);
        if (info.has_header) {
            check(own.size() >= shape::kIconHeaderSize + info.code_bytes, "an icon's bytes hold its header and code");
            check(own.data() == data + info.offset, "an icon's bytes start at its offset");
        } else {
            check(own.empty(), "an icon without a header has no bytes");
        }
        if (info.state == shape::IconState::kSkipped) {
            check(picture.px.empty(), "a skipped icon has no picture");
        } else {
            check(picture.width == info.header.width() && picture.height == info.header.height(), "picture size");
            check(picture.px.size() == static_cast<std::size_t>(picture.width) * picture.height, "picture pixels");
        }
    }
    // The canvas held every other icon since: the same icon decodes the same.
    if (n > 0) {
        shape::IconInfo again = reader.icon(1);
        shape::IndexedImage picture;
        reader.decode(again, picture);
        check(again.state == infos[1].state && picture.px == pictures[1].px, "decoding again gives the same");
    }

    // Verbatim copies keep every icon.
    const shape::Bytes copy = copy_verbatim(reader);
    check(!copied.open(copy), "a copy is a shape file");
    check(copied.count() == n, "a copy holds the icons copied");
    for (std::int32_t i = 1; i <= n; ++i) {
        const shape::IconInfo& was = infos[static_cast<std::size_t>(i)];
        shape::IconInfo now = copied.icon(i);
        if (!was.has_header) continue;  // a copy holds no bytes for it
        check(now.header == was.header && now.table_word == was.table_word, "header and table word copied");
        shape::IndexedImage picture;
        copied.decode(now, picture);
        if (was.state == shape::IconState::kOk) {
            check(now.state == shape::IconState::kOk, "an icon decoding whole still does");
            check(picture.px == pictures[static_cast<std::size_t>(i)].px, "the same picture");
        }
    }
    // A copy of a file of whole icons copies to the same bytes. (An entry without a
    // header keeps its offset, which may lead into the copy; line code cut short by
    // the end of the file reads on into the next icon in the copy.)
    bool whole = true;
    for (std::int32_t i = 1; i <= n; ++i) whole = whole && infos[static_cast<std::size_t>(i)].state == shape::IconState::kOk;
    if (whole) check(copy_verbatim(copied) == copy, "copying a copy changes nothing");
    return 0;
}
