#pragma once

// Small helpers the chat model's sources share.

#include <cstddef>
#include <string_view>

#include "velk/irc/line.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::chat::detail {

// The parameter at `i`, or the empty text past the last.
inline std::string_view param(const irc::Line& line, std::size_t i) {
  return i < line.params.size() ? std::string_view(line.params[i]) : std::string_view();
}

// ASCII case-insensitive equality.
inline bool eq_ci(std::string_view a, std::string_view b) { return proto::unicode::eq_ignore_ascii_case(a, b); }

}  // namespace velk::chat::detail
