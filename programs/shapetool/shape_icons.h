// The icons of a shape file as unpack takes them, one at a time, for the
// subcommands that compare icons or take them over verbatim (diff, pack --base):
// each icon's table entry, header and state, its bytes as they lie in the file,
// and its picture as unpack decodes it. Nothing is held per icon beyond the sorted
// offsets of the table; every call works from the file's bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shapetools/bytes.h"
#include "shapetools/canvas.h"
#include "shapetools/decoder.h"
#include "shapetools/picture.h"
#include "shapetools/report.h"

namespace cli {

class ShapeIcons {
public:
    // The bytes stay the caller's, alive as long as this.
    explicit ShapeIcons(shape::ByteSpan file);

    shape::ByteSpan bytes() const { return file_; }
    // The count as the file gives it (0 when it holds none), and the icons listed,
    // 1 to count(): as unpack lists them (icons past 5000 that have no table entry
    // either are left out).
    std::int32_t file_count() const { return file_count_; }
    std::int32_t count() const { return count_; }
    // Problems of the file as a whole, as unpack reports them.
    const std::vector<std::string>& problems() const { return problems_; }

    // Icon number (1 to count()): its entry, header and whether it is skipped, not
    // decoded (code_bytes 0, kDamaged not yet found).
    unpack::IconReport icon(std::int32_t number) const;
    // The second word of its table entry (0 for an entry past the end of the file).
    std::uint32_t table_word(std::int32_t number) const;
    // Its bytes: from its offset to the next larger offset in the table, or to the
    // end of the file; empty when it has no whole header.
    shape::ByteSpan icon_bytes(const unpack::IconReport& r) const;
    // Decodes r (not skipped) into picture, width x height indices as unpack
    // writes them, and records its line code and problems in r (kDamaged when it
    // has any).
    void decode(unpack::IconReport& r, pack::IndexedImage& picture);

private:
    shape::ByteSpan file_;
    std::int32_t file_count_ = 0;
    std::int32_t count_ = 0;
    std::vector<std::string> problems_;
    std::vector<std::int32_t> sorted_offsets_;
    std::unique_ptr<shape::Canvas> canvas_;
    unpack::Area touched_ = unpack::kWholeCanvas;
};

// Whether two pictures are the same: size and every index.
bool same_picture(const pack::IndexedImage& a, const pack::IndexedImage& b);

}  // namespace cli
