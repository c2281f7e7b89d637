// shapetool pack --base: a shape file packed over an original one, keeping the
// original's own bytes for every icon whose picture is unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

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

// The run of pack with --base, after its arguments are checked.
int pack_with_base(const ParsedArgs& a, int threads);

}  // namespace cli
