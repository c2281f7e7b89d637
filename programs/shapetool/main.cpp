// shapetool: shape files taken apart, built and inspected, with today's paths,
// PNG and reports for scripts.
#include "shapetool.h"
#include "console.h"
#include "host/arguments.h"

int main(int argc, char** argv) {
    cli::start_console();
    host::Arguments args(argc, argv);
    return cli::shapetool_main(args.argc(), args.argv());
}
