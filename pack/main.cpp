// ICONPACK: builds a shape file from the bitmaps listed in an index file.
#include "cli/iconpack.h"

int main(int argc, char** argv) { return cli::iconpack_main(argc, argv); }
