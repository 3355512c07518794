#pragma once

// The chat model's internals: what handle_line and the public operations
// share, kept out of the public header.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// JOIN, PART, KICK and QUIT; the caller skips them on history lines.
std::vector<Line> handle_join(Chat& chat, const Line& line);
std::vector<Line> handle_part(Chat& chat, const Line& line);
std::vector<Line> handle_kick(Chat& chat, const Line& line);
std::vector<Line> handle_quit(Chat& chat, const Line& line);
// A membership entry of the line: sender, msgid tag and the line's time.
ChatMessage membership_entry(const Chat& chat, const Line& line, std::string_view sender, MessageKind kind);
// The renamed direct conversation moves to its sorted place, or into the
// direct conversation that already has its new name.
void settle_renamed(Chat& chat, std::size_t index);

// METADATA with `skip` leading parameters dropped (1 for 761).
void apply_metadata(Chat& chat, const Line& line, std::size_t skip);
// At 323: the listing becomes the channel list; the JOINs of what to join.
std::vector<Line> list_end_joins(Chat& chat);
// LIST or JOIN, METADATA SUB, AWAY, CHATHISTORY TARGETS and catch-ups, MARKREAD.
std::vector<Line> registration_follow_ups(Chat& chat, const RegistrationSummary& summary);
// "vd1", "vd2"…: the name option and the grown batch counter.
std::string next_batch_reference(Chat& chat);

}  // namespace velk::chat::detail
