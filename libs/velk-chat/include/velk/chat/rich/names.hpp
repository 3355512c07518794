#pragma once

// Helpers that turn people's names into what the views show beside them.

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace velk::chat {

// First characters of the first two white-space separated words, upper-cased.
std::string initials(std::string_view name);
// A stable hue in [0, 1) from the FNV-1a hash of the name's bytes.
float name_hue(std::string_view name);
// "ana is typing", "a, b and c are thinking"; none without names.
std::optional<std::string> typing_group(std::span<const std::string> names, std::string_view verb);
// The typing line of a conversation; none when nobody types or thinks.
std::optional<std::string> typing_text(std::span<const std::string> typers,
                                       std::span<const std::string> thinkers);

struct AddressedId {
  std::string handle;
  std::string rest;
  bool operator==(const AddressedId&) const = default;
};
// Splits "@cc-ab12cd: text" into the handle and the text after it.
std::optional<AddressedId> split_addressed_id(std::string_view text);

// Whether the set of lower-cased names lacks the name (lower-cased in ASCII).
bool lacks_name(const std::set<std::string>& names, std::string_view name);

}  // namespace velk::chat
