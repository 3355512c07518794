#pragma once

// The texts a composed message goes out as: single PRIVMSG lines or parts for
// one draft/multiline batch each.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/irc/multiline_limits.hpp"

namespace velk::chat {

struct OutgoingText {
  enum class Kind : std::uint8_t {
    Batch = 0,  // a multi-line part sent as one draft/multiline batch
    Line = 1,   // one PRIVMSG
  };
  Kind kind = Kind::Line;
  std::string text;
  bool operator==(const OutgoingText&) const = default;
};

// The composed text as it may go out: CR LF and a lone CR become LF, NUL is
// removed.
std::string normalize_composed(std::string_view text);

// The texts of an already normalised composed text, under the server's
// multiline limits (none without draft/multiline).
std::vector<OutgoingText> outgoing_texts(std::string_view text, bool action,
                                         const std::optional<irc::MultilineLimits>& limits);

}  // namespace velk::chat
