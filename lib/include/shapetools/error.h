// The one error type of the library: what went wrong, as a code a caller can act
// on, and a sentence with the numbers for the people who read it.
//
// Every fallible function of the library returns an Error (or fills one): a
// default-constructed Error is success. Callers branch on code, print detail, and
// never compare sentences.
#pragma once

#include <string>
#include <utility>

namespace shape {

enum class Errc {
    kOk = 0,
    // Shape files.
    kNotShapeFile,    // its count is below 0, or its offset table cannot fit in the file
    kTooManyIcons,    // more icons than one shape file's 32-bit offsets can reach
    kNoSuchIcon,      // an icon number outside 1 to the count
    // Pictures (BMP and PNG).
    kNotPicture,      // neither a BMP nor a PNG file
    kUnsupported,     // a form of BMP or PNG the reader does not take
    kTooLarge,        // larger than the 800 x 600 canvas
    kTruncated,       // the data ends early
    kDamaged,         // the data contradicts itself
    kPng,             // libspng refused it; system holds libspng's own code
    // Palettes.
    kNotPalette,      // no colour could be read from it
    // Writing.
    kWriteFailed,     // a sink refused bytes; system holds its errno value
    kOutOfMemory,
};

struct Error {
    Errc code = Errc::kOk;
    std::string detail;  // the reason in plain words, numbers included; empty on success
    int system = 0;      // the code of the library or system below, where there is one

    Error() = default;
    Error(Errc c, std::string d, int s = 0) : code(c), detail(std::move(d)), system(s) {}

    bool ok() const { return code == Errc::kOk; }
    explicit operator bool() const { return code != Errc::kOk; }  // true when it failed
};

// The code's name, for logs and JSON ("not_shape_file", ...).
const char* errc_name(Errc code);

}  // namespace shape
