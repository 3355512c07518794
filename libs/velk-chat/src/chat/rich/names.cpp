/*
 * Turns names into short display values: initials, a hue, the line saying who is typing or
 * thinking, and the two halves of a message that opens with a cc- id. The functions keep no state
 * and depend only on their arguments. typing_text builds both halves of its line with typing_group
 * and adds the ellipsis itself.
 */
#include "velk/chat/rich/names.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "chat/rich/text.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::chat {

std::string initials(std::string_view name) {
  std::string out;
  int words = 0;
  bool in_word = false;
  std::size_t pos = 0;
  // Stops at the first scalar of the second word, so "ada king lovelace" collects "ak" and returns
  // "AK".
  while (pos < name.size() && words < 2) {
    std::size_t start = pos;
    char32_t c = text::next(name, pos);
    if (text::is_white_space(c)) {
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      ++words;
      out.append(name.substr(start, pos - start));
    }
  }
  // The full case mapping can lengthen the text: a word starting with "ß" contributes "SS".
  return text::to_upper(out);
}

float name_hue(std::string_view name) {
  // FNV-1a over the bytes, with unsigned wraparound, so a name keeps its hue between runs. Names
  // differing only in case hash differently.
  std::uint32_t h = 2166136261u;
  for (unsigned char b : name) {
    h ^= b;
    h *= 16777619u;
  }
  // The remainder is 0 to 359, so the hue stays below 1.
  return static_cast<float>(h % 360) / 360.0f;
}

std::optional<std::string> typing_group(std::span<const std::string> names, std::string_view verb) {
  if (names.empty()) return std::nullopt;
  if (names.size() == 1) return fmt::format("{} is {}", names[0], verb);
  // Three names give "a, b and c are typing"; with two, the joined part is a single name.
  return fmt::format("{} and {} are {}", fmt::join(names.first(names.size() - 1), ", "), names.back(), verb);
}

std::optional<std::string> typing_text(std::span<const std::string> typers,
                                       std::span<const std::string> thinkers) {
  // The count spans both lists, so two typers and two thinkers already get the general line.
  if (typers.size() + thinkers.size() >= 4) return "Several people are typing\u2026";
  auto typing = typing_group(typers, "typing");
  auto thinking = typing_group(thinkers, "thinking");
  if (typing && thinking) return fmt::format("{}, {}\u2026", *typing, *thinking);
  if (typing) return *typing + "\u2026";
  if (thinking) return *thinking + "\u2026";
  return std::nullopt;
}

std::optional<AddressedId> split_addressed_id(std::string_view s) {
  if (s.starts_with('@')) s.remove_prefix(1);
  auto sep = s.find_first_of(" ,:");
  // "cc-" and six characters make nine bytes, so the first separator must sit at index 9; a string
  // without one fails here too.
  if (sep != 9 || !s.starts_with("cc-")) return std::nullopt;
  for (char c : s.substr(3, 6))
    if (!proto::unicode::is_ascii_alnum(c)) return std::nullopt;
  // Index 9 is the separator just checked. "@cc-a1b2c3: hi" yields "cc-a1b2c3" and "hi".
  std::string_view rest = s.substr(10);
  while (!rest.empty() && (rest.front() == ',' || rest.front() == ':')) rest.remove_prefix(1);
  std::size_t pos = 0;
  while (pos < rest.size()) {
    std::size_t at = pos;
    if (!text::is_white_space(text::next(rest, pos))) {
      pos = at;
      break;
    }
  }
  return AddressedId{std::string(s.substr(0, 9)), std::string(rest.substr(pos))};
}

bool lacks_name(const std::set<std::string>& names, std::string_view name) {
  // The set must hold ASCII lower-case names, since only the argument is folded.
  return !names.contains(proto::unicode::ascii_lower(name));
}

}  // namespace velk::chat
