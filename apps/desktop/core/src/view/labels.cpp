#include "velk/desktop/view/labels.hpp"

#include <algorithm>
#include <utility>

namespace velk::desktop::view {

namespace {

// E2 80 AA..AE, E2 81 A6..A9; E2 80 A8..A9 are the line and paragraph
// separators.
enum class Kind { Keep, Drop, Space };

Kind classify(std::string_view text, std::size_t i) {
  if (i + 2 >= text.size()) return Kind::Keep;
  if (static_cast<unsigned char>(text[i]) != 0xE2) return Kind::Keep;
  const auto b1 = static_cast<unsigned char>(text[i + 1]);
  const auto b2 = static_cast<unsigned char>(text[i + 2]);
  if (b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) return Kind::Drop;
  if (b1 == 0x80 && (b2 == 0xA8 || b2 == 0xA9)) return Kind::Space;
  if (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9) return Kind::Drop;
  return Kind::Keep;
}

// Most labels hold none of the bytes that start a change. One pass over
// the bytes: find_first_of searches the set once per byte.
bool plain(std::string_view text) {
  return std::ranges::none_of(text, [](char c) {
    return c == '\n' || c == '\r' || static_cast<unsigned char>(c) == 0xE2;
  });
}

}  // namespace

std::string one_line_label(std::string&& text) {
  if (plain(text)) return std::move(text);
  return one_line_label(std::string_view(text));
}

std::string one_line_label(std::string_view text) {
  if (plain(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      out.push_back(' ');
      continue;
    }
    switch (classify(text, i)) {
      case Kind::Drop:
        i += 2;
        continue;
      case Kind::Space:
        out.push_back(' ');
        i += 2;
        continue;
      case Kind::Keep:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace velk::desktop::view
