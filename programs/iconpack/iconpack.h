// ICONPACK's run: builds a shape file from the bitmaps listed in an index file.
#pragma once

#include "classic/packer.h"

namespace cli {

// Exit statuses.
enum IconpackStatus {
    kIconpackPacked = 0,
    kIconpackUsage = 1,  // too few arguments, or a name too long
    kIconpackNoIndex = 2,
    kIconpackShapeFileFailed = 3,  // the shape file could not be created or written
    // The shape file was written, and at least one entry was not packed from its own
    // bitmap (or was left out past the limit).
    kIconpackNotAllPacked = 4,
};

// The whole program: banner, arguments, run. Returns the exit status.
// matching is how colours are matched: the defaults but in benchmarks.
int iconpack_main(int argc, char** argv, const shape::MatcherSettings& matching = {});

// The run after the arguments are checked: palette_name may be null. state must be
// a fresh PackState (each run starts from an all-zero canvas and table). The
// working file is made in the current directory. Prints every message of the run
// and returns the exit status.
int pack_index(const char* shp_name, const char* idx_name, const char* palette_name,
               pack::PackState& state);

}  // namespace cli
