#pragma once

// Small builders shared by the chat model's tests.

#include <optional>
#include <string>
#include <utility>

#include "velk/chat/chat.hpp"
#include "velk/irc/line.hpp"
#include "velk/proto/time.hpp"

namespace velk::chat::testing {

// 2026-03-01T09:30:00Z plus the given seconds.
inline UtcTime at(std::int64_t seconds, std::uint32_t nanos = 0) {
  return UtcTime::from_unix(1'772'357'400 + seconds, nanos);
}

inline ChatMessage text_message(std::string sender, std::string text, UtcTime time,
                                std::optional<std::string> msgid = std::nullopt) {
  ChatMessage m;
  m.sender = std::move(sender);
  m.kind = MessageKind::Text{std::move(text)};
  m.time = time;
  m.msgid = std::move(msgid);
  return m;
}

inline proto::Message working_message(std::string session, std::vector<std::string> paths, bool continued = false,
                                      std::optional<std::string> worktree = std::nullopt) {
  proto::Message m;
  m.session = std::move(session);
  proto::Event::Working w;
  w.paths = std::move(paths);
  w.continued = continued;
  w.worktree = std::move(worktree);
  m.event = std::move(w);
  return m;
}

inline ChatMessage agent_message(std::string sender, proto::Message message, UtcTime time,
                                 std::optional<std::string> msgid = std::nullopt) {
  ChatMessage m;
  m.sender = std::move(sender);
  m.kind = MessageKind::Agent{std::move(message)};
  m.time = time;
  m.msgid = std::move(msgid);
  return m;
}

// Parses a raw line; the test fails on text that is no line.
inline irc::Line line(std::string_view text) {
  std::optional<irc::Line> l = irc::parse_line(text);
  if (!l) throw std::runtime_error("not a line");
  return *l;
}

inline RegistrationSummary summary(std::string nick, bool read_marker = true) {
  RegistrationSummary s;
  s.nick = std::move(nick);
  s.history = true;
  s.echo = true;
  s.read_marker = read_marker;
  s.redaction = true;
  return s;
}

// A desktop Chat registered as `nick` with a fixed clock at `at(0)`.
inline Chat registered_chat(std::string nick = "ada", bool read_marker = true) {
  Chat chat = Chat::with_options("", "server", {}, ChatOptions::desktop());
  chat.clock = [] { return at(0); };
  chat.on_registered(summary(std::move(nick), read_marker));
  return chat;
}

}  // namespace velk::chat::testing

namespace velk::chat::testing {

// Feeds one raw server line through the model as a batch of its own;
// returns the raw answers, the read markers it owes last.
inline std::vector<std::string> feed(Chat& chat, std::string_view raw) {
  std::vector<std::string> out;
  for (const irc::Line& l : chat.handle_line(line(raw))) out.push_back(l.to_text());
  for (const irc::Line& l : chat.take_read_markers()) out.push_back(l.to_text());
  return out;
}

inline std::string texts_of(const Conversation& c) {
  std::string out;
  for (const ChatMessage& m : c.messages) {
    if (!out.empty()) out += '|';
    out += m.sender + ":" + (m.kind.text() ? *m.kind.text() : "#" + std::to_string(m.kind.value.index()));
  }
  return out;
}

}  // namespace velk::chat::testing
