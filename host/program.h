// The process as the tools run it.
#pragma once

namespace host {

// Sets the process up before a program's run: a write past the file size limit
// fails (with EFBIG, reported like any failed write) instead of ending the process.
void start_program();

}  // namespace host
