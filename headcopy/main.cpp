// HEADCOPY: copies the icon headers of one shape file into another, in place,
// after the user confirms.
#include <cstdio>
#include <cstring>

#include "headcopy/headcopy.h"
#include "host/binary_file.h"
#include "host/console.h"

namespace {

// The exit status of main. 3 and 4 mean that an offset table gave no icons, 5 and 6 that the file
// then failed to open for the copy; 7 covers both icons left alone and a failed write.
enum Status {
    kCopied = 0,
    kUsage = 1,
    kNotConfirmed = 2,
    kNoSourceTable = 3,
    kNoDestTable = 4,
    kNoSource = 5,
    kNoDest = 6,
    kNotAllCopied = 7,
};

// Keeps at most the first 127 characters of arg; a longer name is cut, and the cut name is the one
// shown, opened and reported.
void copy_name(char (&buf)[headcopy::kNameSize], const char* arg) {
    std::strncpy(buf, arg, sizeof buf - 1);
    // strncpy writes no NUL when arg fills the space given to it, so the last byte is set here.
    buf[sizeof buf - 1] = '\0';
}

}  // namespace

int main(int argc, char** argv) {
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
    if (argc < 3) return kUsage;

    char src[headcopy::kNameSize];
    char dest[headcopy::kNameSize];
    copy_name(src, argv[1]);
    copy_name(dest, argv[2]);

    host::console_printf("You are about to copy the headers from %s to %s\n\r", src, dest);
    host::console_printf("%s will be changed. Is this OK? (Y/N)", dest);
    int inkey = host::console_getche();
    // console_getche returns -1 at end of input, so an empty standard input counts as a refusal.
    if (inkey != 'Y' && inkey != 'y') return kNotConfirmed;
    host::console_printf("\n\rProceeding to change headers in %s\n", dest);

    static headcopy::OffsetTable src_table;
    static headcopy::OffsetTable dest_table;
    if (headcopy::read_offsets(src, src_table) == 0) {
        std::printf("Could not open source %s\n", src);
        return kNoSourceTable;
    }
    if (headcopy::read_offsets(dest, dest_table) == 0) {
        std::printf("Could not open dest %s\n", dest);
        return kNoDestTable;
    }
    host::File src_file = host::File::open(src, "rb");
    if (!src_file) {
        std::printf("Could not open source %s\n", src);
        return kNoSource;
    }
    // "r+b" keeps the contents of dest, where "wb" would empty it before the headers were written.
    host::File dest_file = host::File::open(dest, "r+b");
    if (!dest_file) {
        std::printf("Could not open output file %s\n", dest);
        return kNoDest;
    }
    std::int32_t left_alone = headcopy::copy_headers(src_file.get(), src_table, src,
                                                     dest_file.get(), dest_table, dest);
    src_file.close();
    // Buffered headers may reach the disk only in this close, so it can be the first to fail. When
    // left_alone is -1, copy_headers has already reported a failed write and no second message is
    // printed.
    if (!dest_file.close() && left_alone >= 0) {
        std::printf("Could not write headers to %s\n", dest);
        left_alone = -1;
    }
    return left_alone == 0 ? kCopied : kNotAllCopied;
}
