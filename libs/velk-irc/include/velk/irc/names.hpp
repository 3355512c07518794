#pragma once

// Rules for nicks and conversation names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "velk/proto/names.hpp"
#include "velk/proto/targets.hpp"

namespace velk::irc {

enum class NickKind : std::uint8_t { Person = 0, Agent = 1, App = 2, Guest = 3 };

// "A"-"Z" folded to "a"-"z", every other byte unchanged: the key form of
// nicks and conversation names.
std::string to_ascii_lowercase(std::string_view text);

using proto::is_channel_name;
using proto::is_group_name;
using proto::is_valid_nick;
using proto::nick_from_name;

// ChanServ, NickServ, HostServ or HistServ, ASCII case-insensitively.
bool is_service_nick(std::string_view nick);

// Alphabetic or numeric in Unicode, or one of - _ [ ] ^ { } | \ `.
bool is_nick_char(char32_t c);

// Whether the text mentions the nick as a whole word (Unicode lower-cased).
bool mentions(std::string_view text, std::string_view nick);
// The same for a text already known to be ASCII.
bool mentions_ascii(std::string_view text, std::string_view nick);

// App for the product's own nicks, Agent for "owner-name", else Person.
NickKind nick_kind(std::string_view nick);

// "nick/session" of an agent session's sub-conversation.
std::optional<std::pair<std::string_view, std::string_view>> split_session_name(std::string_view name);

// (owner part as written in the nick, name part) when the nick is the owner,
// "-" and a name.
std::optional<std::pair<std::string_view, std::string_view>> agent_suffix(std::string_view nick,
                                                                          std::optional<std::string_view> owner);

}  // namespace velk::irc
