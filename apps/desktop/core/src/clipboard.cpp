/*
 * Turns a file URI into a local path, undoing its percent escapes, and hashes raw bytes to 64
 * bits.
 */
#include "velk/desktop/clipboard.hpp"

#include "velk/proto/unicode.hpp"

namespace velk::desktop {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> local_path_from_uri(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.size() < scheme.size() || !proto::unicode::eq_ignore_ascii_case(uri.substr(0, scheme.size()), scheme)) {
    return std::nullopt;
  }
  std::string_view rest = uri.substr(scheme.size());
  auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !proto::unicode::eq_ignore_ascii_case(host, "localhost")) return std::nullopt;
  std::string_view path = rest.substr(slash);
  // The cut comes before decoding, so an escaped %3F or %23 stays in the path as a literal
  // character.
  if (auto cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%') {
      // Both hex digits must lie inside the path. In "/a%4" the size is 4 and i is 2, so the link
      // is refused.
      if (i + 2 >= path.size()) return std::nullopt;
      int hi = hex_value(path[i + 1]);
      int lo = hex_value(path[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      char c = static_cast<char>(hi * 16 + lo);
      // A zero byte would end the path early in C file calls.
      if (c == '\0') return std::nullopt;
      out.push_back(c);
      i += 2;
    } else {
      out.push_back(path[i]);
    }
  }
  return out;
}

std::uint64_t fnv1a_64(const void* data, std::size_t size) {
  std::uint64_t hash = 14695981039346656037ull;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    // Unsigned multiplication wraps modulo 2^64, which the hash relies on.
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace velk::desktop
