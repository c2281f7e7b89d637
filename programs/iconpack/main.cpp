// ICONPACK: builds a shape file from the bitmaps listed in an index file.
#include "iconpack.h"
#include "console.h"
#include "host/arguments.h"

int main(int argc, char** argv) {
    cli::start_console();
    host::Arguments args(argc, argv);
    return cli::iconpack_main(args.argc(), args.argv());
}
