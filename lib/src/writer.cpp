/*
 * Builds a shape file front to back: the constructor puts a head sized for count_ table entries,
 * icons are appended behind it while their offsets and words are noted, and finish goes back to
 * fill in the table. Bytes go to memory_ or, when one is given, to the sink. A failure in the
 * constructor stays in failed_ and is what later adds and finish return.
 */
#include "shapetools/writer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace shape {

ShapeWriter::ShapeWriter(std::int32_t count, ByteSink* sink, const char (&magic)[4])
    : count_(std::max(count, 0)), sink_(sink) {
    const std::int64_t head = table_entry_pos(count_);
    if (head > INT32_MAX) {
        failed_ = {Errc::kTooManyIcons, "its offset table of " + std::to_string(count_) +
                                            " entries lies past the 2 GiB that 32-bit offsets reach"};
        return;
    }
    Bytes bytes = shape_head(count_);
    std::memcpy(bytes.data(), magic, 4);
    failed_ = put(bytes);
}

ShapeWriter::~ShapeWriter() = default;

Error ShapeWriter::put(ByteSpan bytes) {
    if (counting_) {
        // Nothing is written.
    } else if (sink_ == nullptr) {
        memory_.insert(memory_.end(), bytes.begin(), bytes.end());
    } else if (const int error = sink_->write(bytes); error != 0) {
        return {Errc::kWriteFailed, "cannot write", error};
    }
    // Moves on while counting too, so offsets come out as they would in a real write; a failed
    // write leaves it alone.
    size_ += static_cast<std::int64_t>(bytes.size());
    return {};
}

Bytes ShapeWriter::encode(const IndexedImage* picture, Bytes ahead) {
    // One canvas serves all calls, so pixels of earlier pictures stay on it; a null picture
    // encodes what is already there.
    if (!canvas_) canvas_ = std::make_unique<Canvas>();
    if (picture != nullptr) pack::put_on_canvas(*picture, *canvas_, dims_);
    // The icon worked out ahead from the picture alone is the canvas's own unless
    // what earlier pictures left right of it changes the encoder's choices.
    if (picture != nullptr && !ahead.empty() && pack::picture_icon_holds(*canvas_, dims_)) return ahead;
    return pack::cvt_to_shp(*canvas_, dims_);
}

Error ShapeWriter::add(ByteSpan icon, std::uint32_t table_word) {
    if (failed_) return failed_;
    if (added() >= count_)
        return {Errc::kTooManyIcons, "more icons than the " + std::to_string(count_) + " its table has room for"};
    // The icon's end must fit, not just its start, because finish may store size_ itself as an
    // offset. With size_ 100, an icon of 2147483547 bytes still passes.
    if (size_ + static_cast<std::int64_t>(icon.size()) > INT32_MAX)
        return {Errc::kTooManyIcons, "its icons would lie past the 2 GiB that 32-bit offsets reach"};
    // Taken before put moves size_ past the icon.
    const auto offset = static_cast<std::int32_t>(size_);
    if (Error e = put(icon)) return e;
    offsets_.push_back(offset);
    words_.push_back(table_word);
    return {};
}

// Uses up a table slot without writing bytes: offset is stored as given and size_ stays, so
// several entries can point at one icon.
Error ShapeWriter::add_entry(std::int32_t offset, std::uint32_t table_word) {
    if (failed_) return failed_;
    if (added() >= count_)
        return {Errc::kTooManyIcons, "more icons than the " + std::to_string(count_) + " its table has room for"};
    offsets_.push_back(offset);
    words_.push_back(table_word);
    return {};
}

Error ShapeWriter::finish() {
    if (failed_) return failed_;
    if (counting_) return {Errc::kWriteFailed, "its icons were counted, not written"};
    // Entries no icon was added for point where the next icon would have gone.
    Bytes table(static_cast<std::size_t>(kTableEntrySize * count_));
    for (std::int32_t i = 0; i < count_; ++i) {
        const bool added_here = i < added();
        std::uint8_t* entry = table.data() + kTableEntrySize * i;
        put_i32(entry, added_here ? offsets_[static_cast<std::size_t>(i)] : static_cast<std::int32_t>(size_));
        put_u32(entry + 4, added_here ? words_[static_cast<std::size_t>(i)] : 0);
    }
    // The table overwrites room the head already takes up, so size_ does not grow.
    if (sink_ == nullptr) {
        std::copy(table.begin(), table.end(), memory_.begin() + kTableOffset);
    } else if (const int error = sink_->write_at(kTableOffset, table); error != 0) {
        return {Errc::kWriteFailed, "cannot write", error};
    }
    return {};
}

}  // namespace shape
