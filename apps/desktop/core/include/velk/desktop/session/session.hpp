#pragma once

// The window's one way into its chat model: composer lines become IRC lines
// (slash commands, messages, replies, reactions, redactions, shared files)
// with their usage counts, and the small decisions the window asks of the
// model. Nothing here keeps state; every call returns the lines to send.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/chat/chat.hpp"
#include "velk/irc/line.hpp"
#include "velk/proto/event.hpp"
#include "velk/proto/time.hpp"

namespace velk::desktop::session {

using chat::Chat;
using irc::Line;
using Lines = std::vector<Line>;

struct CommandError {
  struct NotConnected {
    bool operator==(const NotConnected&) const = default;
  };
  struct NoChannel {
    bool operator==(const NoChannel&) const = default;
  };
  struct NotAGroup {
    bool operator==(const NotAGroup&) const = default;
  };
  // The command word as typed, without its "/".
  struct Unknown {
    std::string word;
    bool operator==(const Unknown&) const = default;
  };
  std::variant<NotConnected, NoChannel, NotAGroup, Unknown> value;
  bool operator==(const CommandError&) const = default;
};

// "not connected", "join a channel first", …
std::string command_error_text(const CommandError& error);

template <class T>
using Result = std::expected<T, CommandError>;

struct ConversationCandidate {
  std::string name;
  std::string title;
  bool direct_like = false;
  bool open = false;
  bool operator==(const ConversationCandidate&) const = default;
};

// Where feature counts go; the process's usage client unless a test swaps
// it. Gives the previous counter.
using FeatureCounter = std::function<void(std::uint8_t)>;
FeatureCounter set_feature_counter(FeatureCounter counter);

// ---- models
Chat new_chat();
Chat client_chat(bool auto_open, std::string_view client);

// ---- composer lines
Result<Lines> run_command(Chat& chat, std::string_view line);
Result<Lines> send_reply(Chat& chat, std::string_view msgid, std::string_view text);
Result<Lines> react(Chat& chat, std::string_view msgid, std::string_view emoji);
Result<Lines> redact(Chat& chat, std::string_view msgid);
Result<Lines> counted_send(Chat& chat, std::string_view name, const proto::File& file);
Lines start_group(Chat& chat, const std::vector<std::string>& nicks);
// Opens or joins; a key goes on the JOIN of a channel not yet joined.
Lines join(Chat& chat, std::string_view name, std::optional<std::string_view> key = std::nullopt);
Lines set_away(Chat& chat, std::optional<std::string_view> text);
Lines send_typing(Chat& chat, bool done);
Lines mark_read_current(Chat& chat);
Lines setname_line(const Chat& chat, std::string_view realname);
Lines handle_line(Chat& chat, Line line);

// ---- decisions
Result<std::string> current_target(const Chat& chat);
void set_role(Chat& chat, std::string_view role);
std::optional<std::string> wanted_nick(const Chat& chat);
void set_wanted_nick(Chat& chat, std::string nick);
bool has_unread(const Chat& chat, std::string_view name);
bool guest_for_member(const Chat& chat, std::string_view nick);
std::vector<ConversationCandidate> conversation_candidates(const Chat& chat);
// Positions in the current conversation of the messages changed since the
// last call.
std::vector<std::size_t> drain_changed_messages(Chat& chat);
std::optional<chat::ReplyPreview> reply_quote(const Chat& chat, std::string_view msgid);
std::optional<std::string> view_event_now(const Chat& chat, const proto::UtcTime& now);
std::vector<chat::Intent> presence_rows(const Chat& chat, std::string_view channel, const proto::UtcTime& now);
std::optional<chat::AgentPart> agent_owner_name(const Chat& chat, std::string_view nick);
// The open conversation's members, none on the server pane; with them the
// same lookup for many nicks lists the members once.
std::vector<chat::PersonEntry> open_members(const Chat& chat);
std::optional<chat::AgentPart> agent_owner_name(const Chat& chat, const std::vector<chat::PersonEntry>& members,
                                                std::string_view nick);

}  // namespace velk::desktop::session
