// The one way a harness reports a wrong answer: a message on standard error and an
// abort, which the fuzzer records as a finding with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
}

inline void check(bool cond, const char* what) {
    if (!cond) fail(what);
}

}  // namespace fuzz
