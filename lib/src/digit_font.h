// The sheet's digits: 0 to 9 drawn 3 pixels wide and 5 high.
#pragma once

#include <cstdint>

namespace unpack {

constexpr int kDigitWidth = 3;
constexpr int kDigitHeight = 5;

// Whether the pixel at column x, row y of digit d is set.
bool digit_pixel(int d, int x, int y);

}  // namespace unpack
