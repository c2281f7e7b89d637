// Loading the palette file named on a command line.
#pragma once

#include <cstdio>

#include "classic/limits.h"

#include "shapetools/palette.h"

namespace cli {


// Loads the palette file name over palette, as icondump and iconpack do: when it
// cannot be opened, prints "Could not open palette %s\n" on out; when it opens but
// sets no colour, "Could not read palette %s: %s\n" with the reason. Either way the
// palette is left as it is, named "default"; otherwise palette.pal_name becomes
// name.
void load_palette_file(shape::Palette& palette, const char* name, std::FILE* out);

}  // namespace cli
