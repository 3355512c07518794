#pragma once

// Messages for the row views: lines fed into the fixture chat's #dev, and
// agent reports as their action lines.

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "session_fixture.hpp"
#include "velk/chat/vendor.hpp"
#include "velk/proto/message.hpp"

namespace velk::desktop::testing {

// "@time=…;{tags} :{nick}!u@h PRIVMSG #dev :{text}" at 09:{minute}:{second}.
inline void say_in_dev(chat::Chat& chat, std::string_view nick, std::string_view text, std::string_view tags = {},
                       int minute = 0, int second = 0) {
  feed(chat, fmt::format("@time=2026-03-01T09:{:02}:{:02}.000Z{}{} :{}!u@h PRIVMSG #dev :{}", minute, second,
                         tags.empty() ? "" : ";", tags, nick, text));
}

// An agent's report in #dev from `nick` for `session`.
inline void report_in_dev(chat::Chat& chat, std::string_view nick, std::string_view session, proto::Event event,
                          std::string_view tags = {}, int minute = 0) {
  proto::Message report;
  report.session = std::string(session);
  report.event = std::move(event);
  std::string all = fmt::format("{}={}", chat::vendor::SESSION_TAG, session);
  if (!tags.empty()) all += fmt::format(";{}", tags);
  say_in_dev(chat, nick, report.to_action().value(), all, minute);
}

inline const chat::ChatMessage& last_in_dev(const chat::Chat& chat) {
  return chat.conversation("#dev")->messages.back();
}

}  // namespace velk::desktop::testing
