// ICONPACK: builds a shape file from the bitmaps listed in an index file.
#include "iconpack.h"
#include "host/arguments.h"

int main(int argc, char** argv) {
    host::Arguments args(argc, argv);
    return cli::iconpack_main(args.argc(), args.argv());
}
