// Bytes in memory and the little-endian fields of every binary format the tools
// handle. Fields are read and written one at a time at an explicit position by the
// helpers here, never as the image of an in-memory struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace shape {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

inline std::uint16_t get_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t get_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::int32_t get_i32(const std::uint8_t* p) { return static_cast<std::int32_t>(get_u32(p)); }

inline void put_u16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_u32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void put_i32(std::uint8_t* p, std::int32_t v) { put_u32(p, static_cast<std::uint32_t>(v)); }

// The bytes of a text.
inline ByteSpan as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Appends a field to the end of out.
inline void append_u16(Bytes& out, std::uint16_t v) {
    out.resize(out.size() + 2);
    put_u16(out.data() + out.size() - 2, v);
}
inline void append_i32(Bytes& out, std::int32_t v) {
    out.resize(out.size() + 4);
    put_i32(out.data() + out.size() - 4, v);
}

// Whether n bytes from pos lie inside a buffer of size bytes (pos may be negative
// or far out of range: nothing overflows).
constexpr bool holds(std::size_t size, std::int64_t pos, std::int64_t n) {
    return pos >= 0 && n >= 0 && pos <= static_cast<std::int64_t>(size) &&
           n <= static_cast<std::int64_t>(size) - pos;
}

}  // namespace shape
