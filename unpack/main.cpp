// ICONDUMP: unpacks a shape file into numbered 24-bit bitmaps and an index file.
#include "cli/icondump.h"

int main(int argc, char** argv) { return cli::icondump_main(argc, argv); }
