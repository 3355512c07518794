#pragma once

// A chat model registered as "ada" with history, read markers and echo, on a
// clock fixed at `now` (seconds since 1970).

#include <cstdint>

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
