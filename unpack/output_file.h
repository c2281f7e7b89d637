// Output files that could not be written in full.
#pragma once

namespace unpack {

// Removes the file name left half written, when it is a regular file of its own:
// a device, a pipe or a symbolic link given as an output name is left alone.
void remove_partial(const char* name);

}  // namespace unpack
