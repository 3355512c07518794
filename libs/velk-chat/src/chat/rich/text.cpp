/*
 * Classifies scalars and repairs or measures UTF-8 for the rich-text code, answering ASCII
 * directly where it can and asking ICU for the rest.
 */
#include "chat/rich/text.hpp"

#include <unicode/uchar.h>

namespace velk::chat::text {

bool is_alphabetic(char32_t c) {
  // Setting bit 0x20 folds "A" to "a", so one range test covers both cases.
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return u_isUAlphabetic(static_cast<UChar32>(c));
}

bool is_alnum(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  if (u_isUAlphabetic(static_cast<UChar32>(c))) return true;
  auto cat = u_charType(static_cast<UChar32>(c));
  return cat == U_DECIMAL_DIGIT_NUMBER || cat == U_LETTER_NUMBER || cat == U_OTHER_NUMBER;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_clean(std::string_view s) {
  // NUL is valid UTF-8, so it needs its own test.
  return s.find('\0') == std::string_view::npos && proto::unicode::is_valid_utf8(s);
}

std::string sanitized(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Invalid sequences are repaired first; each NUL then grows from one byte to three.
  for (char c : proto::unicode::to_valid_utf8(s)) {
    if (c == '\0')
      out += "\xEF\xBF\xBD";
    else
      out += c;
  }
  return out;
}

std::size_t scalar_offset(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  // An invalid byte counts as one scalar, as in next, so the offset agrees with scans made through
  // it.
  while (n > 0 && pos < s.size()) {
    next(s, pos);
    --n;
  }
  return pos;
}

}  // namespace velk::chat::text
