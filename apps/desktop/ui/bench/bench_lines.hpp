#pragma once

// The lines the timeline drivers feed: a channel joined, then `count`
// messages of three senders, a minute or less apart.

#include <fmt/format.h>

#include <string>
#include <vector>

#include "app_fixture.hpp"

namespace velk::bench {

inline std::string text_of(int i) { return fmt::format("message {} with a few words to wrap and draw", i); }

// Message i of `channel`: in order, a minute apart or less, as a server sends them.
inline std::string message_line(const std::string& channel, int i) {
  return fmt::format("@time=2026-03-01T{:02}:{:02}:00.000Z;msgid=m{} :{}!u@h PRIVMSG {} :{}", 8 + i / 600,
                     (i / 10) % 60, i, i % 3 == 0 ? "bob" : "cat", channel, text_of(i));
}

inline std::vector<desktop::NetEvent> channel_lines(const std::string& channel, int count) {
  using desktop::testing::line_event;
  std::vector<desktop::NetEvent> lines = {line_event(":ada!u@h JOIN " + channel),
                                          line_event(":irc 366 ada " + channel + " :End")};
  lines.reserve(lines.size() + static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) lines.push_back(line_event(message_line(channel, i)));
  return lines;
}

}  // namespace velk::bench
