// shapetool interrupted at random moments: every subcommand, a hundred times
// each, by SIGINT, SIGTERM or SIGHUP in turn, at a moment drawn from the length of
// a whole run. After each try the folder holds no temporary and no partial file:
// every output is as it was or as the whole run writes it, the outputs of an
// unpack without --force all there or none, a patched file all of its new headers
// or none. The phase each signal fell in (the program reports its phases on
// standard error when SHAPETOOLS_PHASES is set) is counted and printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/bmp_fixture.h"
#include "support/shape_fixture.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::read_file;
using testing_support::snapshot;
using testing_support::TempDir;
using testing_support::write_file;

using Snapshot = std::map<std::string, std::string>;

// Under a sanitizer every run is several times slower: fewer tries there, and no
// bound on the time (the ordinary build keeps both).
#if defined(__SANITIZE_ADDRESS__)
#define SHAPETOOLS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define SHAPETOOLS_SANITIZED 1
#endif
#endif
#ifdef SHAPETOOLS_SANITIZED
constexpr int kTries = 25;
constexpr bool kTimeBound = false;
#else
constexpr int kTries = 100;
constexpr bool kTimeBound = true;
#endif

#ifndef _WIN32

struct Outcome {
    bool finished = false;  // exited before the signal came
    int status = -1;
    std::string phase;      // the last phase reported before the end
};

// Runs shapetool with args in dir and sends sig after delay (none when negative).
Outcome run_interrupted(const std::vector<std::string>& args, const fs::path& dir, int sig,
                        std::chrono::microseconds delay, const fs::path& err_file) {
    std::vector<std::string> all = {SHAPETOOL_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(120);
        const int null = ::open("/dev/null", O_RDWR);
        const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (null < 0 || err < 0) ::_exit(121);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err, 2);
        ::setenv("SHAPETOOLS_PHASES", "1", 1);
        ::execv(argv[0], argv.data());
        ::_exit(122);
    }
    Outcome o;
    if (pid < 0) return o;
    if (delay.count() >= 0) {
        const auto until = std::chrono::steady_clock::now() + delay;
        while (std::chrono::steady_clock::now() < until) {
        }
        ::kill(pid, sig);
    }
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0) {
    }
    o.finished = WIFEXITED(wstatus);
    o.status = o.finished ? WEXITSTATUS(wstatus) : -1;
    if (!o.finished) {
        EXPECT_EQ(WTERMSIG(wstatus), sig);
    }
    const std::string err = testing_support::read_text(err_file);
    o.phase = "starting";
    for (std::size_t at = err.find("phase: "); at != std::string::npos; at = err.find("phase: ", at + 1))
        o.phase = err.substr(at + 7, err.find('\n', at) - at - 7);
    return o;
}

// Every file under dir, by its path relative to dir, and every folder, by its path
// and a slash (with nothing for its bytes).
Snapshot tree(const fs::path& dir) {
    Snapshot s;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_directory()) {
            s[fs::relative(e.path(), dir).generic_string() + "/"];
            continue;
        }
        const Bytes b = read_file(e.path());
        s[fs::relative(e.path(), dir).generic_string()] = std::string(b.begin(), b.end());
    }
    return s;
}

testing_support::Picture picture(int width, int height, int seed) {
    std::vector<int> idx(static_cast<std::size_t>(width * height));
    std::mt19937 random(static_cast<unsigned>(seed));
    for (int& v : idx) v = random() % 3 == 0 ? 255 : static_cast<int>(random() % 250);
    return testing_support::picture_of_indices(width, height, idx);
}

struct Job {
    const char* name;
    std::vector<std::string> args;
    // Whether a state of the work folder is one the run may leave, given the states
    // before and after a whole run.
    std::function<bool(const Snapshot& now, const Snapshot& before, const Snapshot& after)> allowed;
    std::function<void(const fs::path& work)> prepare;  // the state before the run
};

// Puts the files and folders under dir back as state holds them.
void restore(const fs::path& dir, const Snapshot& now, const Snapshot& state) {
    for (const auto& [name, bytes] : now)
        if (state.count(name) == 0) fs::remove_all(dir / name);
    for (const auto& [name, bytes] : state) {
        if (name.back() == '/') {
            fs::create_directories(dir / name);
            continue;
        }
        const auto it = now.find(name);
        if (it == now.end() || it->second != bytes) {
            fs::create_directories((dir / name).parent_path());
            write_file(dir / name, bytes);
        }
    }
}

// Each file of now is as before or as after, and no other file is there.
bool each_old_or_new(const Snapshot& now, const Snapshot& before, const Snapshot& after) {
    for (const auto& [name, bytes] : now) {
        const auto b = before.find(name);
        const auto a = after.find(name);
        const bool old_one = b != before.end() && b->second == bytes;
        const bool new_one = a != after.end() && a->second == bytes;
        if (!old_one && !new_one) {
            ADD_FAILURE() << name << " is neither as it was nor as the run writes it";
            return false;
        }
    }
    for (const auto& [name, bytes] : before)
        if (after.count(name) != 0 && now.count(name) == 0) {
            ADD_FAILURE() << name << " is gone";
            return false;
        }
    return true;
}

bool whole_or_untouched(const Snapshot& now, const Snapshot& before, const Snapshot& after) {
    if (now == before || now == after) return true;
    std::string diff;
    for (const auto& [name, bytes] : now)
        if (before.count(name) == 0 && after.count(name) == 0) diff += " extra " + name;
    ADD_FAILURE() << "neither the folder as it was nor as the whole run leaves it:" << diff << " (" << now.size()
                  << " files; before " << before.size() << ", after " << after.size() << ")";
    return false;
}

#endif

TEST(Interrupt, NoTemporaryAndNoPartialFileAtAnyMoment) {
#ifdef _WIN32
    GTEST_SKIP() << "signals are POSIX's";
#else
    if (std::getenv("SHAPETOOLS_RUN_WRAPPER") != nullptr) GTEST_SKIP() << "runs the program itself";
    TempDir root;
    const fs::path inputs = root / "inputs";
    fs::create_directory(inputs);
    // 160 pictures, each listed 8 times: a shape file of 1280 icons.
    std::string index;
    for (int i = 0; i < 160; ++i) {
        const std::string name = "p" + std::to_string(i) + ".bmp";
        write_file(inputs / name, testing_support::make_bmp(picture(24 + i % 40, 20 + i % 30, i)));
        index += name + "\r\n";
    }
    std::string listed;
    for (int k = 0; k < 8; ++k) listed += index;
    write_file(inputs / "all.idx", listed);
    auto made = testing_support::run_program(SHAPETOOL_EXE, {"pack", "big.shp", "all.idx"}, inputs);
    ASSERT_EQ(made.status, 0) << made.err;
    // Each picture once, for the sheet (which draws every cell on one picture).
    write_file(inputs / "few.idx", index);
    made = testing_support::run_program(SHAPETOOL_EXE, {"pack", "few.shp", "few.idx"}, inputs);
    ASSERT_EQ(made.status, 0) << made.err;
    made = testing_support::run_program(SHAPETOOL_EXE, {"palette", "export", "-o", "alt.pal"}, inputs);
    ASSERT_EQ(made.status, 0) << made.err;
    {
        // Another palette, so that an earlier unpack differs from the one interrupted.
        std::string pal = testing_support::read_text(inputs / "alt.pal");
        const std::size_t at = pal.find('\n', pal.find('\n', pal.find('\n') + 1) + 1) + 1;
        pal.replace(at, pal.find('\r', at) - at, "1 2 3");
        write_file(inputs / "alt.pal", pal);
    }
    Bytes patched_source = read_file(inputs / "big.shp");
    patched_source[static_cast<std::size_t>(testing_support::table_entry(patched_source, 0)) + 4] ^= 1;
    write_file(inputs / "src.shp", patched_source);
    const Bytes big = read_file(inputs / "big.shp");

    auto copy_inputs = [&](const fs::path& work) {
        fs::create_directories(work);
        for (const char* n : {"big.shp", "few.shp", "src.shp", "all.idx", "alt.pal"})
            fs::copy_file(inputs / n, work / n, fs::copy_options::overwrite_existing);
        for (int i = 0; i < 160; ++i) {
            const std::string name = "p" + std::to_string(i) + ".bmp";
            if (!fs::exists(work / name)) fs::copy_file(inputs / name, work / name);
        }
    };
    auto nothing = [](const fs::path&) {};
    auto earlier_file = [](const char* name) {
        return [name](const fs::path& work) { write_file(work / name, std::string("an earlier file")); };
    };
    const std::vector<Job> jobs = {
        {"unpack", {"unpack", "big.shp", "-o", "out"}, whole_or_untouched,
         [](const fs::path& work) { fs::create_directory(work / "out"); }},
        {"unpack, a new folder", {"unpack", "big.shp", "-o", "new", "--format", "bmp"}, whole_or_untouched, nothing},
        {"unpack --force", {"unpack", "big.shp", "-o", "out", "--format", "bmp", "--force"}, each_old_or_new,
         // The files of an earlier run, in another palette.
         [](const fs::path& work) {
             const auto earlier = testing_support::run_program(
                 SHAPETOOL_EXE, {"unpack", "big.shp", "-o", "out", "--format", "bmp", "--palette", "alt.pal"}, work);
             ASSERT_EQ(earlier.status, 0) << earlier.err;
         }},
        {"pack", {"pack", "new.shp", "all.idx", "--force"}, each_old_or_new, earlier_file("new.shp")},
        {"sheet", {"sheet", "few.shp", "-o", "sheet.png", "--force"}, each_old_or_new,
         earlier_file("sheet.png")},
        {"palette export", {"palette", "export", "-o", "p.png", "--format", "png", "--force"}, each_old_or_new,
         earlier_file("p.png")},
        {"headers copy", {"headers", "copy", "src.shp", "big.shp", "--yes"}, whole_or_untouched, nothing},
        {"info", {"info", "big.shp", "--json"}, whole_or_untouched, nothing},
    };

    std::mt19937 random(20270103);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    const auto started = std::chrono::steady_clock::now();
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.name);
        const fs::path work = root / "work";
        fs::remove_all(work);
        copy_inputs(work);
        job.prepare(work);
        const Snapshot before = tree(work);
        auto t0 = std::chrono::steady_clock::now();
        const Outcome whole = run_interrupted(job.args, work, 0, std::chrono::microseconds(-1), root / "err.txt");
        const auto length = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
        ASSERT_TRUE(whole.finished);
        ASSERT_TRUE(whole.status == 0 || whole.status == 4) << whole.status;
        const Snapshot after = tree(work);
        ASSERT_NE(std::string(job.name) == "info", before != after) << "the run changes nothing";

        std::map<std::string, int> phases;
        int tries = 0;
        for (int t = 0; t < kTries; ++t, ++tries) {
            // Each try starts from the state before the run.
            restore(work, tree(work), before);
            const auto delay = std::chrono::microseconds(
                std::uniform_int_distribution<long long>(0, length.count() * 11 / 10)(random));
            const int sig = signals[t % 3];
            const Outcome o = run_interrupted(job.args, work, sig, delay, root / "err.txt");
            ++phases[o.finished ? "finished" : o.phase];
            if (o.finished) {
                EXPECT_TRUE(o.status == 0 || o.status == 4) << o.status;
            }
            const Snapshot now = tree(work);
            if (!job.allowed(now, before, after)) {
                ADD_FAILURE() << "try " << t << ", signal " << sig << " after " << delay.count() << " us, in "
                              << o.phase;
                break;
            }
        }
        std::string counts;
        for (const auto& [phase, n] : phases) counts += (counts.empty() ? "" : ", ") + phase + " " + std::to_string(n);
        std::printf("%-15s %d tries (a whole run %lld us): %s\n", job.name, tries,
                    static_cast<long long>(length.count()), counts.c_str());
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    std::printf("all tries in %lld s\n", static_cast<long long>(seconds));
    if (kTimeBound) {
        EXPECT_LT(seconds, 300);
    }
#endif
}

}  // namespace
