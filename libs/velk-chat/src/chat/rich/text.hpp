#pragma once

// The Unicode helpers of the rich-text code: velk_proto's, and the ICU
// character classes only it needs.

#include <string>
#include <string_view>

#include "velk/proto/unicode.hpp"

namespace velk::chat::text {

using proto::unicode::count_scalars;
// Full case mappings in the root locale.
using proto::unicode::to_lower;
using proto::unicode::to_upper;

// Decodes the scalar at `pos` and advances past it; an invalid sequence gives
// U+FFFD and advances by one byte.
inline char32_t next(std::string_view s, std::size_t& pos) {
  auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) {
    ++pos;
    return b;
  }
  return proto::unicode::next_scalar(s, pos).value_or(U'\uFFFD');
}

// White_Space, with the ASCII answer inline: the word rules ask per character.
inline bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return proto::unicode::is_white_space(c);
}

// Alphabetic, or of general category Nd, Nl or No.
bool is_alnum(char32_t c);
bool is_alphabetic(char32_t c);
bool is_control(char32_t c);

// Valid UTF-8 without NUL.
bool is_clean(std::string_view s);
// Invalid UTF-8 and NUL replaced by U+FFFD.
std::string sanitized(std::string_view s);

// Byte offset of the scalar with index `n` (s.size() past the end).
std::size_t scalar_offset(std::string_view s, std::size_t n);

}  // namespace velk::chat::text
