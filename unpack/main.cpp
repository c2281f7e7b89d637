// ICONDUMP: unpacks a shape file into numbered 24-bit bitmaps and an index file.
#include "unpack/icondump.h"

int main(int argc, char** argv) {
    unpack::print_banner();
    if (argc < 3) {
        unpack::print_usage();
        return unpack::kUsage;
    }
    // The palette argument counts only when it is the last of exactly three.
    return unpack::icondump(argv[1], argv[2], argc == 4 ? argv[3] : nullptr);
}
