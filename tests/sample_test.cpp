// The bundled sample: its bitmaps and index are what the generator draws, and its
// shape file is what ICONPACK makes of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::TempDir;

const fs::path kExamples = EXAMPLES_DIR;

TEST(Sample, IsWhatTheGeneratorAndIconpackMakeNow) {
    TempDir dir;
    RunResult r = testing_support::run_program(MAKE_SAMPLE_EXE, {}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    int bitmaps = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(kExamples / "sample" / name)) << "not committed";
        EXPECT_EQ(read_file(e.path()), read_file(kExamples / "sample" / name));
        if (e.path().extension() == ".bmp") ++bitmaps;
    }
    EXPECT_GE(bitmaps, 5);
    r = testing_support::run_program(ICONPACK_EXE, {"sample.shp", "sample.idx"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(dir / "sample.shp"), read_file(kExamples / "sample.shp"));
}

}  // namespace
