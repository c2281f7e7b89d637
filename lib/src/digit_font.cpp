#include "digit_font.h"

namespace unpack {

namespace {

// Five rows of three pixels a digit, the leftmost pixel in the highest bit.
constexpr std::uint8_t kDigits[10][kDigitHeight] = {
    {7, 5, 5, 5, 7},  // 0
    {2, 6, 2, 2, 7},  // 1
    {7, 1, 7, 4, 7},  // 2
    {7, 1, 7, 1, 7},  // 3
    {5, 5, 7, 1, 1},  // 4
    {7, 4, 7, 1, 7},  // 5
    {7, 4, 7, 5, 7},  // 6
    {7, 1, 2, 2, 2},  // 7
    {7, 5, 7, 5, 7},  // 8
    {7, 5, 7, 1, 7},  // 9
};

}  // namespace

bool digit_pixel(int d, int x, int y) {
    if (d < 0 || d > 9 || x < 0 || x >= kDigitWidth || y < 0 || y >= kDigitHeight) return false;
    return (kDigits[d][y] >> (kDigitWidth - 1 - x) & 1) != 0;
}

}  // namespace unpack
