#pragma once

// Small Unicode helpers over ICU for the rich-text code.

#include <string>
#include <string_view>

namespace velk::chat::text {

// Decodes the scalar at `pos` and advances past it; an invalid sequence gives
// U+FFFD and advances by one byte.
char32_t next_slow(std::string_view s, std::size_t& pos);
inline char32_t next(std::string_view s, std::size_t& pos) {
  auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) {
    ++pos;
    return b;
  }
  return next_slow(s, pos);
}
void append(std::string& out, char32_t c);

bool is_white_space_slow(char32_t c);
inline bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return is_white_space_slow(c);
}
// Alphabetic, or of general category Nd, Nl or No.
bool is_alnum(char32_t c);
bool is_alphabetic(char32_t c);
bool is_control(char32_t c);

// Full case mappings in the root locale.
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);

// Valid UTF-8 without NUL.
bool is_clean(std::string_view s);
// Invalid UTF-8 and NUL replaced by U+FFFD.
std::string sanitized(std::string_view s);

std::size_t scalar_count(std::string_view s);
// Byte offset of the scalar with index `n` (s.size() past the end).
std::size_t scalar_offset(std::string_view s, std::size_t n);

}  // namespace velk::chat::text
