#pragma once

// Server lines that build a chat model's members, realnames and presence the
// way a connection does.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>
#include <string_view>
#include <vector>

#include "chat_test_util.hpp"

namespace velk::chat::testing {

inline std::string stamp(const UtcTime& time) { return proto::format_rfc3339_millis(time); }

// A NAMES burst listing the channel's members as words ("@alice").
inline void names(Chat& chat, std::string_view channel, const std::vector<std::string_view>& words) {
  feed(chat, fmt::format(":irc.example 353 {} = {} :{}", chat.nick, channel, fmt::join(words, " ")));
  feed(chat, fmt::format(":irc.example 366 {} {} :End of /NAMES list.", chat.nick, channel));
}

// The user joins the channel (extended-join), then its NAMES burst.
inline void join(Chat& chat, std::string_view channel, const std::vector<std::string_view>& words = {}) {
  feed(chat, fmt::format(":{0}!u@h JOIN {1} * :{0}", chat.nick, channel));
  names(chat, channel, words);
}

// A WHO reply ("%tnfar,42") giving the nick's realname.
inline void who(Chat& chat, std::string_view nick, std::string_view realname) {
  feed(chat, fmt::format(":irc.example 354 {} 42 {} H 0 :{}", chat.nick, nick, realname));
}

// An agent action line from `nick` to `target`.
inline void agent_line(Chat& chat, std::string_view nick, std::string_view target, std::string session,
                       proto::Event event, const UtcTime& time) {
  proto::Message m;
  m.session = std::move(session);
  m.event = std::move(event);
  auto action = m.to_action();
  if (!action) throw std::runtime_error("no action text");
  feed(chat, fmt::format("@time={} :{}!u@h PRIVMSG {} :{}", stamp(time), nick, target, *action));
}

// The session claims a task in the channel at `time`.
inline void claim(Chat& chat, std::string_view channel, std::string_view nick, std::string session,
                  std::string_view task, const UtcTime& time) {
  agent_line(chat, nick, channel, std::move(session), proto::Event::Text{fmt::format("taking: {}", task)}, time);
}

// A CHATHISTORY TARGETS reply naming the target's latest activity.
inline void target(Chat& chat, std::string_view name, const UtcTime& time) {
  feed(chat, "BATCH +t draft/chathistory-targets");
  feed(chat, fmt::format("@batch=t CHATHISTORY TARGETS {} {}", name, stamp(time)));
  feed(chat, "BATCH -t");
}

}  // namespace velk::chat::testing
