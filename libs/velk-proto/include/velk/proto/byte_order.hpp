#pragma once

// Bytes read as numbers in the order they compare.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace velk::proto {

// The 8 bytes of `s` from `from` as one big-endian number, zero-padded past
// its end: such numbers order as the bytes do, so sorting by them first
// spares most string comparisons.
inline std::uint64_t big_endian_word(std::string_view s, std::size_t from) {
  if (from + 8 <= s.size()) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + from, 8);
    return std::endian::native == std::endian::little ? std::byteswap(w) : w;
  }
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::size_t at = from + i;
    w = (w << 8) | (at < s.size() ? static_cast<unsigned char>(s[at]) : 0u);
  }
  return w;
}

}  // namespace velk::proto
