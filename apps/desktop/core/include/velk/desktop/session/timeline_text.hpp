#pragma once

// Texts the timeline rows and the people list show: a message body with
// agent names and short link labels in place, people's display names, and
// the forward-only message position search of one refresh.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/chat/chat.hpp"
#include "velk/chat/rich/rich_text.hpp"

namespace velk::desktop::session {

struct DisplayText {
  chat::RichText blocks;
  // The span texts joined, when the body is exactly one paragraph.
  std::optional<std::string> plain;
  bool operator==(const DisplayText&) const = default;
};

DisplayText agent_display_text(chat::RichText text, const chat::Chat& chat);

// "owner · suffix" for an agent's nick, else the nick.
std::vector<std::string> people_display_names(const chat::Chat& chat, const std::vector<std::string>& nicks);

// The index of `message` (by identity) at or after `cursor`, which is left
// on it; none when the message is not in the list.
std::optional<std::size_t> message_position(const chat::Messages& messages, std::size_t& cursor,
                                            const chat::ChatMessage& message);

}  // namespace velk::desktop::session
