#pragma once

// One user's real connection and chat model, pumped from the test's thread:
// inbound lines go to the model, and its answers back to the server.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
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
  // The model's clock; tests move it.
  UtcTime now = at(0);
  // Every line the model returned while pumped or registered, in order.
  std::vector<irc::Line> returned;

  Client() { chat.clock = [this] { return now; }; }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Hands the registration to the model; its follow-up lines (LIST and the
  // like) are sent only when asked for.
  void registered(bool follow_ups = false) {
    std::vector<irc::Line> lines =
        chat.on_registered(session.thread().call([&] { return session.client().summary(); }));
    if (follow_ups) send_all(std::move(lines));
  }

  bool connect(std::uint16_t port, std::string nick, std::optional<std::string> realname = std::nullopt,
               bool follow_ups = false) {
    irc::Config config = irc::testing::plain_config(port, std::move(nick));
    if (realname) config.realname = *realname;
    for (std::string& c : irc::requested_caps()) config.caps.push_back(std::move(c));
    if (!session.connect(std::move(config))) return false;
    registered(follow_ups);
    return true;
  }

  void send(std::string_view raw) { ASSERT_TRUE(session.send(line(raw))); }
  void send(irc::Line l) { ASSERT_TRUE(session.send(std::move(l))); }
  // Sends what a model operation returned, recording it.
  void send_all(std::vector<irc::Line> lines) {
    for (irc::Line& l : lines) {
      returned.push_back(l);
      send(std::move(l));
    }
  }

  // Pumps until the condition holds.
  bool pump_until(const std::function<bool(const Chat&)>& done, std::chrono::milliseconds within = 10s) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (!done(chat)) {
      if (std::chrono::steady_clock::now() >= until) return false;
      if (auto l = session.receive(1s)) drain(std::move(*l));
    }
    return true;
  }

  // Hands one line to the model as a batch of its own: its answers, then the
  // read markers it owes, as the window's event pump sends them.
  void drain(irc::Line line) {
    send_all(chat.handle_line(std::move(line)));
    send_all(chat.take_read_markers());
  }

  // Pumps until a line that matches has gone through.
  bool pump_through(const std::function<bool(const irc::Line&)>& match, std::chrono::milliseconds within = 10s) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
      auto l = session.receive(1s);
      if (!l) continue;
      const bool matched = match(*l);
      drain(std::move(*l));
      if (matched) return true;
    }
    return false;
  }

  // Pumps until a line with this command from this nick has gone through.
  bool pump_until_line(std::string_view command, std::string_view from, std::chrono::milliseconds within = 10s) {
    return pump_through([&](const irc::Line& l) { return l.command == command && source_nick(l.source) == from; },
                        within);
  }

  // Pumps until the server answers a TIME sent now: it has handled what was
  // sent before, and the model has seen what the server sent before.
  bool sync() {
    send("TIME");
    return pump_through([](const irc::Line& l) { return l.command == "391"; });
  }
};

}  // namespace velk::chat::testing
