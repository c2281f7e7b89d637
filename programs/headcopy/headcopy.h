// HEADCOPY's run: copies the icon headers of one shape file into another, in
// place, after the user confirms.
#pragma once

namespace cli {

// Exit statuses.
enum HeadcopyStatus {
    kHeadcopyCopied = 0,
    kHeadcopyUsage = 1,  // fewer than two arguments, or a name too long
    kHeadcopyNotConfirmed = 2,
    kHeadcopyNoSourceTable = 3,
    kHeadcopyNoDestTable = 4,
    kHeadcopyNoSource = 5,
    kHeadcopyNoDest = 6,
    kHeadcopyNotAllCopied = 7,  // some headers were left alone or not written; all others were
};

// The whole program: its text, arguments, confirmation, run. Returns the exit status.
int headcopy_main(int argc, char** argv);

// The run after the user confirmed: reads both offset tables, then copies every
// header of src into dest. Prints its failures on standard output.
int headcopy(const char* src, const char* dest);

}  // namespace cli
