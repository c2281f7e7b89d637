// Packing and unpacking on any number of threads give the same bytes: the bitmap
// loader hands over the same pictures and failures in the same order at 1, 2 and 8
// threads, and the programs write the same files and print the same text whatever
// the threads.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sched.h>
#endif

#include <filesystem>
#include <chrono>
#include <map>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "drivers/bitmap_loader.h"
#include "shapetools/colour_matcher.h"
#include "shapetools/ordered_work.h"
#include "shapetools/palette.h"
#include "support/bmp_fixture.h"
#include "support/shape_fixture.h"
#include "support/test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;

// A project of bitmaps of many kinds, noise among them (every pixel a new colour,
// so that threads work out the same matcher cells at once), with refused and
// missing ones between; returns the names in packing order.
std::vector<std::string> make_project(const TempDir& dir) {
    std::vector<std::string> names;
    std::uint32_t seed = 1;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 24; ++i) {
        const std::string name = "p" + std::to_string(i) + ".bmp";
        const int w = 20 + static_cast<int>(next() % 120), h = 10 + static_cast<int>(next() % 60);
        testing_support::Picture p{w, h, {}};
        for (int k = 0; k < w * h; ++k) {
            const std::uint32_t v = next();
            p.px.push_back(v % 5 == 0 ? shape::kKeyColour
                                      : shape::Rgb{static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                                                   static_cast<std::uint8_t>(v >> 24)});
        }
        write_file(dir / name, testing_support::make_bmp(p));
        names.push_back(name);
        if (i % 5 == 2) names.push_back("missing" + std::to_string(i) + ".bmp");
        if (i % 7 == 3) {
            Bytes refused = testing_support::make_bmp(p);
            shape::put_i32(refused.data() + 18, 900);  // wider than the canvas
            write_file(dir / ("wide" + std::to_string(i) + ".bmp"), refused);
            names.push_back("wide" + std::to_string(i) + ".bmp");
        }
    }
    names.push_back("p3.bmp");  // a picture met before
    return names;
}

TEST(Threads, TheLoaderGivesTheSameBitmapsInTheSameOrder) {
    TempDir dir;
    const std::vector<std::string> relative = make_project(dir);
    std::vector<std::string> names;
    for (const std::string& n : relative) names.push_back((dir / n).string());
    const shape::ColourMatcher one_matcher(shape::default_palette());
    std::vector<cli::LoadedBitmap> reference;
    {
        cli::BitmapLoader loader(names, one_matcher, 1);
        for (std::size_t i = 0; i < names.size(); ++i) reference.push_back(loader.next());
    }
    int failures = 0;
    for (const cli::LoadedBitmap& b : reference) failures += b.ok() ? 0 : 1;
    EXPECT_GT(failures, 4);
    for (int threads : {2, 8}) {
        SCOPED_TRACE(threads);
        // A matcher of its own, so that the threads work out its cells together.
        const shape::ColourMatcher matcher(shape::default_palette());
        cli::BitmapLoader loader(names, matcher, threads);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const cli::LoadedBitmap b = loader.next();
            EXPECT_EQ(b.open_error, reference[i].open_error) << names[i];
            EXPECT_EQ(b.error.detail, reference[i].error.detail) << names[i];
            EXPECT_EQ(b.image.width, reference[i].image.width) << names[i];
            EXPECT_EQ(b.image.height, reference[i].image.height) << names[i];
            EXPECT_TRUE(b.image.px == reference[i].image.px) << names[i];
        }
    }
    // A loader left before it gave everything stops its threads.
    const shape::ColourMatcher matcher(shape::default_palette());
    cli::BitmapLoader early(names, matcher, 8);
    EXPECT_EQ(early.next().image.px, reference[0].image.px);
}

#ifndef _WIN32
// The processors this process may run on, as taskset's CPU numbers.
std::vector<int> allowed_cpus() {
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

// The first count of cpus (all of them when there are fewer), as taskset's list.
std::string first_cpus(const std::vector<int>& cpus, std::size_t count) {
    std::string list;
    for (std::size_t k = 0; k < std::min(count, cpus.size()); ++k) list += (k ? "," : "") + std::to_string(cpus[k]);
    return list;
}

TEST(Threads, IconpackWritesTheSameOnAnyNumberOfProcessors) {
    const std::vector<std::string> taskset = testing_support::programs_on_path("taskset");
    if (taskset.empty()) GTEST_SKIP() << "taskset (util-linux) is not installed";
    const std::vector<int> cpus = allowed_cpus();
    ASSERT_FALSE(cpus.empty());
    TempDir dir;
    std::string index;
    for (const std::string& n : make_project(dir)) index += n + "\n";
    write_file(dir / "list.idx", index);
    RunResult reference;
    testing_support::Bytes reference_shp, reference_working;
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{8}}) {
        const std::string list = first_cpus(cpus, count);
        SCOPED_TRACE(list);
        const RunResult r = testing_support::run_program(taskset[0], {"-c", list, ICONPACK_EXE, "out.shp", "list.idx"},
                                                         dir.path());
        EXPECT_EQ(r.signal, 0);
        const Bytes shp = testing_support::read_file(dir / "out.shp");
        const Bytes working = testing_support::read_file(dir / "~temp.shp");
        if (count == 1) {
            reference = r;
            reference_shp = shp;
            reference_working = working;
            EXPECT_EQ(r.status, 4);  // entries that could not be packed from their own bitmap
            continue;
        }
        EXPECT_EQ(r.status, reference.status);
        EXPECT_EQ(r.out, reference.out);
        EXPECT_EQ(r.err, reference.err);  // the console's names
        EXPECT_TRUE(shp == reference_shp);
        EXPECT_TRUE(working == reference_working);
    }
}

// Large icons (each enough work to go to a thread of its own), small ones, skipped
// ones and one whose line code ends early, in one shape file.
Bytes mixed_shape() {
    std::vector<testing_support::FixtureIcon> icons;
    for (int i = 0; i < 30; ++i) {
        const bool large = i % 4 == 0;
        const int w = large ? 700 : 30 + i, h = large ? 500 : 12;
        testing_support::FixtureIcon icon{testing_support::icon_header(w, h, 0, 0, w - 1, h - 1), {}};
        for (int y = 0; y < (i == 13 ? h / 2 : h); ++y) {
            // Runs of two pixels in a colour of the row's own, then a literal and a skip.
            for (int x = 0; x + 8 <= w; x += 8)
                icon.code.insert(icon.code.end(), {4, static_cast<std::uint8_t>(y + i), 5,
                                                   static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(i),
                                                   shape::kSkip, 2});
            icon.code.push_back(shape::kEndOfLine);
        }
        icons.push_back(icon);
    }
    Bytes shp = testing_support::make_shape(icons);
    for (int skipped : {5, 6, 22}) shape::put_i32(shp.data() + shape::table_entry_pos(skipped), 1 << 30);
    return shp;
}

TEST(Threads, IcondumpWritesTheSameOnAnyNumberOfProcessors) {
    const std::vector<std::string> taskset = testing_support::programs_on_path("taskset");
    if (taskset.empty()) GTEST_SKIP() << "taskset (util-linux) is not installed";
    const std::vector<int> cpus = allowed_cpus();
    ASSERT_FALSE(cpus.empty());
    TempDir dir;
    write_file(dir / "mixed.shp", mixed_shape());
    RunResult reference;
    std::map<std::string, std::string> reference_files;
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{8}}) {
        const std::string list = first_cpus(cpus, count);
        SCOPED_TRACE(list);
        const std::filesystem::path out = dir / ("out" + std::to_string(count));
        std::filesystem::create_directory(out);
        const RunResult r =
            testing_support::run_program(taskset[0], {"-c", list, ICONDUMP_EXE, "../mixed.shp", "ico"}, out);
        EXPECT_EQ(r.signal, 0);
        const std::map<std::string, std::string> files = testing_support::snapshot(out);
        if (count == 1) {
            reference = r;
            reference_files = files;
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(files.size(), 28u);  // 27 bitmaps and the index
            EXPECT_NE(r.out.find("#23 is a bad image. Skipped\nExtracting #24"), std::string::npos) << r.out;
            continue;
        }
        EXPECT_EQ(r.status, reference.status);
        EXPECT_EQ(r.out, reference.out);
        EXPECT_TRUE(files == reference_files);
    }
}

// Names that lead to one file (a symbolic link to a later icon's name, two hard
// links) get the bitmaps in icon order, as on one thread: the later icon's bytes.
TEST(Threads, IcondumpWritesLinkedNamesInIconOrder) {
    TempDir dir;
    write_file(dir / "mixed.shp", mixed_shape());
    std::filesystem::create_directory(dir / "plain");
    const RunResult plain = testing_support::run_program(ICONDUMP_EXE, {"../mixed.shp", "ico"}, dir / "plain");
    ASSERT_EQ(plain.status, 0);
    std::filesystem::create_directory(dir / "linked");
    const std::filesystem::path linked = dir / "linked";
    std::filesystem::create_symlink("ico0009.bmp", linked / "ico0001.bmp");
    write_file(linked / "ico0010.bmp", std::string("x"));
    std::filesystem::create_hard_link(linked / "ico0010.bmp", linked / "ico0002.bmp");
    const RunResult r = testing_support::run_program(ICONDUMP_EXE, {"../mixed.shp", "ico"}, linked);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, plain.out);
    const Bytes ninth = testing_support::read_file(dir / "plain" / "ico0009.bmp");
    const Bytes tenth = testing_support::read_file(dir / "plain" / "ico0010.bmp");
    EXPECT_TRUE(std::filesystem::is_symlink(linked / "ico0001.bmp"));
    EXPECT_TRUE(testing_support::read_file(linked / "ico0009.bmp") == ninth);
    EXPECT_TRUE(testing_support::read_file(linked / "ico0010.bmp") == tenth);
    EXPECT_TRUE(testing_support::read_file(linked / "ico0002.bmp") == tenth);
    EXPECT_TRUE(testing_support::read_file(linked / "ico0003.bmp") ==
                testing_support::read_file(dir / "plain" / "ico0003.bmp"));
}
#endif

TEST(Threads, ShapetoolPackWritesTheSameOnAnyNumberOfThreads) {
    TempDir dir;
    std::vector<std::string> args = {"pack", "out.shp", "--force", "--keep-going"};
    for (const std::string& n : make_project(dir)) args.push_back(n);
    Bytes reference;
    std::string reference_err;
    for (const std::string threads : {"1", "2", "8"}) {
        SCOPED_TRACE(threads);
        std::vector<std::string> with = args;
        with.insert(with.end(), {"--threads", threads});
        const RunResult r = testing_support::run_program(SHAPETOOL_EXE, with, dir.path());
        EXPECT_EQ(r.status, 4) << r.err;
        const Bytes shp = testing_support::read_file(dir / "out.shp");
        if (threads == "1") {
            reference = shp;
            reference_err = r.err;
            continue;
        }
        EXPECT_TRUE(shp == reference);
        EXPECT_EQ(r.err, reference_err);
    }
}

}  // namespace

// A job that throws on another thread hands its exception to the thread that asks
// for its result, in order, with the results before it given as they are: no job's
// failure ends the program behind its back.
TEST(Threads, AJobThatThrowsThrowsWhereItsResultIsAskedFor) {
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        const std::size_t throwing = 37;
        // The calling thread takes job 0 itself and is held there while the workers
        // take on every other job, the one that throws among them.
        shape::OrderedWork<int> work(
            100,
            [&](std::size_t i, int) -> int {
                if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (i == throwing) throw std::runtime_error("job " + std::to_string(i));
                return static_cast<int>(i) * 2;
            },
            threads, 100);
        for (std::size_t i = 0; i < throwing; ++i) ASSERT_EQ(work.next(), static_cast<int>(i) * 2);
        try {
            work.next();
            ADD_FAILURE() << "job 37 did not throw";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "job 37");
        }
        // The work can be left at once; the workers stop.
    }
}
