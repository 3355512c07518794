/*
 * Decodes, repairs, trims, changes case and escapes UTF-8 text. Most of it rests on next_scalar,
 * which reads one code point and moves the position on, by a single byte when the input is
 * malformed. Loops over it therefore end on any input and pick up again at the next byte. Full
 * case mapping is left to ICU, while the ASCII helpers work on bytes and leave non-ASCII text
 * unchanged.
 */
#include "velk/proto/unicode.hpp"

#include <algorithm>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include <fmt/format.h>

namespace velk::proto::unicode {
namespace {

bool is_cont(unsigned char b) { return (b & 0xc0) == 0x80; }

using CaseFn = void (*)(const char*, uint32_t, icu::StringPiece, icu::ByteSink&, icu::Edits*, UErrorCode&);

// Pure ASCII text skips ICU and goes through the letter function. Other text is repaired first if
// it is malformed, so the result can differ from the input in more than case.
std::string map_case(std::string_view text, CaseFn fn, char (*ascii)(char)) {
  // The root locale maps ASCII to ASCII, letter by letter.
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out) c = ascii(c);
    return out;
  }
  // Declared outside the branch because text may become a view of it and is read until the end of
  // the function.
  std::string valid;
  if (!is_valid_utf8(text)) {
    valid = to_valid_utf8(text);
    text = valid;
  }
  std::string out;
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  // "" is the root locale: no language-specific rules.
  fn("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr, status);
  // On an ICU error the text comes back without the case change, with any repair kept.
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

}  // namespace

// Requires pos to be below text.size(), since the first byte is read without a test. On nullopt
// pos has moved by exactly one byte, however many bytes the sequence claimed.
std::optional<char32_t> next_scalar(std::string_view text, std::size_t& pos) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  std::size_t i = pos;
  unsigned char b0 = s[i];
  if (b0 < 0x80) {
    pos = i + 1;
    return b0;
  }
  std::size_t len;
  char32_t c;
  char32_t min;
  // Lead bytes 0xc0 and 0xc1 could only start overlong forms and are left out; so are those above
  // 0xf4, which lie past U+10FFFF.
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    len = 2, c = b0 & 0x1f, min = 0x80;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    len = 3, c = b0 & 0x0f, min = 0x800;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    pos = i + 1;
    return std::nullopt;
  }
  if (n - i < len) {
    pos = i + 1;
    return std::nullopt;
  }
  for (std::size_t k = 1; k < len; ++k) {
    if (!is_cont(s[i + k])) {
      pos = i + 1;
      return std::nullopt;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
    // sign.
    c = c << 6 | (s[i + k] & 0x3f);
  }
  // Catches what the lead byte alone does not show: E0 80 80 is overlong, ED A0 80 is the
  // surrogate U+D800 and F4 90 80 80 is 0x110000.
  if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
    pos = i + 1;
    return std::nullopt;
  }
  pos = i + len;
  return c;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    if (!next_scalar(text, pos)) return false;
  }
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  // Values that UTF-8 cannot encode become U+FFFD, so the appended bytes are well formed.
  if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) c = 0xfffd;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3f));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// Each malformed byte becomes its own U+FFFD. A text ending in the cut sequence E2 82 therefore
// gets two of them, and the output can grow past the reserved size.
std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    if (next_scalar(text, pos)) {
      out.append(text.substr(start, pos - start));
    } else {
      append_utf8(out, 0xfffd);
    }
  }
  return out;
}

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0a: case 0x0b: case 0x0c: case 0x0d:
    case 0x20: case 0x85: case 0xa0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202f: case 0x205f: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200a;
  }
}

// Stops at a malformed byte as it does at a visible character, so broken input is kept.
std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    auto c = next_scalar(text, next);
    if (!c || !is_white_space(*c)) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the start of the last scalar (at most four bytes).
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && is_cont(static_cast<unsigned char>(text[start]))) --start;
    std::size_t next = start;
    auto c = next_scalar(text, next);
    // The scalar must end exactly at end. For "a" followed by a stray 0x80 the step back lands on
    // "a", which ends one byte early, so trimming stops there.
    if (!c || next != end || !is_white_space(*c)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string to_lower(std::string_view text) {
  return map_case(text, &icu::CaseMap::utf8ToLower,
                  [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
}

std::string to_upper(std::string_view text) {
  return map_case(text, &icu::CaseMap::utf8ToUpper,
                  [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
}

// A malformed byte counts as one, which matches the number of scalars after to_valid_utf8.
std::size_t count_scalars(std::string_view text) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    next_scalar(text, pos);
    ++count;
  }
  return count;
}

namespace {
// Bytes of multi-byte sequences are 0x80 or higher and never fall in A to Z, so this can run over
// UTF-8 byte by byte.
char ascii_lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool eq_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower_char(c);
  return out;
}

namespace {

// The escapes of the debug form; `"` and `\` too when the text is quoted.
void append_escaped(std::string& out, std::string_view text, bool quoted) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    auto c = next_scalar(text, pos);
    if (!c) {
      // Written as an escape, so a malformed byte can be told from a real U+FFFD in the text,
      // which is copied as it is.
      out += "\\u{fffd}";
      continue;
    }
    switch (*c) {
      // The continue goes on with the outer loop and skips the category switch below.
      case '"': out += quoted ? "\\\"" : "\""; continue;
      case '\\': out += quoted ? "\\\\" : "\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case 0: out += "\\0"; continue;
      case ' ': out += ' '; continue;
      default: break;
    }
    switch (u_charType(static_cast<UChar32>(*c))) {
      case U_CONTROL_CHAR:
      case U_FORMAT_CHAR:
      case U_LINE_SEPARATOR:
      case U_PARAGRAPH_SEPARATOR:
      case U_PRIVATE_USE_CHAR:
      case U_SURROGATE:
      case U_UNASSIGNED:
      case U_SPACE_SEPARATOR:
        fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(*c));
        break;
      default:
        out.append(text.substr(start, pos - start));
    }
  }
}

}  // namespace

std::string quote_debug(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  append_escaped(out, text, true);
  out += '"';
  return out;
}

std::string escape_debug(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, false);
  return out;
}

// The limit counts input bytes, not the escaped output. The cut moves back to the start of a
// character: with "aé" and a limit of 2, byte 2 is a continuation byte, so only "a" is quoted. The
// ellipsis stands after the closing quote, apart from the text.
std::string quote_debug(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return quote_debug(text);
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return quote_debug(text.substr(0, cut)) + "…";
}

}  // namespace velk::proto::unicode
