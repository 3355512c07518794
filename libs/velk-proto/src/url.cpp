/*
 * Percent-encodes text for use as one path segment and tests whether an address is absolute https
 * with a usable host. The test first refuses spaces and control characters, then narrows the text
 * step by step from scheme to authority to host and port.
 */
#include "velk/proto/url.hpp"

#include "velk/proto/unicode.hpp"

namespace velk::proto {

namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "[v6]" with an optional ":port" after it.
bool is_bracketed_host(std::string_view host_port) {
  std::size_t close = host_port.find(']');
  // A position below 2 means nothing stands between the brackets, so "[]" is refused.
  if (close == std::string_view::npos || close < 2) return false;
  for (char c : host_port.substr(1, close - 1)) {
    if (!is_hex(c) && c != ':' && c != '.') return false;
  }
  std::string_view rest = host_port.substr(close + 1);
  if (rest.empty()) return true;
  if (rest.front() != ':') return false;
  for (char c : rest.substr(1)) {
    if (!is_digit(c)) return false;
  }
  return true;
}

}  // namespace

void append_path_segment(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  // These consist of unreserved characters and would pass through the loop unchanged, so they are
  // encoded here; ".." gives "%2E%2E", while the dot in "a.b" stays.
  if (text == "." || text == "..") {
    for (std::size_t i = 0; i < text.size(); ++i) out += "%2E";
    return;
  }
  for (char ch : text) {
    // Unsigned, so that the shift below gives an index from 0 to 15 for bytes of 0x80 and up.
    auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 0x0F];
    }
  }
}

std::string encode_path_segment(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_path_segment(out, text);
  return out;
}

bool is_https_url(std::string_view url) {
  static constexpr std::string_view SCHEME = "https://";
  for (char ch : url) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) return false;
  }
  if (url.size() < SCHEME.size() || !unicode::eq_ignore_ascii_case(url.substr(0, SCHEME.size()), SCHEME)) {
    return false;
  }
  std::string_view rest = url.substr(SCHEME.size());
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // Browsers read a backslash here as a slash; refuse the ambiguity.
  if (authority.find('\\') != std::string_view::npos) return false;
  std::size_t at = authority.rfind('@');
  std::string_view host_port = at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (host_port.empty()) return false;
  // Bracketed hosts go first because their own colons would be taken for the port separator below.
  if (host_port.front() == '[') return is_bracketed_host(host_port);
  std::size_t colon = host_port.find(':');
  std::string_view host = host_port.substr(0, colon);
  if (host.empty() || host.find_first_of("[]") != std::string_view::npos) return false;
  if (colon != std::string_view::npos) {
    // A second colon fails here as a non-digit, and an empty port as in "h:" passes.
    for (char c : host_port.substr(colon + 1)) {
      if (!is_digit(c)) return false;
    }
  }
  return true;
}

}  // namespace velk::proto
