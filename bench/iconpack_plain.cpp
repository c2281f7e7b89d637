// iconpack with every colour matched by the plain linear scan: the yardstick the
// benchmark times the colour matcher against.
#include "host/arguments.h"
#include "iconpack.h"

int main(int argc, char** argv) {
    host::Arguments args(argc, argv);
    return cli::iconpack_main(args.argc(), args.argv(), {.linear_scan = true});
}
