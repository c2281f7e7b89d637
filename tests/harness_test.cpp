// The test harness itself: run_program must hand a program its arguments, standard
// input and working directory, return what it wrote and how it ended, and above all
// report a crash as a failure on every system the suite runs on.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

using testing_support::lf_line_ends;
using testing_support::run_program;
using testing_support::TempDir;
using testing_support::write_file;

TEST(RunProgram, PassesArgumentsInputAndDirectoryAndReturnsStatus) {
    TempDir dir;
    write_file(dir / "marker", std::string("x"));
    auto r = run_program(HELPER_PROGRAM_EXE,
                         {"echo", "7", "plain", "two words", "", "quote\"in", "back\\slash\\",
                          "trailing\\\\"},
                         dir.path(), "first line\nsecond\n");
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out,
              "[plain]\n[two words]\n[]\n[quote\"in]\n[back\\slash\\]\n[trailing\\\\]\n"
              "marker found\nfirst line\nsecond\n");
    EXPECT_EQ(lf_line_ends(r.err), "to stderr\n");
#ifdef _WIN32
    // Standard output is in text mode on Windows: every line ends in CR LF.
    std::string crlf;
    for (char c : r.out) {
        if (c == '\n') crlf.push_back('\r');
        crlf.push_back(c);
    }
    EXPECT_EQ(r.raw_out, crlf);
#else
    EXPECT_EQ(r.raw_out, r.out);
#endif
}

TEST(RunProgram, LfLineEndsUndoTextModeOnly) {
#ifdef _WIN32
    EXPECT_EQ(lf_line_ends("a\r\nb\r\r\n\r"), "a\nb\r\n\r");
#else
    EXPECT_EQ(lf_line_ends("a\r\nb\r\r\n\r"), "a\r\nb\r\r\n\r");
#endif
}

// A program that crashes must never look like one that succeeded, whatever way it
// crashes; under Wine this needs its debugger turned off.
TEST(RunProgram, ReportsACrashAsAFailure) {
    for (const char* how : {"segv", "abort", "throw"}) {
        SCOPED_TRACE(how);
        TempDir dir;
        auto r = run_program(HELPER_PROGRAM_EXE, {how}, dir.path());
        EXPECT_FALSE(r.timed_out);
        EXPECT_NE(r.status, 0);
#ifdef _WIN32
        // An access violation ends the process with its exception code; abort and
        // an uncaught exception end it through abort, with status 3.
        if (std::string(how) == "segv") {
            EXPECT_EQ(static_cast<unsigned>(r.signal), 0xC0000005u);
        } else {
            EXPECT_EQ(r.status, 3);
        }
#else
        EXPECT_NE(r.signal, 0);
#endif
    }
}

TEST(RunProgram, KillsAProgramThatRunsTooLong) {
    TempDir dir;
    auto r = run_program(HELPER_PROGRAM_EXE, {"hang"}, dir.path(), "", 500);
    EXPECT_TRUE(r.timed_out);
    EXPECT_NE(r.status, 0);
}

}  // namespace
