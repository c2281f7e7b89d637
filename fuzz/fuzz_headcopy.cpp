// Two shape files through the header copier: the first two bytes split the input
// into the source and the destination. After each copy the destination must have
// its old length, and every byte that changed must lie inside a whole header at
// one of the destination's own offsets.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "headcopy/headcopy.h"
#include "host/binary_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::size_t split = (data[0] | data[1] << 8) % (size - 1);
    const std::uint8_t* src = data + 2;
    const std::uint8_t* dest = src + split;
    const std::size_t dest_size = size - 2 - split;
    const std::string src_name = fuzz::put_file("src.shp", src, split);
    const std::string dest_name = fuzz::put_file("dest.shp", dest, dest_size);

    static headcopy::OffsetTable src_table;
    static headcopy::OffsetTable dest_table;
    if (headcopy::read_offsets(src_name.c_str(), src_table) == 0) return 0;
    if (headcopy::read_offsets(dest_name.c_str(), dest_table) == 0) return 0;
    fuzz::check(dest_table.entries <= dest_table.count && dest_table.count <= headcopy::kMaxIcons,
                "table sizes");
    {
        host::File s = host::File::open(src_name.c_str(), "rb");
        host::File d = host::File::open(dest_name.c_str(), "r+b");
        fuzz::check(s && d, "reopen");
        headcopy::copy_headers(s.get(), src_table, src_name.c_str(), d.get(), dest_table,
                               dest_name.c_str());
    }

    host::File d = host::File::open(dest_name.c_str(), "rb");
    std::vector<std::uint8_t> after(dest_size + 1);
    std::size_t got = std::fread(after.data(), 1, after.size(), d.get());
    fuzz::check(got == dest_size, "destination length changed");
    for (std::size_t p = 0; p < dest_size; ++p) {
        if (after[p] == dest[p]) continue;
        bool inside = false;
        for (std::int32_t i = 0; i < dest_table.entries && !inside; ++i) {
            std::int64_t at = dest_table.addr[i];
            inside = at >= 0 && at + 24 <= static_cast<std::int64_t>(dest_size) &&
                     static_cast<std::int64_t>(p) >= at && static_cast<std::int64_t>(p) < at + 24;
        }
        fuzz::check(inside, "a byte outside every whole header changed");
    }
    return 0;
}
