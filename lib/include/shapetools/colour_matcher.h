// Nearest-colour matching for many colours against one palette: the same index as
// match_colour's linear scan gives, for every colour, at a fraction of the cost.
//
// The RGB cube is split into cells of 4 x 4 x 4 colours. The first colour met in a
// cell works out the cell's candidates: every palette entry that can be the nearest
// one for some colour of the cell. An entry qualifies when its least distance to
// the cell is no more than the smallest greatest distance of any entry to the cell;
// any other entry is farther from every colour of the cell than that entry, so it
// can never win. An entry equal in colour to a lower one is never a candidate (it
// could only ever tie with it). A colour then takes, among its cell's candidates
// (two or three on average with the built-in palette), the least of
// distance * 256 + index, which puts the lowest index first on equal distances
// exactly as the scan does.
//
// The candidates of a cell are picked from those of its sub-block of 8 x 8 x 8
// colours, and those from the candidates of its block of 16 x 16 x 16 colours,
// worked out the same way from the whole palette. An entry that is no candidate of
// a block is farther from every colour of the block than the block's
// nearest-at-worst entry, which is a candidate, so it is no candidate of any part
// of the block either.
//
// A cell of more than three candidates keeps only those that are the answer for at
// least one of its 64 colours, found by matching each of them; then nearly every
// cell has at most three, which it keeps in its own word, so that a colour costs
// one look-up and three distances (worked out together with SSE2 where there is
// SSE2). Longer lists go to a pool.
//
// Blocks and cells are worked out lazily, so a bitmap of a handful of colours costs
// only a handful of them. Memory stays bounded: about 1.3 MB of tables, block lists
// of at most 256 bytes each, and a pool kept below a fixed size; a cell whose list
// no longer fits in the pool is worked out again each time it is met.
//
// One matcher may be used by many threads at once. What a thread works out it
// publishes with one atomic store, after the bytes it points at are written; a
// thread that finds nothing published yet works it out itself. Two threads that
// work out the same thing at once get the same answer, and the one published
// first stays. Lists are only ever added to their pools, each taking its room with
// one atomic addition, so nothing a thread may be reading is ever moved.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// SSE2 is there on every x86-64 system; elsewhere plain code does the same. Both
// are built where there is SSE2, so that the plain code can be tested there too.
#if defined(__SSE2__) || defined(_M_X64)
#define SHAPETOOLS_SSE2 1
#include <emmintrin.h>
#else
#define SHAPETOOLS_SSE2 0
#endif

#include "shapetools/palette.h"
#include "shapetools/shape_file.h"

namespace shape {

class ColourMatcher {
public:
    // Matches against the colours of p as they are now; later changes to p are not
    // seen. Code that matches the pixels of many bitmaps builds one matcher and
    // keeps it. pool_limit bounds the bytes of the pooled candidate lists (a small
    // one is for tests).
    // With simd false the plain code is used even where there is SSE2 (for tests).
    explicit ColourMatcher(const Palette& p, std::size_t pool_limit = kPoolLimit,
                           bool simd = true);

    // The index match_colour(palette, R, G, B) gives: 255 for exactly the key colour,
    // else the nearest of entries 0 to 254 with the lowest index on ties. Values
    // outside 0 to 255 go through the linear scan. Remembers what it works out (safe
    // from any number of threads at once).
    int match(int R, int G, int B) const;

    const Palette& palette() const { return palette_; }

    // Cells of 4, sub-blocks of 8 and blocks of 16 values per channel.
    static constexpr int kCellBits = 2;
    static constexpr int kBlockBits = 4;
    static constexpr int kSubBlockBits = 3;
    static constexpr int kCellsPerChannel = 256 >> kCellBits;
    static constexpr int kBlocksPerChannel = 256 >> kBlockBits;
    static constexpr int kCellCount = kCellsPerChannel * kCellsPerChannel * kCellsPerChannel;
    static constexpr int kBlockCount = kBlocksPerChannel * kBlocksPerChannel * kBlocksPerChannel;
    static constexpr int kSubBlocksPerChannel = 256 >> kSubBlockBits;
    static constexpr int kSubBlockCount =
        kSubBlocksPerChannel * kSubBlocksPerChannel * kSubBlocksPerChannel;
    // A cell of at most this many candidates keeps them in its own word.
    static constexpr std::uint32_t kInline = 3;
    // Pooled lists are padded to a multiple of this many entries, so that most are
    // scanned in one go.
    static constexpr std::uint32_t kPoolRun = 8;
    // Most bytes the pooled lists of all cells take together (where a list starts
    // must fit in 24 bits).
    static constexpr std::size_t kPoolLimit = std::size_t{8} << 20;
    static_assert(kPoolLimit <= std::size_t{1} << 24);

private:
    // Works out the candidates of cell, publishes its word when it fits, and
    // returns the answer for the colour.
    int match_building(int R, int G, int B, std::uint32_t cell) const;
    // Where the candidate list (its length, then the entries) of the block, or of
    // the sub-block, that holds the colour starts in block_pool_, worked out if need
    // be.
    std::uint32_t block_list(int R, int G, int B) const;
    std::uint32_t sub_block_list(int R, int G, int B) const;
    // Copies the n entries picked to block_pool_ as a list, publishes where it
    // starts as entry i of table, and returns where the list of entry i starts.
    std::uint32_t publish_list(std::uint32_t* table, std::uint32_t i, const std::uint8_t* picked,
                               std::size_t n) const;
    // Writes to out, in the order given, those of the n entries listed in
    // candidates that can be nearest for some colour in the box of side span + 1
    // from (lo_r, lo_g, lo_b); returns how many.
    std::size_t pick(const std::uint8_t* candidates, std::size_t n, int lo_r, int lo_g, int lo_b,
                     int span, std::uint8_t* out) const;
    // Keeps, in their order, only those of the n candidates of the cell from
    // (lo_r, lo_g, lo_b) that are the answer for at least one of its colours (the
    // key colour aside); returns how many.
    std::size_t winners(int lo_r, int lo_g, int lo_b, std::uint8_t* candidates, std::size_t n) const;

    // Distance * 256 + index for one entry.
    int key(int R, int G, int B, std::uint32_t index) const {
        const int dr = R - red_[index];
        const int dg = G - green_[index];
        const int db = B - blue_[index];
        return ((dr < 0 ? -dr : dr) + (dg < 0 ? -dg : dg) + (db < 0 ? -db : db)) << 8 |
               static_cast<int>(index);
    }

    // The least key of the three candidates held in a cell's word.
    int nearest_of_three(int R, int G, int B, std::uint32_t word) const {
        const std::uint32_t ia = (word >> 8) & 0xFF, ib = (word >> 16) & 0xFF, ic = word >> 24;
#if SHAPETOOLS_SSE2
        if (simd_) return nearest_of_three_sse2(R, G, B, ia, ib, ic);
#endif
        const int a = key(R, G, B, ia);
        const int b = key(R, G, B, ib);
        const int c = key(R, G, B, ic);
        const int ab = a < b ? a : b;
        return ab < c ? ab : c;
    }

#if SHAPETOOLS_SSE2
    int nearest_of_three_sse2(int R, int G, int B, std::uint32_t ia, std::uint32_t ib,
                              std::uint32_t ic) const {
        // The three distances at once: the channels of two candidates in one
        // register and of the third in another, as 16-bit lanes red, green, blue, 0.
        auto load = [this](std::uint32_t i) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&lanes_[i]));
        };
        const __m128i pixel = _mm_set1_epi64x(static_cast<long long>(
            static_cast<std::uint64_t>(R) | static_cast<std::uint64_t>(G) << 16 |
            static_cast<std::uint64_t>(B) << 32));
        const __m128i x = _mm_sub_epi16(_mm_unpacklo_epi64(load(ia), load(ib)), pixel);
        const __m128i y = _mm_sub_epi16(load(ic), pixel);
        const __m128i zero = _mm_setzero_si128();
        const __m128i ones = _mm_set1_epi16(1);
        // |d| in each lane, then red + green and blue + 0 in 32-bit lanes, then their sum.
        __m128i sx = _mm_madd_epi16(_mm_max_epi16(x, _mm_sub_epi16(zero, x)), ones);
        __m128i sy = _mm_madd_epi16(_mm_max_epi16(y, _mm_sub_epi16(zero, y)), ones);
        sx = _mm_add_epi32(sx, _mm_shuffle_epi32(sx, _MM_SHUFFLE(2, 3, 0, 1)));
        sy = _mm_add_epi32(sy, _mm_shuffle_epi32(sy, _MM_SHUFFLE(2, 3, 0, 1)));
        const int a = _mm_cvtsi128_si32(sx) << 8 | static_cast<int>(ia);
        const int b = _mm_cvtsi128_si32(_mm_shuffle_epi32(sx, _MM_SHUFFLE(2, 2, 2, 2))) << 8 |
                      static_cast<int>(ib);
        const int c = _mm_cvtsi128_si32(sy) << 8 | static_cast<int>(ic);
        const int ab = a < b ? a : b;
        return ab < c ? ab : c;
    }
#endif

    // Memory that starts as zeros and is never moved; calloc gives it untouched, so
    // that only the parts used cost anything.
    struct FreeMemory {
        void operator()(void* p) const { std::free(p); }
    };
    template <class T>
    using Table = std::unique_ptr<T[], FreeMemory>;
    static std::atomic_ref<std::uint32_t> slot(std::uint32_t* table, std::uint32_t i) {
        return std::atomic_ref<std::uint32_t>(table[i]);
    }
    // Room for n bytes in a pool of capacity bytes of which used are taken; the
    // offset of the room, or -1 when there is none.
    static std::int64_t take(std::atomic<std::size_t>& used, std::size_t capacity, std::size_t n);

    Palette palette_;
    std::size_t pool_limit_;
    // Read only where SSE2 is built in (not, say, in WebAssembly).
    [[maybe_unused]] bool simd_;
    // Each entry's channels.
    std::int32_t red_[MAX_COLORS] = {};
    std::int32_t green_[MAX_COLORS] = {};
    std::int32_t blue_[MAX_COLORS] = {};
    // The same as 16-bit lanes red, green, blue and 0, from the lowest.
    std::uint64_t lanes_[MAX_COLORS] = {};
    // Entries 0 to 254 whose colour no lower entry has, in index order.
    std::vector<std::uint8_t> distinct_;
    // Per block and per sub-block: 0 until worked out, then 1 more than where its
    // list starts in block_pool_. The pool holds the list of every entry that can
    // be nearest, then every list of every block and sub-block (at most 257 bytes
    // each), with as much again to spare.
    static constexpr std::size_t kBlockPoolSize = std::size_t{2 * (1 + kBlockCount + kSubBlockCount)} * 257;
    Table<std::uint32_t> blocks_;
    Table<std::uint32_t> sub_blocks_;
    Table<std::uint8_t> block_pool_;
    mutable std::atomic<std::size_t> block_pool_used_{0};
    // Per cell a word: 0 until worked out; then the number of candidates n in its low
    // byte and, when n <= kInline, the candidates in the three bytes above (the last
    // repeated to fill them), else where they start in pool_ in its upper 24 bits
    // (there the last is repeated up to a multiple of kPoolRun).
    Table<std::uint32_t> cells_;
    Table<std::uint8_t> pool_;
    mutable std::atomic<std::size_t> pool_used_{0};
};

// The same as m.match(R, G, B).
inline int match_colour(const ColourMatcher& m, int R, int G, int B) { return m.match(R, G, B); }

inline int ColourMatcher::match(int R, int G, int B) const {
#if defined(SHAPETOOLS_PLAIN_MATCH)
    // Benchmark builds time the linear scan through the same calls.
    return match_colour(palette_, R, G, B);
#else
    if (((R | G | B) & ~0xFF) != 0) return match_colour(palette_, R, G, B);
    if (R == palette_.key.R && G == palette_.key.G && B == palette_.key.B) return kTransparent;
    const auto cell = static_cast<std::uint32_t>(
        ((R >> kCellBits) * kCellsPerChannel + (G >> kCellBits)) * kCellsPerChannel +
        (B >> kCellBits));
    const std::uint32_t word = slot(cells_.get(), cell).load(std::memory_order_acquire);
    if (word == 0) return match_building(R, G, B, cell);
    const std::uint32_t n = word & 0xFF;
    int best;
    if (n <= kInline) {
        best = nearest_of_three(R, G, B, word);
    } else {
        const std::uint8_t* list = pool_.get() + (word >> 8);
        best = key(R, G, B, list[0]);
        for (std::uint32_t k = 0; k < n; k += kPoolRun) {
            for (std::uint32_t j = k; j < k + kPoolRun; ++j) {
                const int d = key(R, G, B, list[j]);
                best = d < best ? d : best;
            }
        }
    }
    return best & 0xFF;
#endif
}

}  // namespace shape
