// ICONDUMP's work: every icon of a shape file that passes the bounds check becomes
// a numbered 24-bit bitmap, listed with the skipped ones in an index file.
#pragma once

#include <cstdint>

namespace unpack {

// Most icons taken from one shape file; the rest are left out.
constexpr std::int32_t kMaxIcons = 5000;
// Name buffers hold this many bytes, terminating NUL included.
constexpr int kNameSize = 16;
// Characters of the root name used for the bitmap and index file names.
constexpr int kRootLength = 3;
// Bounds check on an icon's header: xmin and ymin within these limits.
constexpr std::int32_t kMinOrigin = -99;
constexpr std::int32_t kMaxXmin = 800;
constexpr std::int32_t kMaxYmin = 600;

enum Status {
    kDone = 0,          // every icon handled, whatever could or could not be written
    kUsage = 1,         // too few arguments
    kNoShapeFile = 2,   // the shape file cannot be opened
};

// The banner, printed first on every run.
void print_banner();
// The usage text, for too few arguments.
void print_usage();

// Unpacks the shape file shp_name (cut to 15 characters) in the current directory's
// terms: bitmaps named from the first 3 characters of root, "%s%04d.bmp" with the
// icon's number counted from 1, and the index file "%s.idx". When palette_name is
// not null that palette file is loaded first. Prints its progress and failures on
// standard output and returns kDone or kNoShapeFile.
int icondump(const char* shp_name, const char* root, const char* palette_name);

}  // namespace unpack
