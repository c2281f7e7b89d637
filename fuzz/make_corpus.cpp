// Writes the seed corpus of every fuzz harness: small valid files of each kind and a
// few damaged ones, all made here. Usage: make_fuzz_corpus DIR
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/binary_file.h"
#include "shape/shape_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

fs::path g_root;

void seed(const std::string& harness, const std::string& name, const Bytes& bytes) {
    fs::create_directories(g_root / harness);
    std::ofstream f(g_root / harness / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void seed(const std::string& harness, const std::string& name, const std::string& text) {
    seed(harness, name, Bytes(text.begin(), text.end()));
}

void add_i32(Bytes& b, std::int32_t v) {
    std::uint8_t le[4];
    host::put_i32(le, v);
    b.insert(b.end(), le, le + 4);
}

struct Icon {
    shape::IconHeader header;
    Bytes code;
};

Bytes shape_file(const std::vector<Icon>& icons) {
    Bytes b = {'1', '.', '1', '0'};
    add_i32(b, static_cast<std::int32_t>(icons.size()));
    auto offset = static_cast<std::int32_t>(8 + 8 * icons.size());
    for (const Icon& icon : icons) {
        add_i32(b, offset);
        add_i32(b, 0);
        offset += static_cast<std::int32_t>(24 + icon.code.size());
    }
    for (const Icon& icon : icons) {
        std::uint8_t h[shape::kIconHeaderSize];
        shape::encode_icon_header(icon.header, h);
        b.insert(b.end(), h, h + sizeof h);
        b.insert(b.end(), icon.code.begin(), icon.code.end());
    }
    return b;
}

// A few shape files, valid and damaged, shared by the harnesses that read them.
std::vector<std::pair<std::string, Bytes>> shape_seeds() {
    shape::IconHeader small;  // 10 x 3, box 0..9 x 0..2
    small.height_m1 = 2;
    small.width_m1 = 9;
    small.xmax = 9;
    small.ymax = 2;
    const Bytes small_code = {3, 5, 0, 1, 10, 0, 1, 9, 3, 5, 0};
    shape::IconHeader shifted = small;  // negative box corner, moved to 0
    shifted.xmin = -3;
    shifted.ymin = -2;
    const Bytes runs = {254, 4, 6, 4, 1, 255, 1, 45, 3, 6, 0};
    shape::IconHeader wide = small;
    wide.width_m1 = 430;
    wide.xmax = 430;
    wide.ymax = 0;
    shape::IconHeader huge = small;
    huge.ymax = 0x7FFFFFFF;

    std::vector<std::pair<std::string, Bytes>> seeds;
    seeds.push_back({"one", shape_file({{small, small_code}})});
    seeds.push_back({"three", shape_file({{small, small_code}, {shifted, small_code}, {wide, runs}})});
    seeds.push_back({"empty", shape_file({})});
    seeds.push_back({"tall", shape_file({{huge, small_code}})});
    Bytes cut = shape_file({{small, small_code}, {wide, runs}});
    cut.resize(cut.size() - 7);
    seeds.push_back({"cut", cut});
    Bytes bad_offsets = shape_file({{small, small_code}, {small, small_code}});
    host::put_i32(bad_offsets.data() + 8, -5);
    host::put_i32(bad_offsets.data() + 16, 0x7FFFFFF0);
    seeds.push_back({"bad-offsets", bad_offsets});
    Bytes many = {'1', '.', '1', '0'};
    add_i32(many, 1001);
    seeds.push_back({"many", many});
    return seeds;
}

void headcopy_seeds() {
    auto shapes = shape_seeds();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        for (std::size_t j = 0; j < shapes.size(); j += 2) {
            const Bytes& src = shapes[i].second;
            Bytes input = {static_cast<std::uint8_t>(src.size()),
                           static_cast<std::uint8_t>(src.size() >> 8)};
            input.insert(input.end(), src.begin(), src.end());
            input.insert(input.end(), shapes[j].second.begin(), shapes[j].second.end());
            seed("fuzz_headcopy", shapes[i].first + "-" + shapes[j].first, input);
        }
    }
}

void palette_seeds() {
    std::string sixteen = "JASC-PAL\r\n0100\r\n16\r\n";
    for (int i = 0; i < 16; ++i)
        sixteen += std::to_string(i * 16) + " " + std::to_string(255 - i) + " " +
                   std::to_string(i) + "\r\n";
    seed("fuzz_palette", "sixteen", sixteen);
    std::string many = "JASC-PAL\n0100\n300\n";
    for (int i = 0; i < 300; ++i) many += std::to_string(i) + " 1 2\n";
    seed("fuzz_palette", "three-hundred", many);
    seed("fuzz_palette", "short", "JASC-PAL\n0100\n4\n1 2 3\n");
    seed("fuzz_palette", "odd-numbers", "a\nb\n3\n99999999999 -1 256\n-7\n1 x 3\n");
    seed("fuzz_palette", "two-lines", "JASC-PAL\n0100\n");
    seed("fuzz_palette", "ctrl-z", "JASC-PAL\n0100\n2\n1 2 3\x1A" "4 5 6\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_corpus DIR\n");
        return 1;
    }
    g_root = argv[1];
    headcopy_seeds();
    palette_seeds();
    return 0;
}
