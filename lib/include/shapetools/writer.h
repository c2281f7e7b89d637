// The writer of shape files: takes icons one by one and lays the file out as the
// packers do (the head with its offset table, then the icons in order, each right
// after the one before), into memory or through a sink.
//
//   shape::ShapeWriter writer(count);           // the bytes in memory
//   for (...) writer.add(writer.encode(&picture));
//   writer.finish();                            // writer.bytes() is the file
//
// An icon is either encoded by the packers' rules (encode: the picture goes on the
// canvas the packer keeps from one picture to the next, which is never cleared,
// and the encoder may look past the picture's right edge into what earlier, wider
// pictures left there) or taken verbatim, with its table word, from another shape
// file (add with its bytes).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "shapetools/bytes.h"
#include "shapetools/canvas.h"
#include "shapetools/encoder.h"
#include "shapetools/error.h"
#include "shapetools/picture.h"
#include "shapetools/shape_file.h"

namespace shape {

using IndexedImage = pack::IndexedImage;

// Where a writer's bytes go when not to memory: appended in order, with one
// positioned write at the end (the offset table). Each returns 0 or an errno value.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual int write(ByteSpan bytes) = 0;
    virtual int write_at(std::int64_t pos, ByteSpan bytes) = 0;
};

class ShapeWriter {
public:
    // A file of count icons (its table is written first, so the count is known at
    // the start), into memory, or through sink when it is not null. magic is the
    // file's first four bytes.
    explicit ShapeWriter(std::int32_t count, ByteSink* sink = nullptr, const char (&magic)[4] = kMagic);
    ~ShapeWriter();

    // The icon of the next picture by the packers' rules: picture is put on the
    // canvas, or, when null (a picture that could not be read), the canvas stays as
    // it is and the icon repeats what it holds. ahead is the icon worked out from
    // the picture alone on another thread (pack::picture_icon), used when what lies
    // right of the picture changes nothing; pass it empty to encode from the canvas.
    Bytes encode(const IndexedImage* picture, Bytes ahead = {});

    // Appends an icon (its header and line code) and its table entry's second word.
    // Errc::kTooManyIcons when it would lie past what 32-bit offsets reach, or when
    // count icons were added already; kWriteFailed when the sink refuses it.
    Error add(ByteSpan icon, std::uint32_t table_word = 0);

    // Appends a table entry with no bytes of its own: offset and table_word as they
    // are (an icon of another file whose header lies outside that file).
    Error add_entry(std::int32_t offset, std::uint32_t table_word);

    // From now on icons are counted, not written: for a file that will not be kept
    // whose pictures are read on all the same (to name every one that cannot be),
    // so that it stops with add's errors where the written file would have. finish
    // then fails.
    void count_only() { counting_ = true; }

    // Writes the offset table. Call it once, after count icons were added.
    Error finish();

    // The failure of the head's write, if it failed (every later call returns it too).
    const Error& error() const { return failed_; }
    std::int32_t count() const { return count_; }
    std::int32_t added() const { return static_cast<std::int32_t>(offsets_.size()); }
    std::int64_t size() const { return size_; }  // bytes so far
    const std::vector<std::int32_t>& offsets() const { return offsets_; }
    // The file, when written to memory.
    const Bytes& bytes() const { return memory_; }
    Bytes take_bytes() { return std::move(memory_); }

private:
    Error put(ByteSpan bytes);

    std::int32_t count_;
    ByteSink* sink_;
    Bytes memory_;
    Error failed_;  // the first failure of the head's write, reported by the next call
    std::int64_t size_ = 0;
    bool counting_ = false;  // see count_only
    std::vector<std::int32_t> offsets_;
    std::vector<std::uint32_t> words_;
    std::unique_ptr<Canvas> canvas_;  // all 0 at first, never cleared
    pack::Dimensions dims_;
};

}  // namespace shape
