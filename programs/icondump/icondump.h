// ICONDUMP's run: every icon of a shape file that passes the bounds check becomes a
// numbered 24-bit bitmap, listed with the skipped ones in an index file.
#pragma once

namespace cli {

// Exit statuses.
enum IcondumpStatus {
    kIcondumpDone = 0,           // every icon handled, every file written
    kIcondumpUsage = 1,          // too few arguments, or a name too long
    kIcondumpNoShapeFile = 2,
    kIcondumpNotAllWritten = 3,  // every icon handled, some files could not be written
};

// The whole program: banner, arguments, run. Returns the exit status.
int icondump_main(int argc, char** argv);

// The run after the arguments: unpacks the shape file shp_name into bitmaps named
// from root ("%s%04d.bmp", the icon's number counted from 1) and the index file
// "%s.idx" in the current directory. When palette_name is not null that palette
// file is loaded first. Prints its progress and failures on standard output.
int icondump(const char* shp_name, const char* root, const char* palette_name);

}  // namespace cli
