/*
 * Narrows the palette to the entries that can be nearest, by sum of absolute channel differences,
 * to some colour in a small cube of colour space, and caches the answer. The work goes from coarse
 * to fine: a block is filtered from the distinct entries, a sub-block from its block's list and a
 * cell from its sub-block's list, so the cubes must nest. Lists are built on first request, so the
 * const methods here write to shared caches. Block and sub-block lists share block_pool_, while a
 * cell becomes one 32-bit word that holds its candidates or points into pool_.
 */
#include "shape/colour_matcher.h"

#include <algorithm>
#include <cstdlib>

namespace shape {

namespace {

// Least and greatest distance of one channel value v to the values lo to lo + span.
int least_to(int v, int lo, int span) { return v < lo ? lo - v : v > lo + span ? v - lo - span : 0; }
// The farthest value is always one of the two ends. For v = 10, lo = 16 and span = 15 the least
// distance is 6 and the greatest 21; for v = 20 they are 0 and 11.
int most_to(int v, int lo, int span) { return std::max(v - lo, lo + span - v); }

}  // namespace

ColourMatcher::ColourMatcher(const Palette& p, std::size_t pool_limit, bool simd)
    : palette_(p),
      pool_limit_(pool_limit),
      simd_(simd),
      blocks_(kBlockCount, kNoList),
      sub_blocks_(kSubBlockCount, kNoList),
      cells_(kCellCount, 0) {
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
        // Indices go in ascending, and later filtering keeps that order. There are at most 255 of
        // them, so a list's length fits in one byte.
        if (!repeated) distinct_.push_back(static_cast<std::uint8_t>(i));
    }
}

// Keeps the candidates that may win somewhere in the cube from (lo_r, lo_g, lo_b) to span above it
// on each channel. An entry whose least distance exceeds another's greatest distance loses
// everywhere in the cube. The test is conservative: an entry that stays need not win any colour.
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
        // Written without a branch: a rejected index is overwritten by the next one. count never
        // passes k, so out needs room for n entries.
        out[count] = candidates[k];
        // Equality has to pass, because an entry that only ties can still win by its lower index.
        count += least[k] <= threshold ? 1 : 0;
    }
    return count;
}

// The exact test, made by trying every colour of the cell. It compacts candidates in place, in
// their old order, and returns how many are left.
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
            // Distance and index share one key, so the minimum also settles ties: distance 3 gives
            // 775 for index 7 and 777 for index 9, and the lower index wins.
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
    if (blocks_[block] != kNoList) return blocks_[block];
    std::uint8_t picked[MAX_COLORS];
    // Masking with -kSide rounds a channel down to the cube's lowest corner; with a side of 16, 37
    // would become 32.
    const std::size_t n = pick(distinct_.data(), distinct_.size(), R & -kSide, G & -kSide,
                               B & -kSide, kSide - 1, picked);
    // At most 256 bytes for each block and sub-block.
    const auto at = static_cast<std::uint32_t>(block_pool_.size());
    // A list is stored as its length followed by its indices; readers start at the offset plus
    // one.
    block_pool_.push_back(static_cast<std::uint8_t>(n));
    block_pool_.insert(block_pool_.end(), picked, picked + n);
    blocks_[block] = at;
    return at;
}

std::uint32_t ColourMatcher::sub_block_list(int R, int G, int B) const {
    constexpr int kSide = 1 << kSubBlockBits;
    const auto sub_block = static_cast<std::uint32_t>(
        ((R >> kSubBlockBits) * kSubBlocksPerChannel + (G >> kSubBlockBits)) * kSubBlocksPerChannel +
        (B >> kSubBlockBits));
    if (sub_blocks_[sub_block] != kNoList) return sub_blocks_[sub_block];
    // This may grow block_pool_ and move its bytes, so the pointer into the pool is taken only
    // afterwards. The result goes to a local array for the same reason, as the appends below can
    // move the pool again.
    const std::uint32_t list = block_list(R, G, B);
    std::uint8_t picked[MAX_COLORS];
    const std::size_t n = pick(block_pool_.data() + list + 1, block_pool_[list], R & -kSide,
                               G & -kSide, B & -kSide, kSide - 1, picked);
    const auto at = static_cast<std::uint32_t>(block_pool_.size());
    block_pool_.push_back(static_cast<std::uint8_t>(n));
    block_pool_.insert(block_pool_.end(), picked, picked + n);
    sub_blocks_[sub_block] = at;
    return at;
}

std::uint32_t ColourMatcher::build_cell(std::uint32_t cell) const {
    constexpr int kSide = 1 << kCellBits;
    // Undoes the cell numbering, in which red is the most significant digit and blue the least, in
    // base kCellsPerChannel.
    const int cr = static_cast<int>(cell / (kCellsPerChannel * kCellsPerChannel));
    const int cg = static_cast<int>(cell / kCellsPerChannel % kCellsPerChannel);
    const int cb = static_cast<int>(cell % kCellsPerChannel);
    const std::uint32_t list = sub_block_list(cr * kSide, cg * kSide, cb * kSide);
    std::uint8_t picked[MAX_COLORS];
    std::size_t n = pick(block_pool_.data() + list + 1, block_pool_[list], cr * kSide, cg * kSide,
                         cb * kSide, kSide - 1, picked);
    // A cell has at least one candidate: the entry whose greatest distance is the
    // threshold.
    if (n > kInline) n = winners(cr * kSide, cg * kSide, cb * kSide, picked, n);
    // The low byte holds the count. As that is at least 1, a finished word is never 0, the value
    // that marks a cell not yet built.
    std::uint32_t word = static_cast<std::uint32_t>(n);
    if (n <= kInline) {
        // Unused bytes repeat the last candidate, which cannot change the match: candidates 5 and
        // 9 are stored as 5, 9 and then 9 again in any byte left.
        for (std::uint32_t k = 0; k < kInline; ++k)
            word |= std::uint32_t{picked[std::min<std::size_t>(k, n - 1)]} << (8 * (k + 1));
    } else {
        // Rounded up to whole runs, so offsets into pool_ stay multiples of kPoolRun; the tail is
        // again filled with the last candidate.
        const std::size_t padded = (n + kPoolRun - 1) / kPoolRun * kPoolRun;
        if (pool_.size() + padded > pool_limit_) {
            // Forget every cell worked out so far rather than grow.
            pool_.clear();
            // Must go with clearing pool_, or old words would point at bytes that now belong to
            // other cells. The block and sub-block lists stay, so rebuilding a cell starts from
            // them.
            std::fill(cells_.begin(), cells_.end(), 0);
        }
        // The offset has the 24 bits above the count, and must be taken before the insertions
        // below.
        word |= static_cast<std::uint32_t>(pool_.size()) << 8;
        pool_.insert(pool_.end(), picked, picked + n);
        pool_.insert(pool_.end(), padded - n, picked[n - 1]);
    }
    cells_[cell] = word;
    return word;
}

}  // namespace shape
