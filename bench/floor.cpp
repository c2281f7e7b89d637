// The least the system calls of a run can cost: the floor the programs are measured
// against. Each mode does only what the job cannot avoid, and prints how long that
// took in milliseconds (measured inside, so that starting the process is not
// counted: the programs, timed from outside, pay for that on top).
//
//   floor read LIST            open, one read and close of every file LIST names
//                              (one name a line): what iconpack must do to its inputs
//   floor read-sync LIST SIZE OUT
//                              the same, then OUT created and SIZE bytes written to it
//                              with one write, synced and closed: iconpack's inputs and
//                              its shape file
//   floor write LIST DIR       every file LIST names read into memory first (not
//                              timed), then each created in DIR under its own name
//                              with one write and closed: what icondump must do to
//                              its outputs, with the same bytes
//
// POSIX only, as is the benchmark.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> names_in(const char* list) {
    std::vector<std::string> names;
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

[[noreturn]] void fail(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

// The inputs are at most this large; one read takes each whole.
constexpr std::size_t kBuffer = std::size_t{8} << 20;

void read_all(const std::vector<std::string>& names, char* buffer) {
    for (const std::string& name : names) {
        const int fd = ::open(name.c_str(), O_RDONLY);
        if (fd < 0) fail(name);
        if (::read(fd, buffer, kBuffer) < 0) fail(name);
        ::close(fd);
    }
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode == "read" && argc == 3) || (mode == "read-sync" && argc == 5)) {
        const std::vector<std::string> names = names_in(argv[2]);
        const auto buffer = std::make_unique_for_overwrite<char[]>(kBuffer);
        std::vector<char> out;
        if (mode == "read-sync") out.assign(static_cast<std::size_t>(std::atoll(argv[3])), 'x');
        const auto start = std::chrono::steady_clock::now();
        read_all(names, buffer.get());
        if (mode == "read-sync") {
            const int fd = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()) ||
                ::fsync(fd) != 0 || ::close(fd) != 0)
                fail(argv[4]);
        }
        std::printf("%.3f\n", ms_since(start));
        return 0;
    }
    if (mode == "write" && argc == 4) {
        const std::vector<std::string> names = names_in(argv[2]);
        std::vector<std::vector<char>> bytes;
        for (const std::string& name : names) {
            std::ifstream in(name, std::ios::binary);
            bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const std::string dir = argv[3];
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string out = dir + "/" + base_name(names[i]);
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::write(fd, bytes[i].data(), bytes[i].size()) != static_cast<ssize_t>(bytes[i].size()) ||
                ::close(fd) != 0)
                fail(out);
        }
        std::printf("%.3f\n", ms_since(start));
        return 0;
    }
    std::fprintf(stderr,
                 "usage: floor read LIST\n"
                 "       floor read-sync LIST SIZE OUT\n"
                 "       floor write LIST DIR\n");
    return 2;
}
