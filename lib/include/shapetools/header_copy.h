// Copying icon headers from one shape file into another, in place: the offset
// tables read from each file's bytes, and the plan of which header goes where.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "shapetools/bytes.h"
#include "shapetools/shape_file.h"

namespace headcopy {


struct OffsetTable {
    std::int32_t count = 0;       // icons taking part, at most the limit read_offsets was given
    std::int32_t file_count = 0;  // the count as the file gives it
    // The offsets of the leading entries that could be read (entries past the end
    // of the file are not).
    std::vector<std::int32_t> addr;
    std::int32_t entries() const { return static_cast<std::int32_t>(addr.size()); }
};

// Reads the icon count and offset table of a shape file's bytes into table and
// returns the count taking part. Returns 0 when the file is too short to hold a
// count or holds a count of 0 or less. A count above max_icons is cut to max_icons
// (table.file_count keeps it).
std::int32_t read_offsets(shape::ByteSpan file, OffsetTable& table, std::int32_t max_icons);

// Why an icon's header is left as it is.
enum class LeftAlone {
    kNoSourceHeader,      // no whole header can be read from the source for it
    kNoLastSourceHeader,  // an extra icon, and the source's last header could not be read
    kNoDestHeader,        // the destination holds no whole header at its offset
};

// One step of a copy, in icon order: a header written, or an icon left alone.
struct Step {
    std::int32_t icon = 0;  // counted from 0
    std::int32_t last = -1; // with ranges, the last icon left alone alike (else -1)
    bool write = false;
    std::int64_t offset = 0;  // where in the destination the header goes
    std::array<std::uint8_t, shape::kIconHeaderSize> header{};
    LeftAlone why = LeftAlone::kNoSourceHeader;  // when not written
};

// The copy of every destination icon's header from the source's icon of the same
// number, or from the source's last icon where the source has fewer. An icon whose
// source header cannot be read in full, or where the destination holds no whole
// header, is left alone: so the destination's length never changes. With only set
// (counted from 0), the plan covers that icon alone, its header taken as for a
// full copy. With ranges, the icons past both files' table entries, which are all
// left alone for one reason, are one step each run of one reason (icon to last),
// so that the plan grows with the files' bytes and not with the counts they give.
std::vector<Step> plan_copy(shape::ByteSpan src, const OffsetTable& src_table,
                            shape::ByteSpan dest, const OffsetTable& dest_table,
                            std::int32_t only = -1, bool ranges = false);

// Whether a step's header, written over the destination icon, leaves the picture
// that icon's line code draws as it is: when only the reserved words differ from
// the header there now; when under the new header the icon decodes to the same
// picture (width, height and every index) as under its own, with no problem that
// it does not have now (a line code that ends before the new last row); or when
// it is damaged now and under the new header decodes whole, with no problem, its
// line code holding exactly as many lines as the new header has rows (its code
// read up to the next larger offset in the table, or the end of the file). An
// icon skipped now
// (its origin or size out of bounds) has no picture to keep: only a change of the
// reserved words keeps it.
class CopyCheck {
public:
    // dest and its table stay the caller's, alive as long as this.
    CopyCheck(shape::ByteSpan dest, const OffsetTable& dest_table);
    ~CopyCheck();
    bool keeps_picture(const Step& step);

private:
    struct Decoding;
    shape::ByteSpan dest_;
    std::vector<std::int32_t> sorted_offsets_;
    std::unique_ptr<Decoding> decoding_;
};

}  // namespace headcopy
