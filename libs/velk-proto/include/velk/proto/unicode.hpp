#pragma once

// Unicode helpers over ICU: validation, scalar iteration, White_Space trim,
// full lower-casing, ASCII case folding and debug quoting.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velk::proto::unicode {

bool is_valid_utf8(std::string_view text);
// Decodes the scalar at `pos` and advances it; none (and pos advanced by one)
// on an invalid sequence.
std::optional<char32_t> next_scalar(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);
// Invalid sequences replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

bool is_white_space(char32_t c);
// Trims the White_Space characters from both ends (a view into the argument).
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Full lower-casing with the root locale (U+0130 gives two characters).
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
// Number of scalar values.
std::size_t count_scalars(std::string_view text);
// ASCII-only case-insensitive comparison.
bool eq_ignore_ascii_case(std::string_view a, std::string_view b);
std::string ascii_lower(std::string_view text);
// 0-9, a-z or A-Z.
constexpr bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The text between double quotes with \" \\ \t \r \n \0 escaped and every
// other character of categories Cc, Cf, Zl, Zp, Co, Cs, Cn and Zs (except
// the space) as \u{hex} in lower case.
std::string quote_debug(std::string_view text);
// The same escapes without the quotes, `"` and `\` left as they are: outside
// text made safe for a log line.
std::string escape_debug(std::string_view text);
// quote_debug of at most `max_bytes` bytes of the text, cut before a character
// that would not fit whole, with "…" after the closing quote when cut.
std::string quote_debug(std::string_view text, std::size_t max_bytes);

}  // namespace velk::proto::unicode
