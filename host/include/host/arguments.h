// The command line as UTF-8, on every system.
#pragma once

#include <string>
#include <vector>

namespace host {

// The arguments of main. On Windows they are taken again from the wide-character
// command line, so that names outside the system's ANSI code page arrive whole;
// elsewhere they are argv as given.
class Arguments {
public:
    Arguments(int argc, char** argv);
    int argc() const { return static_cast<int>(pointers_.size()) - 1; }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;  // into strings_, then a null pointer
};

}  // namespace host
