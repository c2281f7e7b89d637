// The classic programs' own limits, in one place: the working file, the icon caps,
// the lengths of names and of the lines read from index files. shapetool has none
// of them; the format's own limits (800 x 600 pictures, 32-bit offsets) are the
// library's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pack {

// The one-icon file iconpack writes each icon to before it goes into the shape file.
constexpr char kWorkingFile[] = "~temp.shp";
// Icons packed at most; the entries past this are left out.
constexpr std::int32_t kMaxIcons = 1000;
// Name buffers for the shape file and the index file, terminating NUL included.
constexpr int kNameSize = 16;
constexpr int kMaxNameLength = kNameSize - 1;
// Each read of the index file takes at most this many bytes, NUL included, so a
// longer line comes in pieces of 126 characters.
constexpr std::size_t kIndexLineSize = 127;

}  // namespace pack

namespace unpack {

// Icons icondump takes from one shape file at most; the rest are left out.
constexpr std::int32_t kMaxIcons = 5000;
// Characters of the root name used for the bitmap and index file names.
constexpr int kRootLength = 3;
// Characters of the shape file's name.
constexpr std::size_t kMaxShpName = 15;

// The name of icon number's bitmap (counted from 1): the root, the number in at
// least four digits, and extension.
std::string numbered_name(const std::string& root, std::int64_t number, const char* extension);

}  // namespace unpack

namespace headcopy {

// Icons whose headers are copied at most.
constexpr std::int32_t kMaxIcons = 1000;
// File-name buffers hold this many bytes, terminating NUL included.
constexpr int kNameSize = 128;

}  // namespace headcopy

namespace cli {

// Longest palette name the classic programs take.
constexpr std::size_t kMaxPaletteName = 31;

}  // namespace cli
