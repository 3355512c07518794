#pragma once

// A desktop chat model built from server lines: registered as "ada" (no
// echo, so the own copies stay), in #dev with bob, a group, a direct
// conversation with bob, an agent sub-conversation, #ops left again and
// #lobby listed.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "velk/desktop/session/session.hpp"
#include "velk/irc/line.hpp"

namespace velk::desktop::testing {

inline std::vector<irc::Line> feed(chat::Chat& chat, std::string_view raw) {
  std::optional<irc::Line> l = irc::parse_line(raw);
  if (!l) throw std::runtime_error("not a line");
  return session::handle_line(chat, std::move(*l));
}

// "CMD p1 p2 | CMD …", tags left out.
inline std::string wire(const std::vector<irc::Line>& lines) {
  std::string out;
  for (const irc::Line& l : lines) {
    if (!out.empty()) out += " | ";
    out += l.command;
    for (const std::string& p : l.params) out += " " + p;
  }
  return out;
}

inline chat::Chat fixture_chat(bool registered = true) {
  chat::Chat chat = session::new_chat();
  chat.clock = [] { return proto::UtcTime::from_unix(1'750'000'000); };
  if (!registered) return chat;
  irc::RegistrationSummary s;
  s.nick = "ada";
  chat.on_registered(s);
  feed(chat, ":ada!u@h JOIN #dev");
  feed(chat, ":irc 353 ada = #dev :ada bob");
  feed(chat, ":irc 366 ada #dev :End");
  feed(chat, ":ada!u@h JOIN #dm-abc");
  feed(chat, ":ada!u@h JOIN #ops");
  feed(chat, ":ada!u@h PART #ops");
  feed(chat, ":bob!u@h PRIVMSG ada :hello");
  feed(chat, ":irc 322 ada #lobby 4 :a room");
  feed(chat, ":irc 323 ada :End of LIST");
  (void)chat.open("bob-laptop/claude");
  chat.current = 0;
  return chat;
}

inline void make_current(chat::Chat& chat, std::string_view name) {
  if (auto i = chat.conversation_index(name)) {
    chat.current = *i;
  } else {
    throw std::runtime_error("no such conversation");
  }
}

}  // namespace velk::desktop::testing
