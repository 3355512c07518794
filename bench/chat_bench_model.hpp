#pragma once

// A chat model registered as "ada" with history, read markers and echo, on a
// clock fixed at `now` (seconds since 1970).

#include <cstdint>
#include <string>

#include "velk/chat/chat.hpp"

inline velk::chat::Chat registered_bench_chat(std::int64_t now) {
  velk::chat::Chat chat =
      velk::chat::Chat::with_options("", "server", {}, velk::chat::ChatOptions::desktop());
  chat.clock = [now] { return velk::proto::UtcTime::from_unix(now); };
  velk::irc::RegistrationSummary s;
  s.nick = "ada";
  s.history = true;
  s.read_marker = true;
  s.echo = true;
  chat.on_registered(s);
  return chat;
}

// The text of message i: 40 to 200 bytes, every seventh naming "ada".
inline std::string bench_text(int i) {
  static const std::string words =
      "the build on main is green again and the flaky socket test is fixed for good now, "
      "merging the presence panel branch after lunch unless someone objects in the next hour ";
  const std::size_t len = 40 + static_cast<std::size_t>(i * 37 % 161);
  std::string t = words.substr(static_cast<std::size_t>(i % 20), len);
  if (i % 7 == 0) t = "ada: " + t;
  return t;
}
