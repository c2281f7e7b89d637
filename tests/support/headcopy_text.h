// What headcopy prints at every start, byte for byte; the suites that run it
// compare its standard output with this.
#pragma once

#include <string>

namespace testing_support {

inline const std::string kHeadcopyText =
    "\n\nHEADCOPY a utility to copy icon headers from one shp file to another\n"
    "  Version 0.2\n"
    "\nUSAGE: HEADCOPY src dest [n]\n"
    "   src is the filename to copy from\n"
    "   dest is the file to which new headers will be written\n"
    "   n is an optional icon number. If n is included, only the\n"
    "     header for icon n will be changed. If n is not provided\n"
    "     all of the headers will be changed. In the event there are\n"
    "     more icons in the dest than in src the last header in src\n"
    "     will be written to the extra icons in dest.\n";

}  // namespace testing_support
