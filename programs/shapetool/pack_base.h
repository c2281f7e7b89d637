// shapetool pack --base: a shape file packed over an original one, keeping the
// original's own bytes for every icon whose picture is unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/bitmap_loader.h"
#include "options.h"
#include "shapetools/error.h"
#include "shapetools/picture.h"
#include "shapetools/reader.h"

namespace cli {

// A ";#N was skipped" line of an index file, which with --base stands for icon N
// of the original.
struct SkipLine {
    std::size_t entry = 0;     // its place among the entries (counted from 0)
    std::int32_t icon = 0;     // N
    std::string index;         // the index file
    std::size_t line = 0;      // its line there, counted from 1
};

// The images the inputs name, in order: an image as it is, an index file's entries
// found beside it. With skips given, an index file's ";#N was skipped" lines are
// entries too (an empty name in images) and are listed in skips. False when an
// index file cannot be read (reported).
bool collect(const std::vector<std::string>& inputs, std::vector<std::string>& images,
             std::vector<SkipLine>* skips = nullptr);

// What pack with and without --base both say.
// Why a picture could not be taken: "cannot read the image: ..." or "not an image
// this reader takes: ...".
std::string picture_reason(const LoadedBitmap& b);
// Reports that the shape file out_name cannot be written (an errno value, or the
// writer's error: a refused write, or offsets past 32 bits); returns the status.
int shape_file_failure(const std::string& out_name, int error);
int shape_file_failure(const std::string& out_name, const shape::Error& e);
// Reports that nothing is written because unread pictures could not be read;
// returns the status.
int unread_refusal(const std::string& out_name, long long unread);
// Names, in one write, the pixels of each colour that several palette entries
// share (as the picture reader listed them) that still have the lowest such
// entry: after the base icon at their place (at_place, when given and of the
// picture's size) resolved what it could, a pixel whose base index is that entry,
// or another entry of that colour, is resolved.
void say_shared_colours(const std::string& name, const std::vector<pack::SharedColour>& shared,
                        const shape::IndexedImage& picture, const shape::IndexedImage* at_place);

// The run of pack with --base, after its arguments are checked.
int pack_with_base(const ParsedArgs& a, int threads);

}  // namespace cli
