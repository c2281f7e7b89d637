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
// ticket for keep_if_interrupted. Takes the same time however many files are
// listed. A temporary is made and listed while interruptions are held (below), so
// that no interruption falls between the two.
Removal* remove_if_interrupted(const std::string& name);
// The same for a folder the run made, removed (when empty) after all the files
// listed, so that a folder made for the run's files goes once they have.
Removal* remove_folder_if_interrupted(const std::string& name);
// Takes the file of ticket off the list (it has been renamed or removed).
void keep_if_interrupted(Removal* ticket);

// While an object of this class lives (on any thread), an interruption waits: it
// is handled, the files listed removed and the program ended, once the last one
// held is let go. For steps that must be done whole or not at all: a temporary
// made and listed, a file's headers patched, a set of new files kept.
class HoldInterruptions {
public:
    HoldInterruptions();
    HoldInterruptions(const HoldInterruptions&) = delete;
    HoldInterruptions& operator=(const HoldInterruptions&) = delete;
    ~HoldInterruptions();
    // Whether the program is being interrupted already: then nothing new should be
    // started (a temporary made now might not be removed).
    bool interrupted() const;
};

// The phases of a run, for a test that interrupts runs at random moments: with
// SHAPETOOLS_PHASES set in the environment, the start of each phase is written on
// standard error as "phase: NAME" (once, as it changes). Otherwise nothing.
void report_phase(const char* name);

}  // namespace host
