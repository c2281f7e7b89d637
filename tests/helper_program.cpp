// A small program for testing the test harness itself: how run_program passes
// arguments, standard input and the working directory, and whether it sees a
// program end by a crash.
//
//   helper_program echo STATUS ARGS...   prints its arguments one to a line and the
//                                        name of the working directory's file
//                                        "marker", copies standard input to standard
//                                        output, writes "to stderr\n" to standard
//                                        error and exits with STATUS
//   helper_program segv|abort|throw      crashes in the way named
//   helper_program hang                  sleeps for a minute
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

int echo(int argc, char** argv) {
    for (int i = 3; i < argc; ++i) std::printf("[%s]\n", argv[i]);
    std::FILE* marker = std::fopen("marker", "rb");
    std::printf("marker %s\n", marker != nullptr ? "found" : "missing");
    if (marker != nullptr) std::fclose(marker);
    int c;
    while ((c = std::getchar()) != EOF) std::putchar(c);
    std::fputs("to stderr\n", stderr);
    return std::atoi(argv[2]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 100;
    const std::string mode = argv[1];
    if (mode == "echo" && argc >= 3) return echo(argc, argv);
    if (mode == "segv") {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
        return 0;
    }
    if (mode == "abort") std::abort();
    if (mode == "throw") throw std::runtime_error("deliberately not caught");
    if (mode == "hang") {
        std::this_thread::sleep_for(std::chrono::minutes(1));
        return 0;
    }
    return 100;
}
