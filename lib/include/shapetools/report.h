// What a shape file holds, icon by icon, for a report: where each icon is, its
// header, how much line code it has, and whether the unpacker would skip it or
// finds it damaged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shapetools/bytes.h"
#include "shapetools/canvas.h"
#include "shapetools/shape_file.h"
#include "shapetools/decoder.h"
#include "shapetools/icon_check.h"
#include "shapetools/reader.h"

namespace unpack {

using IconState = shape::IconState;

struct IconReport {
    std::int32_t number = 0;   // counted from 1
    bool has_entry = true;     // its offset table entry lies in the file
    std::int32_t offset = 0;   // as the offset table gives it (0 for an entry past the end)
    bool has_header = false;   // all 24 header bytes lie in the file
    shape::IconHeader header;  // when has_header
    std::size_t code_bytes = 0;  // bytes of line code decoding reads
    IconState state = IconState::kOk;
    std::vector<std::string> problems;  // why it is skipped or damaged
};

struct ShapeReport {
    std::int64_t size = 0;   // bytes in the file
    std::int32_t count = 0;  // the icon count as the file gives it (0 when it holds none)
    // Icons 1 to icons.size(). An icon whose table entry lies past the end of the
    // file is taken at offset 0, as the unpacker takes it (where the file's own head
    // lies); such icons are listed only up to the unpacker's limit of kMaxIcons.
    std::vector<IconReport> icons;
    std::vector<std::string> problems;  // of the file as a whole
    bool all_ok() const;
};

// The icons of the shape file's bytes, where they are and which the unpacker skips,
// without decoding any.
ShapeReport list_icons(shape::ByteSpan file);

// Decodes icon r of view, one the unpacker extracts, onto canvas, after clearing
// what the decoding before touched (kWholeCanvas for a new canvas; touched is then
// what this one touched), and records its line code and its problems in r.
void decode_listed(const shape::ShapeView& view, IconReport& r, shape::Canvas& canvas, Area& touched);

// list_icons, then decode_listed for every icon extracted: canvas is left holding
// the last one.
ShapeReport inspect_shape(shape::ByteSpan file, shape::Canvas& canvas);

// The problems of one decoded icon: line code that ends before the last row or
// inside an operation, and opaque pixels outside the header's width and height.
std::vector<std::string> decode_problems(const Decoded& d, const shape::IconHeader& h,
                                         const shape::Canvas& canvas);

}  // namespace unpack
