#include "shapetools/colour_matcher.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__SSE2__) || defined(_M_X64)
#define SHAPETOOLS_SSE2 1
#include <emmintrin.h>
#else
#define SHAPETOOLS_SSE2 0
#endif

namespace shape {

namespace {

// Least and greatest distance of one channel value v to the values lo to lo + span.
int least_to(int v, int lo, int span) { return v < lo ? lo - v : v > lo + span ? v - lo - span : 0; }
int most_to(int v, int lo, int span) { return std::max(v - lo, lo + span - v); }

}  // namespace

namespace {

template <class T>
T* zeroed(std::size_t n) {
    void* p = std::calloc(n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
}

}  // namespace

namespace {

#if SHAPETOOLS_SSE2
// The least of distance * 256 + index of three candidates at once: the channels of
// two candidates in one register and of the third in another, as 16-bit lanes red,
// green, blue, 0.
int nearest_of_three_sse2(const std::uint64_t* lanes, int R, int G, int B, std::uint32_t ia, std::uint32_t ib,
                          std::uint32_t ic) {
    auto load = [lanes](std::uint32_t i) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&lanes[i])); };
    const __m128i pixel = _mm_set1_epi64x(static_cast<long long>(
        static_cast<std::uint64_t>(R) | static_cast<std::uint64_t>(G) << 16 | static_cast<std::uint64_t>(B) << 32));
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
    const int b = _mm_cvtsi128_si32(_mm_shuffle_epi32(sx, _MM_SHUFFLE(2, 2, 2, 2))) << 8 | static_cast<int>(ib);
    const int c = _mm_cvtsi128_si32(sy) << 8 | static_cast<int>(ic);
    const int ab = a < b ? a : b;
    return ab < c ? ab : c;
}
#endif

}  // namespace

int ColourMatcher::nearest_of_three(int R, int G, int B, std::uint32_t word) const {
    const std::uint32_t ia = (word >> 8) & 0xFF, ib = (word >> 16) & 0xFF, ic = word >> 24;
#if SHAPETOOLS_SSE2
    if (settings_.simd) return nearest_of_three_sse2(lanes_, R, G, B, ia, ib, ic);
#endif
    const int a = key(R, G, B, ia);
    const int b = key(R, G, B, ib);
    const int c = key(R, G, B, ic);
    const int ab = a < b ? a : b;
    return ab < c ? ab : c;
}

int ColourMatcher::match(int R, int G, int B) const {
    // A benchmark's yardstick: the linear scan through the same calls.
    if (settings_.linear_scan) return match_colour(palette_, R, G, B);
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
}


ColourMatcher::ColourMatcher(const Palette& p, const MatcherSettings& settings)
    : palette_(p),
      settings_(settings),
      blocks_(zeroed<std::uint32_t>(kBlockCount)),
      sub_blocks_(zeroed<std::uint32_t>(kSubBlockCount)),
      block_pool_(zeroed<std::uint8_t>(kBlockPoolSize)),
      cells_(zeroed<std::uint32_t>(kCellCount)),
      pool_(zeroed<std::uint8_t>(std::max<std::size_t>(settings_.pool_limit, 1))) {
    settings_.pool_limit = std::min(settings_.pool_limit, kPoolLimit);
    for (int i = 0; i < MAX_COLORS; ++i) {
        red_[i] = p.pal[i].R;
        green_[i] = p.pal[i].G;
        blue_[i] = p.pal[i].B;
        lanes_[i] = std::uint64_t{p.pal[i].R} | std::uint64_t{p.pal[i].G} << 16 |
                    std::uint64_t{p.pal[i].B} << 32;
    }
    // Index 255 is never a candidate; an entry that repeats a lower one's colour can
    // only tie with it and so never wins.
    for (int i = 0; i < 255; ++i) {
        bool repeated = false;
        for (std::uint8_t k : distinct_) repeated = repeated || p.pal[k] == p.pal[i];
        if (!repeated) distinct_.push_back(static_cast<std::uint8_t>(i));
    }
    for (int i = 0; i < 255; ++i)
        for (int k = 0; k < 255; ++k) shared_[i] = shared_[i] || (k != i && p.pal[k] == p.pal[i]);
    // The pool starts with the list of every entry that can be nearest: each block's
    // list is a part of it, and any list can stand in for one the pool had no room
    // for.
    block_pool_[0] = static_cast<std::uint8_t>(distinct_.size());
    std::copy(distinct_.begin(), distinct_.end(), block_pool_.get() + 1);
    block_pool_used_.store(distinct_.size() + 1);
}

std::size_t ColourMatcher::pick(const std::uint8_t* candidates, std::size_t n, int lo_r,
                                int lo_g, int lo_b, int span, std::uint8_t* out) const {
    // The channels side by side first, so that the distances are worked out for
    // many entries at once.
    std::int32_t r[MAX_COLORS], g[MAX_COLORS], b[MAX_COLORS], least[MAX_COLORS];
    for (std::size_t k = 0; k < n; ++k) {
        r[k] = red_[candidates[k]];
        g[k] = green_[candidates[k]];
        b[k] = blue_[candidates[k]];
    }
    int threshold = 3 * 255;
    for (std::size_t k = 0; k < n; ++k) {
        least[k] = least_to(r[k], lo_r, span) + least_to(g[k], lo_g, span) + least_to(b[k], lo_b, span);
        threshold = std::min(threshold, most_to(r[k], lo_r, span) + most_to(g[k], lo_g, span) +
                                            most_to(b[k], lo_b, span));
    }
    std::size_t count = 0;
    for (std::size_t k = 0; k < n; ++k) {
        out[count] = candidates[k];
        count += least[k] <= threshold ? 1 : 0;
    }
    return count;
}

std::size_t ColourMatcher::winners(int lo_r, int lo_g, int lo_b, std::uint8_t* candidates,
                                   std::size_t n) const {
    constexpr int kSide = 1 << kCellBits;
    constexpr int kColours = kSide * kSide * kSide;
    // The cell's colours, and for each the least key over the candidates so far.
    std::int32_t cr[kColours], cg[kColours], cb[kColours], best[kColours];
    for (int j = 0; j < kColours; ++j) {
        cr[j] = lo_r + (j >> (2 * kCellBits));
        cg[j] = lo_g + ((j >> kCellBits) & (kSide - 1));
        cb[j] = lo_b + (j & (kSide - 1));
        best[j] = 0x7FFFFFFF;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const std::int32_t r = red_[candidates[k]], g = green_[candidates[k]], b = blue_[candidates[k]];
        const std::int32_t index = candidates[k];
        for (int j = 0; j < kColours; ++j) {
            const std::int32_t d = std::abs(cr[j] - r) + std::abs(cg[j] - g) + std::abs(cb[j] - b);
            best[j] = std::min(best[j], d << 8 | index);
        }
    }
    bool wins[MAX_COLORS] = {};
    for (int j = 0; j < kColours; ++j) {
        // The key colour is matched before any cell is looked at.
        if (cr[j] == palette_.key.R && cg[j] == palette_.key.G && cb[j] == palette_.key.B) continue;
        wins[best[j] & 0xFF] = true;
    }
    std::size_t count = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (wins[candidates[k]]) candidates[count++] = candidates[k];
    }
    return count;
}

std::uint32_t ColourMatcher::block_list(int R, int G, int B) const {
    constexpr int kSide = 1 << kBlockBits;
    const auto block = static_cast<std::uint32_t>(
        ((R >> kBlockBits) * kBlocksPerChannel + (G >> kBlockBits)) * kBlocksPerChannel +
        (B >> kBlockBits));
    if (const std::uint32_t at = slot(blocks_.get(), block).load(std::memory_order_acquire); at != 0)
        return at - 1;
    std::uint8_t picked[MAX_COLORS];
    const std::size_t n = pick(distinct_.data(), distinct_.size(), R & -kSide, G & -kSide,
                               B & -kSide, kSide - 1, picked);
    return publish_list(blocks_.get(), block, picked, n);
}

std::uint32_t ColourMatcher::sub_block_list(int R, int G, int B) const {
    constexpr int kSide = 1 << kSubBlockBits;
    const auto sub_block = static_cast<std::uint32_t>(
        ((R >> kSubBlockBits) * kSubBlocksPerChannel + (G >> kSubBlockBits)) * kSubBlocksPerChannel +
        (B >> kSubBlockBits));
    if (const std::uint32_t at = slot(sub_blocks_.get(), sub_block).load(std::memory_order_acquire); at != 0)
        return at - 1;
    const std::uint32_t list = block_list(R, G, B);
    std::uint8_t picked[MAX_COLORS];
    const std::size_t n = pick(block_pool_.get() + list + 1, block_pool_[list], R & -kSide,
                               G & -kSide, B & -kSide, kSide - 1, picked);
    return publish_list(sub_blocks_.get(), sub_block, picked, n);
}

std::int64_t ColourMatcher::take(std::atomic<std::size_t>& used, std::size_t capacity, std::size_t n) {
    const std::size_t at = used.fetch_add(n, std::memory_order_relaxed);
    if (at > capacity || n > capacity - at) return -1;
    return static_cast<std::int64_t>(at);
}

std::uint32_t ColourMatcher::publish_list(std::uint32_t* table, std::uint32_t i, const std::uint8_t* picked,
                                          std::size_t n) const {
    // The pool has room for every list (at most 257 bytes each) and for some worked
    // out twice by threads at once. Should it still run out, the list of every entry
    // at its start stands in: it holds every candidate.
    std::int64_t at = take(block_pool_used_, kBlockPoolSize, n + 1);
    if (at < 0) {
        at = 0;
    } else {
        block_pool_[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(n);
        std::copy(picked, picked + n, block_pool_.get() + at + 1);
    }
    std::uint32_t expected = 0;
    const auto mine = static_cast<std::uint32_t>(at + 1);
    if (at > 0 && !slot(table, i).compare_exchange_strong(expected, mine, std::memory_order_acq_rel))
        return expected - 1;  // another thread published first: its list is the same
    return static_cast<std::uint32_t>(at);
}

int ColourMatcher::match_building(int R, int G, int B, std::uint32_t cell) const {
    constexpr int kSide = 1 << kCellBits;
    const int cr = static_cast<int>(cell / (kCellsPerChannel * kCellsPerChannel));
    const int cg = static_cast<int>(cell / kCellsPerChannel % kCellsPerChannel);
    const int cb = static_cast<int>(cell % kCellsPerChannel);
    const std::uint32_t list = sub_block_list(cr * kSide, cg * kSide, cb * kSide);
    std::uint8_t picked[MAX_COLORS];
    std::size_t n = pick(block_pool_.get() + list + 1, block_pool_[list], cr * kSide, cg * kSide,
                         cb * kSide, kSide - 1, picked);
    // A cell has at least one candidate: the entry whose greatest distance is the
    // threshold.
    if (n > kInline) n = winners(cr * kSide, cg * kSide, cb * kSide, picked, n);
    int best = key(R, G, B, picked[0]);
    for (std::size_t k = 1; k < n; ++k) best = std::min(best, key(R, G, B, picked[k]));

    std::uint32_t word = static_cast<std::uint32_t>(n);
    if (n <= kInline) {
        for (std::uint32_t k = 0; k < kInline; ++k)
            word |= std::uint32_t{picked[std::min<std::size_t>(k, n - 1)]} << (8 * (k + 1));
    } else {
        const std::size_t padded = (n + kPoolRun - 1) / kPoolRun * kPoolRun;
        const std::int64_t at = take(pool_used_, settings_.pool_limit, padded);
        // A list that finds no room is not kept: the cell is worked out again the
        // next time it is met.
        if (at < 0) return best & 0xFF;
        std::uint8_t* out = pool_.get() + at;
        std::copy(picked, picked + n, out);
        std::fill(out + n, out + padded, picked[n - 1]);
        word |= static_cast<std::uint32_t>(at) << 8;
    }
    std::uint32_t expected = 0;
    slot(cells_.get(), cell).compare_exchange_strong(expected, word, std::memory_order_acq_rel);
    return best & 0xFF;
}

}  // namespace shape
