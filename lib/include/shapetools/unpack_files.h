// The files the unpacker writes of a shape file, made in memory: each icon's name
// and indexed PNG, and the index file that lists them.
#pragma once

#include <cstdint>
#include <string>

#include "shapetools/bytes.h"
#include "shapetools/palette.h"
#include "shapetools/picture.h"

namespace shape {

// Digits of the icon numbers in the files' names: four, or as many as the largest
// of count icons needs.
int icon_name_digits(std::int64_t count);

// prefix, then number with digits digits, then extension: "sample0004.png".
std::string icon_file_name(const std::string& prefix, std::int64_t number, int digits, const char* extension);

// A decoded icon as an indexed PNG in the palette: entry 255 is the key colour and
// the one transparent index. Empty when the PNG cannot be made.
Bytes icon_png(const pack::IndexedImage& picture, const Palette& palette);
// The same into out, whose memory is used again.
void icon_png(const pack::IndexedImage& picture, const Palette& palette, Bytes& out);

// The index file the unpacker writes, line by line in icon order: a file for each
// icon written, a ";#N was skipped" line for each icon left out.
class UnpackIndex {
public:
    // shape_name and palette_name as the head names them (";SHP= units.shp  PALETTE= default").
    UnpackIndex(const std::string& shape_name, const std::string& palette_name);
    void add_file(const std::string& name);
    void add_skipped(std::int64_t number);
    // The file's text, with CR LF line ends.
    std::string text() const;
    // Bytes of text gathered and not yet taken; the text gathered since the last
    // take (with CR LF line ends), which is then forgotten: for writing the file as
    // it grows, so that a file of many icons is never held whole.
    std::size_t pending() const { return text_.size(); }
    std::string take();

private:
    std::string text_;
};

}  // namespace shape
