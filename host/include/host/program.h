// The process as the tools run it.
#pragma once

#include <string>

namespace host {

// Sets the process up before a program's run:
// - memory freed is kept for reuse rather than given back to the system at once
//   (with the GNU C library);
// - a write past the file size limit fails (with EFBIG, reported like any failed
//   write) instead of ending the process;
// - when the program is interrupted or terminated (SIGINT, SIGTERM, SIGHUP; on
//   Windows the console's Ctrl-C, Ctrl-Break and close events), the temporary
//   files listed with remove_if_interrupted are removed first, and the program
//   then ends as the signal would have ended it.
void start_program();

// How many processors the program may run on (on Linux its affinity mask, so that
// `taskset -c 0` gives 1); at least 1.
int processors();

// Keeps the signals start_program handles away from the calling thread, so that
// they are always handled on the thread that started the program. For threads the
// programs start for their work.
void leave_interruptions_to_the_main_thread();

// Makes standard output take bytes as they are, for a binary file written there (on
// Windows it otherwise turns every LF into CR LF).
void binary_standard_output();

// A file listed for removal.
struct Removal;
// Lists the file name for removal should the program be interrupted; returns the
// ticket for keep_if_interrupted.
Removal* remove_if_interrupted(const std::string& name);
// Takes the file of ticket off the list (it has been renamed or removed).
void keep_if_interrupted(Removal* ticket);

// Held while a temporary is created and listed. On Windows the console's handler
// runs on a thread of its own, beside the program: it waits for a temporary being
// made to be listed, and from then on no other one is made, so that none is left
// behind. (Elsewhere the handler runs on the thread that makes them.)
class ListingTemporary {
public:
    ListingTemporary();
    ~ListingTemporary();
    ListingTemporary(const ListingTemporary&) = delete;
    ListingTemporary& operator=(const ListingTemporary&) = delete;
};

}  // namespace host
