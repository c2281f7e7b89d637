// HEADCOPY: copies the icon headers of one shape file into another, in place,
// after the user confirms.
#include "cli/headcopy.h"

int main(int argc, char** argv) { return cli::headcopy_main(argc, argv); }
