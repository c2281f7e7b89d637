// The fast colour matcher against the plain linear scan of match_colour: the same
// index for every colour probed, with the built-in palette, loaded palettes,
// palettes full of repeated entries and palettes where equal distances are common.
// Every check runs twice: on the SSE2 code where the build has it, and on the plain
// code that systems without it use (forced with simd false, so that it is tested on
// this machine too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "shapetools/colour_matcher.h"
#include "shapetools/palette.h"

namespace {

using shape::ColourMatcher;
using shape::Palette;
using shape::Rgb;

struct Colour {
    int r, g, b;
};

// A PSP text palette file holding text, loaded over the built-in palette.
Palette loaded(const std::string& text) {
    Palette p = shape::default_palette();
    EXPECT_EQ(shape::load_palette(p, shape::as_bytes(text)).detail, "");
    return p;
}

std::string psp(const std::vector<Colour>& colours, int declared) {
    std::string text = "JASC-PAL\r\n0100\r\n" + std::to_string(declared) + "\r\n";
    for (const Colour& c : colours)
        text += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\r\n";
    return text;
}

// The probes every palette is checked with: each entry, each entry one off in
// every channel (values past 0 and 255 included), the key colour and the 26
// colours around it, the corners of the cube, and count random colours.
std::vector<Colour> probes(const Palette& p, int count, std::uint32_t seed) {
    std::vector<Colour> out;
    for (const Rgb& e : p.pal) {
        const Colour c{e.R, e.G, e.B};
        out.push_back(c);
        for (int d : {-1, 1}) {
            out.push_back({c.r + d, c.g, c.b});
            out.push_back({c.r, c.g + d, c.b});
            out.push_back({c.r, c.g, c.b + d});
        }
    }
    for (int dr = -1; dr <= 1; ++dr)
        for (int dg = -1; dg <= 1; ++dg)
            for (int db = -1; db <= 1; ++db) out.push_back({p.key.R + dr, p.key.G + dg, p.key.B + db});
    for (int corner = 0; corner < 8; ++corner)
        out.push_back({corner & 1 ? 255 : 0, corner & 2 ? 255 : 0, corner & 4 ? 255 : 0});
    std::mt19937 rnd(seed);
    for (int i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint32_t>(rnd());
        out.push_back({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                       static_cast<int>((v >> 16) & 0xFF)});
    }
    return out;
}

// Checks the matcher on every probe against the scan's answers, stopping at the
// first few differences.
void expect_answers(const ColourMatcher& m, const std::vector<Colour>& colours,
                    const std::vector<int>& expected, std::size_t count) {
    int failures = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Colour& c = colours[i];
        const int got = m.match(c.r, c.g, c.b);
        if (got != expected[i]) {
            ADD_FAILURE() << "colour " << c.r << "," << c.g << "," << c.b << ": matcher " << got
                          << ", scan " << expected[i];
            if (++failures == 5) return;
        }
    }
}

// The matchers a test checks: with the SSE2 code (where there is none, the plain
// code again) or with the plain code.
class ColourMatcherTest : public testing::TestWithParam<bool> {
protected:
    bool simd() const { return GetParam(); }

    void check_palette(const Palette& p, int random_count, std::uint32_t seed) const {
        const std::vector<Colour> colours = probes(p, random_count, seed);
        std::vector<int> expected;
        for (const Colour& c : colours) expected.push_back(shape::match_colour(p, c.r, c.g, c.b));
        // A fresh matcher, then the same one again once its cells are worked out.
        const ColourMatcher m(p, {.pool_limit = ColourMatcher::kPoolLimit, .simd = simd()});
        expect_answers(m, colours, expected, colours.size());
        expect_answers(m, colours, expected, colours.size());
        // A pool of candidate lists so small that cells are forgotten again and again.
        const ColourMatcher forgetful(p, {.pool_limit = 256, .simd = simd()});
        expect_answers(forgetful, colours, expected, std::min<std::size_t>(colours.size(), 20000));
    }
};

INSTANTIATE_TEST_SUITE_P(Code, ColourMatcherTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Simd" : "Plain");
                         });

constexpr int kMillion = 1000000;

TEST_P(ColourMatcherTest, DefaultPalette) { check_palette(shape::default_palette(), kMillion, 1); }

TEST_P(ColourMatcherTest, LoadedPaletteWithRepeatedEntries) {
    // A grey ramp with every grey twice, then entries that repeat built-in ones
    // standing at higher indices: the first of equal entries must win.
    std::vector<Colour> colours;
    for (int i = 0; i < 40; ++i) {
        const int v = i * 255 / 39;
        colours.push_back({v, v, v});
        colours.push_back({v, v, v});
    }
    const Palette d = shape::default_palette();
    for (int i = 100; i < 140; ++i) colours.push_back({d.pal[i].R, d.pal[i].G, d.pal[i].B});
    const Palette p = loaded(psp(colours, static_cast<int>(colours.size())));
    ASSERT_EQ(p.pal[0], p.pal[1]);
    check_palette(p, kMillion, 2);
}

TEST_P(ColourMatcherTest, PaletteFileEndingEarlyRepeatsItsLastLine) {
    // 256 colours declared, three given: entries 2 to 255 all take the last one.
    const Palette p = loaded(psp({{10, 200, 30}, {250, 5, 5}, {0, 0, 255}}, 256));
    ASSERT_EQ(p.pal[254], (Rgb{0, 0, 255}));
    const ColourMatcher m(p, {.pool_limit = ColourMatcher::kPoolLimit, .simd = simd()});
    EXPECT_EQ(m.match(0, 0, 250), 2);
    check_palette(p, kMillion, 3);
}

TEST_P(ColourMatcherTest, CrowdedPaletteWithManyEqualDistances) {
    // Entries packed into a small box, many of them repeated: far from the box
    // whole groups of entries lie at the same distance, so cells have many
    // candidates and ties decide most matches.
    std::mt19937 rnd(4);
    Palette p = shape::default_palette();
    for (int i = 0; i < 255; ++i) {
        if (i % 7 == 6) {
            p.pal[i] = p.pal[i / 2];
            continue;
        }
        const auto v = static_cast<std::uint32_t>(rnd());
        p.pal[i] = Rgb{static_cast<std::uint8_t>(120 + v % 6), static_cast<std::uint8_t>(120 + (v >> 8) % 6),
                       static_cast<std::uint8_t>(120 + (v >> 16) % 6)};
    }
    check_palette(p, 100000, 5);
}

TEST_P(ColourMatcherTest, AllEntriesEqualAndAKeyColourInsideThePalette) {
    Palette p = shape::default_palette();
    for (Rgb& c : p.pal) c = Rgb{7, 7, 7};
    p.key = Rgb{7, 7, 7};  // the key wins over the entry of the same colour
    const ColourMatcher m(p, {.pool_limit = ColourMatcher::kPoolLimit, .simd = simd()});
    EXPECT_EQ(m.match(7, 7, 7), 255);
    EXPECT_EQ(m.match(7, 7, 8), 0);
    check_palette(p, 100000, 6);
}

TEST_P(ColourMatcherTest, RandomPalettes) {
    std::mt19937 rnd(7);
    for (int round = 0; round < 4; ++round) {
        Palette p = shape::default_palette();
        for (Rgb& c : p.pal) {
            const auto v = static_cast<std::uint32_t>(rnd());
            c = Rgb{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                    static_cast<std::uint8_t>(v >> 16)};
        }
        // Half the rounds with only a few colours, which leaves large empty regions.
        if (round % 2 == 1)
            for (int i = 8; i < 255; ++i) p.pal[i] = p.pal[i % 8];
        check_palette(p, 100000, 8 + round);
    }
}

// One matcher shared by threads that all meet the same cells at once, with a pool
// so small that most lists find no room: every answer is the scan's.
TEST_P(ColourMatcherTest, SharedByThreadsAtOnce) {
    const Palette p = shape::default_palette();
    const std::vector<Colour> colours = probes(p, 60000, 7);
    std::vector<int> expected;
    for (const Colour& c : colours) expected.push_back(shape::match_colour(p, c.r, c.g, c.b));
    for (const std::size_t pool : {ColourMatcher::kPoolLimit, std::size_t{512}}) {
        const ColourMatcher m(p, {.pool_limit = pool, .simd = simd()});
        std::vector<int> wrong(8, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                // Each thread from its own starting point, so that they meet.
                for (std::size_t k = 0; k < colours.size(); ++k) {
                    const std::size_t i = (k + static_cast<std::size_t>(t) * 7919) % colours.size();
                    const Colour& c = colours[i];
                    if (m.match(c.r, c.g, c.b) != expected[i]) ++wrong[static_cast<std::size_t>(t)];
                }
            });
        for (std::thread& t : threads) t.join();
        for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << "thread " << t;
    }
}

}  // namespace
