// ICONDUMP: unpacks a shape file into numbered 24-bit bitmaps and an index file.
#include "icondump.h"
#include "console.h"
#include "host/arguments.h"

int main(int argc, char** argv) {
    cli::start_console();
    host::Arguments args(argc, argv);
    return cli::icondump_main(args.argc(), args.argv());
}
