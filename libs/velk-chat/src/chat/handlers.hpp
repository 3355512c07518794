#pragma once

// The chat model's internals: what handle_line and the public operations
// share, kept out of the public header.

#include <cstddef>
#include <optional>
#include <string_view>

#include "velk/chat/chat.hpp"
#include "velk/irc/names.hpp"

namespace velk::chat::detail {

// Where a line about a conversation goes, and whose history holds it: the
// agent's nick for one of its sub-conversations, else the name itself.
inline std::string_view wire_target(std::string_view name) {
  const auto split = irc::split_session_name(name);
  return split ? split->first : name;
}

// The conversation of that name, ASCII case-insensitively, among the server
// conversation (server true) or among all others.
std::optional<std::size_t> named_index(const Chat& chat, std::string_view name, bool server);

// The newest marker the conversation may send now: read markers are on, it is
// no server or agent sub-conversation, and it holds a message with a msgid
// newer than its marker.
std::optional<UtcTime> read_marker_due(const Chat& chat, std::size_t index);
// Keeps that marker for Chat::take_read_markers.
void owe_read_marker(Chat& chat, std::size_t index);

// Merges what the conversations hold back of history batches.
void merge_held_history(Chat& chat);

}  // namespace velk::chat::detail
