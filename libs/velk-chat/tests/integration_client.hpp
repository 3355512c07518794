#pragma once

// One user's IRC connection and chat model, pumped from the test's thread.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chat_test_util.hpp"
#include "support/client_session.hpp"
#include "velk/chat/chat.hpp"

namespace velk::chat::testing {

using namespace std::chrono_literals;

struct Client {
  irc::testing::ClientSession session;
  Chat chat = Chat::with_options("", "server", {}, ChatOptions::desktop());
  // Lines of the model the connection refused to send.
  std::vector<std::string> refused;

  // Registers the model on the connection; gives its follow-up lines.
  std::vector<Line> registered() {
    chat.clock = [] { return at(0); };
    return chat.on_registered(session.thread().call([&] { return session.client().summary(); }));
  }

  static irc::Config config(std::uint16_t port, std::string nick) {
    irc::Config config = irc::testing::plain_config(port, std::move(nick));
    for (std::string& c : irc::requested_caps()) config.caps.push_back(std::move(c));
    return config;
  }

  bool connect(std::uint16_t port, std::string nick) {
    if (!session.connect(config(port, std::move(nick)))) return false;
    registered();
    return true;
  }

  // Connects and sends the registration follow-ups, as the window does.
  bool sign_in(std::uint16_t port, std::string nick) {
    if (!session.connect(config(port, std::move(nick)))) return false;
    deliver(registered());
    return true;
  }

  // Quits and signs in again with the same model.
  bool reconnect(std::uint16_t port) {
    chat.go_offline("connection lost");
    (void)session.quit("bye");
    if (!session.ends()) return false;
    session.reset();
    return sign_in(port, chat.nick);
  }

  void send(std::string_view raw) { deliver({line(raw)}); }
  void send(irc::Line l) { deliver({std::move(l)}); }
  void deliver(std::vector<Line> lines) {
    for (Line& l : lines) {
      std::string text = l.to_text();
      if (!session.send(std::move(l))) refused.push_back(std::move(text));
    }
  }

  // Hands inbound lines to the model, and its answers to the server, until
  // the condition holds.
  bool pump_until(const std::function<bool(const Chat&)>& done, std::chrono::milliseconds within = 10s) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (!done(chat)) {
      if (std::chrono::steady_clock::now() >= until) return false;
      if (auto l = session.receive(100ms)) deliver(chat.handle_line(std::move(*l)));
    }
    return true;
  }

  // Pumps until a line with this command from this nick has gone through.
  bool pump_until_line(std::string_view command, std::string_view from, std::chrono::milliseconds within = 10s) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
      auto l = session.receive(100ms);
      if (!l) continue;
      const bool match = l->command == command && source_nick(l->source) == from;
      deliver(chat.handle_line(std::move(*l)));
      if (match) return true;
    }
    return false;
  }
};

inline const ChatMessage& last(const Chat& chat, std::string_view name) {
  return chat.conversation(name)->messages.back();
}

}  // namespace velk::chat::testing
