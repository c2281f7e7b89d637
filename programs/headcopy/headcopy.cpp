/*
 * Copies icon headers between two shape files in three stages: confirm, plan, write. headcopy_main
 * checks the names and asks the user, then headcopy maps both files, reads their offset tables and
 * has plan_copy turn them into a list of steps. Only after the mappings are closed is dest opened
 * for patching, and each step is then either written at its offset or reported as left alone.
 * Failures before the first write return their own status and leave dest unchanged.
 */
#include "classic/limits.h"
#include "headcopy.h"

#include <cstdio>
#include <memory>
#include <string>

#include "drivers/limits.h"
#include "name_limits.h"
#include "shapetools/header_copy.h"
#include "console.h"
#include "host/file.h"
#include "host/program.h"

namespace cli {

namespace {

void print_text() {
    std::printf("\n\nHEADCOPY a utility to copy icon headers from one shp file to another\n");
    std::printf("  Version 0.2\n");
    std::printf("\nUSAGE: HEADCOPY src dest [n]\n");
    std::printf("   src is the filename to copy from\n");
    std::printf("   dest is the file to which new headers will be written\n");
    std::printf("   n is an optional icon number. If n is included, only the\n");
    std::printf("     header for icon n will be changed. If n is not provided\n");
    std::printf("     all of the headers will be changed. In the event there are\n");
    std::printf("     more icons in the dest than in src the last header in src\n");
    std::printf("     will be written to the extra icons in dest.\n");
}

// Reads the offset table of the shape file name from its mapped bytes; 0 when it
// cannot be opened or holds no icons. A file of more icons than take part says so.
std::int32_t read_offsets(const char* name, host::MappedFile& file, headcopy::OffsetTable& table) {
    if (file.open(name, kMaxShapeFile) != 0) return 0;
    // At most kMaxIcons offsets are taken, while table.file_count keeps the file's own number,
    // which is how the excess is noticed.
    const std::int32_t count = headcopy::read_offsets(file.bytes(), table, headcopy::kMaxIcons);
    if (table.file_count > headcopy::kMaxIcons)
        std::printf("File contains too many headers (%d). Using only %d", table.file_count,
                    headcopy::kMaxIcons);
    return count;
}

}  // namespace

int headcopy(const char* src, const char* dest) {
    auto src_table = std::make_unique<headcopy::OffsetTable>();
    auto dest_table = std::make_unique<headcopy::OffsetTable>();
    host::MappedFile src_file;
    host::MappedFile dest_file;
    // Zero stands for a failed open as well as for a table without icons, so both end the run
    // here.
    if (read_offsets(src, src_file, *src_table) == 0) {
        std::printf("Could not open source %s\n", src);
        return kHeadcopyNoSourceTable;
    }
    if (read_offsets(dest, dest_file, *dest_table) == 0) {
        std::printf("Could not open dest %s\n", dest);
        return kHeadcopyNoDestTable;
    }
    // Every header to be written is taken from the files as they are now, before
    // the first write.
    const std::vector<headcopy::Step> plan =
        headcopy::plan_copy(src_file.bytes(), *src_table, dest_file.bytes(), *dest_table);
    // From here on only the plan is used; neither file is mapped while dest is being patched.
    src_file.close();
    dest_file.close();
    host::PatchFile out;
    if (out.open(dest) != 0) {
        std::printf("Could not open output file %s\n", dest);
        return kHeadcopyNoDest;
    }
    bool all = true;
    for (const headcopy::Step& step : plan) {
        // Steps count icons from 0 and messages from 1, so icon 0 is reported as #1.
        const int number = step.icon + 1;
        if (step.write) {
            // The headers written before stay; the rest are not tried.
            if (out.write_at(step.offset, step.header) != 0) {
                std::printf("Could not write headers to %s\n", dest);
                return kHeadcopyNotAllCopied;
            }
            continue;
        }
        // A step left alone doesn't stop the run, it only lowers the final status. With three
        // steps and the second left alone, the first and third are written and the result is
        // kHeadcopyNotAllCopied.
        all = false;
        switch (step.why) {
            case headcopy::LeftAlone::kNoSourceHeader:
                std::printf("#%d: no whole header can be read from %s. Not copied\n", number, src);
                break;
            case headcopy::LeftAlone::kNoLastSourceHeader:
                std::printf("#%d: the last header of %s could not be read. Not copied\n", number, src);
                break;
            case headcopy::LeftAlone::kNoDestHeader:
                std::printf("#%d: %s holds no whole header there. Not changed\n", number, dest);
                break;
        }
    }
    // Closing can fail even though each write succeeded, so success is reported only after it.
    if (out.close() != 0) {
        std::printf("Could not write headers to %s\n", dest);
        return kHeadcopyNotAllCopied;
    }
    return all ? kHeadcopyCopied : kHeadcopyNotAllCopied;
}

int headcopy_main(int argc, char** argv) {
    host::start_program();
    print_text();
    // argc includes the program's own name, so 3 means both src and dest are present.
    if (argc < 3) return kHeadcopyUsage;
    // Both checks run before either result is tested, so two overlong names are both reported in
    // one run. The limit is one less than kNameSize, leaving room for the terminating null.
    const bool src_fits = fits("src", argv[1], headcopy::kNameSize - 1);
    const bool dest_fits = fits("dest", argv[2], headcopy::kNameSize - 1);
    if (!src_fits || !dest_fits) return kHeadcopyUsage;
    const std::string src = argv[1];
    const std::string dest = argv[2];

    console_printf("You are about to copy the headers from %s to %s\n\r", src.c_str(), dest.c_str());
    console_printf("%s will be changed. Is this OK? (Y/N)", dest.c_str());
    // End of input gives -1, which counts as a refusal like any key other than Y or y; dest hasn't
    // been opened by then.
    const int inkey = console_getche();
    if (inkey != 'Y' && inkey != 'y') return kHeadcopyNotConfirmed;
    console_printf("\n\rProceeding to change headers in %s\n", dest.c_str());
    return headcopy(src.c_str(), dest.c_str());
}

}  // namespace cli
