#include "iconpack.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drivers/bitmap_loader.h"
#include "drivers/file_sink.h"
#include "drivers/limits.h"
#include "name_limits.h"
#include "palette_file.h"
#include "console.h"
#include "host/file.h"
#include "host/program.h"
#include "host/replacing_file.h"
#include "shapetools/picture.h"
#include "shapetools/writer.h"
#include "shapetools/index_file.h"
#include "shapetools/colour_matcher.h"
#include "shapetools/shape_file.h"
#include "shapetools/text_mode.h"

namespace cli {

namespace {

void print_usage() {
    std::printf("ICONPACK will convert bmp images as listed in the index file\n");
    std::printf("To a Marchfield compatible .shp file \n");
    std::printf("The command line parameters are:\n");
    std::printf("ICONPACK\n");
    std::printf("  shpname (the name of the new shp file with the shp extention)\n");
    std::printf("  idx_name (the name of the index file containing the bmp file names)\n");
    std::printf("  palette_name (an optional ASCII PSP palette file)\n");
}

int create_failure(const char* shp_name, int error) {
    std::printf("Could not create shp file %s: %s\nExiting\n", shp_name, host::reason(error));
    return kIconpackShapeFileFailed;
}

int write_failure(const char* shp_name, int error) {
    std::printf("Could not write shp file %s: %s\nExiting\n", shp_name, host::reason(error));
    return kIconpackShapeFileFailed;
}

// Reports why a bitmap could not be read, if it could not.
void report_bitmap(const std::string& name, const LoadedBitmap& bitmap) {
    if (bitmap.open_error != 0)
        std::printf("Error opening %s\n", name.c_str());
    else if (bitmap.error)
        std::printf("Could not read bitmap %s: %s\n", name.c_str(), bitmap.error.detail.c_str());
}

// Writes icon as the one-icon working file, kept open from one icon to the next.
// When it cannot be created (it is tried again for the next icon), or a write
// fails (the file is then removed, so that nothing reads a cut icon from it, and
// made again for the next icon), says so and returns false.
bool write_working_file(host::RewrittenFile& working, const shape::Bytes& icon) {
    if (!working.is_open() && working.open(pack::kWorkingFile) != 0) {
        std::printf("Could not open %s.\n", pack::kWorkingFile);
        return false;
    }
    if (working.rewrite(shape::one_icon_file(icon)) == 0) return true;
    working.close();
    std::printf("Could not write %s.\n", pack::kWorkingFile);
    host::remove_file(pack::kWorkingFile);
    return false;
}

// Appends the working file's icon to the shape file. The icon just written is taken
// from memory; when it could not be written, the working file is read back for
// what it holds from before. A working file that cannot be read or holds no icon
// adds an icon of no bytes (its entry points where the next icon starts).
shape::Error add_to_shp(shape::ShapeWriter& shp, const shape::Bytes* written) {
    host::FileBytes file;
    shape::ByteSpan icon;
    if (written != nullptr) {
        icon = *written;
    } else if (host::read_file(pack::kWorkingFile, file, kMaxBitmapFile) != 0 ||
               !pack::working_file_icon(file, icon)) {
        std::printf("Error opening %s\n", pack::kWorkingFile);
        icon = {};
    }
    return shp.add(icon);
}

}  // namespace

int pack_index(const char* shp_name, const char* idx_name, const char* palette_name,
               pack::PackState& state) {
    host::FileBytes index_bytes;
    if (host::read_file(idx_name, index_bytes, kMaxIndexFile) != 0) {
        std::printf("Could not open index file %s\nExiting\n", idx_name);
        return kIconpackNoIndex;
    }
    shape::TextReader index(index_bytes, pack::kIndexLineSize);
    std::int32_t count = pack::count_entries(index);
    std::printf("%d icons in the index file\n", count);
    // Entries left out, or packed from anything but their own bitmap.
    bool all_packed = count <= pack::kMaxIcons;
    if (count > pack::kMaxIcons) {
        std::printf("Maximum icon limit (%d) is exceeded!!!\n", pack::kMaxIcons);
        std::printf("Excess will NOT be included in shp file.\n");
        count = pack::kMaxIcons;
    }
    state.total_icons = count;
    index.rewind();

    if (palette_name != nullptr) load_palette_file(state.palette, palette_name, stdout);
    const shape::ColourMatcher matcher(state.palette, state.matching);

    // The shape file is written under a temporary name and takes its own name only
    // once complete, so a failed run leaves an earlier file of that name as it was.
    host::ReplacingFile file;
    if (const int error = file.open(shp_name); error != 0) return create_failure(shp_name, error);
    ReplacingFileSink sink(file);
    shape::ShapeWriter shp(state.total_icons, &sink);
    if (shp.error()) return write_failure(shp_name, shp.error().system);
    std::printf("Writing %s\n", shp_name);

    // Second pass. Every entry up to total_icons is packed; an empty line is an
    // entry with an empty name, whose bitmap cannot be opened.
    std::vector<std::string> names;
    std::string line;
    while (static_cast<std::int32_t>(names.size()) < state.total_icons && index.read_line(line))
        if (pack::is_entry(line)) names.push_back(pack::entry_name(line));
    // One thread for each processor the program may run on reads the bitmaps ahead.
    BitmapLoader loader(names, matcher, default_threads());
    host::RewrittenFile working;
    state.icon_count = 0;
    for (const std::string& name : names) {
        console_printf("%16s", name.c_str());
        LoadedBitmap bitmap = loader.next();
        report_bitmap(name, bitmap);
        // A bitmap that could not be read leaves the canvas as it was: its icon
        // repeats the one before.
        const shape::Bytes icon = shp.encode(bitmap.ok() ? &bitmap.image : nullptr, std::move(bitmap.icon));
        const bool written = write_working_file(working, icon);
        if (!bitmap.ok() || !written) all_packed = false;
        if (const shape::Error e = add_to_shp(shp, written ? &icon : nullptr)) return write_failure(shp_name, e.system);
        ++state.icon_count;
    }

    if (const shape::Error e = shp.finish()) return write_failure(shp_name, e.system);
    if (const int error = file.commit(); error != 0) return write_failure(shp_name, error);
    std::printf("\nDone\n");
    return all_packed ? kIconpackPacked : kIconpackNotAllPacked;
}

int iconpack_main(int argc, char** argv, const shape::MatcherSettings& matching) {
    host::start_program();
    std::printf("ICONPACK bmp to shp converter Version 0.3\n");
    if (argc < 3) {
        print_usage();
        return kIconpackUsage;
    }
    // The palette argument counts only when it is the last of exactly three.
    const char* palette_name = argc == 4 ? argv[3] : nullptr;
    const bool shp_fits = fits("shpname", argv[1], pack::kMaxNameLength);
    const bool idx_fits = fits("idx_name", argv[2], pack::kMaxNameLength);
    const bool palette_fits = palette_name == nullptr || fits("palette_name", palette_name, kMaxPaletteName);
    if (!shp_fits || !idx_fits || !palette_fits) return kIconpackUsage;
    auto state = std::make_unique<pack::PackState>();
    state->matching = matching;
    return pack_index(argv[1], argv[2], palette_name, *state);
}

}  // namespace cli
