// HEADCOPY: copies the icon headers of one shape file into another, in place,
// after the user confirms.
#include "headcopy.h"
#include "console.h"
#include "host/arguments.h"

int main(int argc, char** argv) {
    cli::start_console();
    host::Arguments args(argc, argv);
    return cli::headcopy_main(args.argc(), args.argv());
}
