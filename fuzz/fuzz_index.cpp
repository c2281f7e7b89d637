// Index-file bytes through the routines of iconpack's two passes over the index,
// in memory: a TextReader with reads of pack::kIndexLineSize bytes, the first pass
// counting the entries (count_entries), then from the start again every read taken
// as an entry or a comment (is_entry) and named (entry_name).
//
// A plain model of the text mode (text_model.h) gives the reads: the count must
// be the number of entries among them, and the second pass must give the same
// reads, entries and names, then report the end and leave the last read alone.
// For one input in four the same text is also read by a reader of another read
// size, by the same rules: whole lines, or reads of a handful of bytes (1 to 9
// with the NUL), picked by the input's first byte.
#include <cstdint>
#include <string>
#include <vector>

#include "classic/limits.h"
#include "check.h"
#include "shapetools/index_file.h"
#include "shapetools/text_mode.h"
#include "text_model.h"

namespace {

using fuzz::check;
using fuzz::model::TextModel;

// Every read of reader against the model's, from the start; with entries, each
// taken as an entry or a comment and named too.
void check_reads(shape::TextReader& reader, const TextModel& want, bool entries) {
    std::string line;
    for (std::size_t i = 0; i < want.reads(); ++i) {
        check(reader.read_line(line), "a read missing");
        check(line == want.text(i), "read text");
        if (!entries) continue;
        const bool entry = pack::is_entry(line);
        check(entry == want.entry(i), "entry or comment");
        if (entry) check(pack::entry_name(line) == want.name(i), "entry name");
    }
    const std::string last = line;
    check(!reader.read_line(line), "a read past the model's last");
    check(line == last, "the end of the file changed the last read");
    check(!reader.read_line(line), "a read after the end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static_assert(pack::kIndexLineSize == fuzz::model::kTextReadSize);
    static TextModel* model = new TextModel;
    const shape::ByteSpan bytes(data, size);
    model->read(data, size);
    std::int32_t entries = 0;
    for (std::size_t i = 0; i < model->reads(); ++i) entries += model->entry(i) ? 1 : 0;

    shape::TextReader index(bytes, pack::kIndexLineSize);
    check(pack::count_entries(index) == entries, "entry count");
    std::string line = "kept";
    check(!index.read_line(line) && line == "kept", "a read after counting");
    index.rewind();
    check_reads(index, *model, true);

    // For one input in four, picked by its first byte, reads of whole lines or of
    // a handful of bytes.
    if (size == 0 || data[0] % 4 != 0) return 0;
    const std::size_t other = data[0] / 4 % 10;
    model->read(data, size, other);
    shape::TextReader pieces(bytes, other);
    check_reads(pieces, *model, false);
    return 0;
}
