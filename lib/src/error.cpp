/*
 * Maps each error code to a fixed lowercase name, returned as a string literal that the caller
 * must not free.
 */
#include "shapetools/error.h"

namespace shape {

const char* errc_name(Errc code) {
    switch (code) {
        case Errc::kOk: return "ok";
        case Errc::kNotShapeFile: return "not_shape_file";
        case Errc::kTooManyIcons: return "too_many_icons";
        case Errc::kNoSuchIcon: return "no_such_icon";
        case Errc::kNotPicture: return "not_picture";
        case Errc::kUnsupported: return "unsupported";
        case Errc::kTooLarge: return "too_large";
        case Errc::kTruncated: return "truncated";
        case Errc::kDamaged: return "damaged";
        case Errc::kPng: return "png";
        case Errc::kNotPalette: return "not_palette";
        case Errc::kWriteFailed: return "write_failed";
        case Errc::kOutOfMemory: return "out_of_memory";
    }
    // Reached by a value that matches no case; without a default label, compilers can warn about
    // an enumerator left out.
    return "unknown";
}

}  // namespace shape
