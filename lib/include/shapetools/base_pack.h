// Packing over a base file: each picture that is exactly what the unpacker makes
// of an icon of the base is written as that icon's own bytes (its header and line
// code, up to the next icon or the end of the file) with its table word; the icon
// at the same place first, else the first icon of the base with that picture.
// Every other picture is encoded as plain packing encodes it, on the same canvas,
// so that the icons it writes are the ones plain packing writes.
//
//   shape::ShapeWriter writer(count, sink, magic_of_base);
//   shape::BasePack pack(base_reader, palette, writer);
//   pack.keep(n);                      // base icon n verbatim (a skipped one, say)
//   pack.add_picture(place, picture);  // entry place (counted from 1)
//   writer.finish();
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "shapetools/bytes.h"
#include "shapetools/error.h"
#include "shapetools/palette.h"
#include "shapetools/reader.h"
#include "shapetools/writer.h"

namespace shape {

// Whether two pictures have the same size and indices.
bool same_picture(const IndexedImage& a, const IndexedImage& b);

// Palette entries that share their colour with another: the lowest entry of each
// colour, by index. Colour matching only ever gives the lowest.
struct SharedColours {
    std::array<std::uint8_t, 256> lowest{};
    bool any = false;
    explicit SharedColours(const Palette& palette);
};

// A pixel whose colour several palette entries share was matched to the lowest of
// them; where base has the picture's size and another entry of that colour at that
// pixel, it takes the base's entry. A picture that holds any entry but the lowest
// of such a colour kept its indices as painted (an indexed picture in the palette)
// and is left as it is. Returns whether a pixel changed.
bool resolve_shared_colours(IndexedImage& picture, const IndexedImage& base, const SharedColours& shared);

// The base file's icons by picture: an index of them all by a hash of their
// pictures, made the first time it is asked.
class BaseIcons {
public:
    explicit BaseIcons(const ShapeReader& reader) : reader_(reader) {}

    // The picture of icon number when it is one the unpacker extracts, with the
    // icon decoded in info; false otherwise (skipped, or not in the file).
    bool picture(std::int32_t number, IndexedImage& picture, IconInfo& info) const;
    bool picture(std::int32_t number, IndexedImage& picture) const;

    // The first icon whose picture is p, or 0.
    std::int32_t find(const IndexedImage& p);

private:
    void make_index();

    const ShapeReader& reader_;
    bool indexed_ = false;
    std::unordered_map<std::uint64_t, std::vector<std::int32_t>> index_;
    IndexedImage scratch_;
};

// One packing run over a base file, entry by entry, into a writer made with the
// base's first four bytes. The reader (and the bytes under it) and the writer stay
// alive while this is used.
class BasePack {
public:
    BasePack(const ShapeReader& base, const Palette& palette, ShapeWriter& writer);

    // Base icon number (1 to its count) verbatim: its bytes and table word, or for
    // one whose header lies outside the base, its entry's two words alone.
    Error keep(std::int32_t number);

    // The picture read for entry place (counted from 1). Its shared colours are
    // resolved against the base icon at the place, and it goes on the packer's
    // canvas whatever becomes of it; then it is the base icon at its place, or the
    // first base icon with its picture, verbatim, or its encoded icon (an edit of
    // the icon at its place, of its size, keeps that icon's reserved words and
    // table word). ahead: the icon worked out from the picture alone beforehand, as
    // ShapeWriter::encode takes it. at_place and place_info: the base icon at the
    // place, decoded already (null: decoded here; at_place null and place_info
    // given: the place has no picture). A run that will not be written reads on,
    // to name every picture that cannot be read, with a writer that only counts
    // (ShapeWriter::count_only).
    Error add_picture(std::int32_t place, IndexedImage& picture, Bytes ahead = {});
    Error add_picture(std::int32_t place, IndexedImage& picture, Bytes ahead, const IndexedImage* at_place,
                      const IconInfo* place_info);

    // An entry whose picture could not be read, written all the same: the base
    // icon at its place, verbatim, or past the base's icons, the icon before
    // repeated from the canvas as plain packing repeats it.
    Error add_unread(std::int32_t place);

    // Icons kept from the base and encoded so far.
    std::int32_t kept() const { return kept_; }
    std::int32_t encoded() const { return encoded_; }

private:
    const ShapeReader& reader_;
    ShapeWriter& writer_;
    BaseIcons icons_;
    SharedColours shared_;
    IndexedImage decoded_, at_place_;
    IconInfo place_info_;
    std::int32_t kept_ = 0, encoded_ = 0;
};

}  // namespace shape
