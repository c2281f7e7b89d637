// shapetool: the modern command on the same core as the classic programs, with
// paths and names of any length, PNG, reports for scripts and safe outputs.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "host/file.h"
#include "shapetools/picture.h"
#include "shapetools/reader.h"
#include "shapetools/palette.h"

namespace cli {

// Exit statuses, the same for every subcommand.
enum ShapetoolStatus {
    kToolDone = 0,
    kToolUsage = 1,        // unknown option, missing argument
    kToolInputFailed = 2,  // an input cannot be read, or is not what it should be
    kToolOutputFailed = 3, // an output cannot be written
    kToolProblems = 4,     // done, with problems reported
};
// What a subcommand returns for a run the user declined or did not confirm: status
// kToolUsage, without the usage line a mistake in the arguments gets.
constexpr int kToolDeclined = 100 + kToolUsage;

// The whole program. Returns the exit status.
int shapetool_main(int argc, char** argv);

// What every subcommand shares.
namespace tool {

// Prints "shapetool: WHAT: REASON" on standard error.
void say(const std::string& what, const std::string& reason);

// Loads the palette file name over palette (the built-in one when name is empty).
// A file that cannot be read or sets no colour is reported; returns false then.
bool load_palette(const std::string& name, shape::Palette& palette);

// Maps the shape file name, reporting why when it cannot be read or is too short
// to hold an icon count (no shape file at all); returns false then.
bool open_shape_file(const std::string& name, host::MappedFile& file);
// The same, and opens the reader over it: a file whose count is below 0 or whose
// offset table cannot fit in it is reported as not a shape file.
bool open_shape_file(const std::string& name, host::MappedFile& file, shape::ShapeReader& reader);

// The bytes of a text file without the byte-order mark (EF BB BF) that some
// editors put at its start.
shape::ByteSpan without_bom(shape::ByteSpan text);

// "1 icon", "2 icons": a count and its noun, in the plural unless the count is 1.
std::string count_of(long long n, const char* noun);

// A path's parent folder and its last part, for the names a subcommand makes.
std::string folder_of(const std::string& path);
std::string stem_of(const std::string& path);
std::string join(const std::string& folder, const std::string& name);

// What a picture's pixels matched to a colour several palette entries share came
// to: "12 pixels of FFFFFF given entry 15; 29, 39 and 55 have that colour too".
std::string shared_colour_note(const pack::SharedColour& c);

}  // namespace tool

// The subcommands, each given the arguments after its name.
int tool_info(const std::vector<std::string>& args);
int tool_unpack(const std::vector<std::string>& args);
int tool_pack(const std::vector<std::string>& args);
int tool_sheet(const std::vector<std::string>& args);
int tool_palette(const std::vector<std::string>& args);
int tool_headers(const std::vector<std::string>& args);
int tool_diff(const std::vector<std::string>& args);

}  // namespace cli
