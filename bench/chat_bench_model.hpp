#pragma once

// A chat model registered as "ada" with history, read markers and echo, on a
// clock fixed at `now` (seconds since 1970).

#include <fmt/format.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "velk/chat/chat.hpp"
#include "velk/irc/line.hpp"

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

// The sidebar's 500-conversation model.
namespace velk_bench {

using velk::chat::Chat;
using velk::proto::Event;
using velk::proto::UtcTime;

constexpr std::int64_t kNow = 1'772'357'400;  // 2026-03-01T09:30:00Z

inline std::string stamp(std::int64_t seconds) { return format_rfc3339_millis(UtcTime::from_unix(seconds)); }

inline void feed(Chat& chat, const std::string& raw) {
  auto line = velk::irc::parse_line(raw);
  if (!line) throw std::runtime_error("bad line: " + raw);
  chat.handle_line(std::move(*line));
}

inline std::string action(std::string session, Event event) {
  velk::proto::Message m;
  m.session = std::move(session);
  m.event = std::move(event);
  return *m.to_action();
}

// Messages to `target` from `from`, the newest `age` seconds ago.
inline void messages(Chat& chat, std::string_view from, std::string_view target, std::int64_t age, int count,
              std::string_view tags = {}) {
  for (int j = 0; j < count; ++j) {
    const std::int64_t t = kNow - age - (count - j) * 45;
    std::string text = j % 5 == 4 ? "ada: have a look" : fmt::format("note {} about the release", j);
    feed(chat, fmt::format("@time={}{} :{}!u@h PRIVMSG {} :{}", stamp(t), tags, from, target, text));
  }
}

// 150 channels (40 of them children of ten #team roots), 50 groups, 250
// direct conversations (150 people, 60 machines of 20 owners and 40 own
// agent sessions), 50 guests; 20 messages each; 60 agent sessions with
// claims and intents in 10 channels; 10 pins.
inline Chat sidebar_model() {
  Chat chat = registered_bench_chat(kNow);

  // Ages spread over a few days, so that some channels are idle.
  auto age = [](int i) { return static_cast<std::int64_t>(i * 7919 % 300'000); };
  std::vector<std::string> channels;
  for (int r = 0; r < 10; ++r) {
    channels.push_back(fmt::format("#team{}", r));
    for (int c = 0; c < 4; ++c) channels.push_back(fmt::format("#team{}/area{}", r, c));
  }
  for (int c = 0; static_cast<int>(channels.size()) < 150; ++c) channels.push_back(fmt::format("#chan{}", c));
  for (std::size_t i = 0; i < channels.size(); ++i) {
    messages(chat, fmt::format("person{}", i % 150), channels[i], age(static_cast<int>(i)), 20);
    std::string names;
    for (int m = 0; m < 12; ++m) names += fmt::format("{}person{} ", m == 0 ? "@" : "", (i + m * 11) % 150);
    names += fmt::format("owner{} owner{}-m{} ada", i % 20, i % 20, i % 3);
    feed(chat, fmt::format(":irc.example 353 ada = {} :{}", channels[i], names));
    feed(chat, fmt::format(":irc.example 366 ada {} :End of /NAMES list.", channels[i]));
  }
  for (int g = 0; g < 50; ++g)
    messages(chat, fmt::format("person{}", g), fmt::format("#dm-{:08x}", g * 2654435761u), age(g + 150), 20);
  for (int p = 0; p < 150; ++p) messages(chat, fmt::format("person{}", p), "ada", age(p + 200), 20);
  // Machines of 20 owners; half of them known by realname through WHO.
  for (int o = 0; o < 20; ++o) {
    for (int m = 0; m < 3; ++m) {
      const std::string machine = fmt::format("owner{}-m{}", o, m);
      if (m != 2) feed(chat, fmt::format(":irc.example 354 ada 42 {} H {} :owner{}", machine, machine, o));
      messages(chat, machine, "ada", age(o * 3 + m + 350), 20);
    }
  }
  // Own agent sessions: four machines with ten sessions each.
  for (int k = 0; k < 40; ++k) {
    const std::string machine = fmt::format("ada-m{}", k % 4);
    for (int j = 0; j < 20; ++j) {
      const std::int64_t t = kNow - age(k + 410) - (20 - j) * 45;
      feed(chat, fmt::format("@time={} :{}!u@h PRIVMSG ada :{}", stamp(t), machine,
                             action(fmt::format("s{}", k), Event::Text{fmt::format("step {} done", j)})));
    }
  }
  for (int g = 0; g < 50; ++g) {
    const std::string guest = fmt::format("guest-{:04x}", g * 40503 % 65536);
    messages(chat, guest, "ada", age(g + 450), 20, fmt::format(";account={}", guest));
    if (g % 5 == 0) feed(chat, fmt::format("@+velk/support=closed :person1!u@h TAGMSG {}", guest));
    if (g % 7 == 0) feed(chat, fmt::format("@+velk/support=assigned:ada :person2!u@h TAGMSG {}", guest));
  }
  // 60 agent sessions of the owners' machines claim work and announce
  // intents in ten channels.
  for (int a = 0; a < 60; ++a) {
    const std::string machine = fmt::format("owner{}-m{}", a % 20, a / 20);
    const std::string channel = fmt::format("#chan{}", a % 10);
    const std::string session = fmt::format("w{}", a);
    const std::int64_t t = kNow - 600 + a;
    feed(chat, fmt::format("@time={} :{}!u@h PRIVMSG {} :{}", stamp(t), machine, channel,
                           action(session, Event::Text{fmt::format("taking: task {}", a)})));
    Event::Intent intent{fmt::format("change {}", a), {fmt::format("src/part{}.cpp", a)}, {}, 3600};
    feed(chat, fmt::format("@time={} :{}!u@h PRIVMSG {} :{}", stamp(t + 1), machine, channel, action(session, intent)));
  }
  // Read up to now: the team areas and every third channel.
  for (std::size_t i = 0; i < channels.size(); ++i)
    if (channels[i].find('/') != std::string::npos || i % 3 == 0)
      feed(chat, fmt::format(":irc.example MARKREAD {} timestamp={}", channels[i], stamp(kNow)));
  feed(chat, "BATCH +t draft/chathistory-targets");
  for (int i = 0; i < 20; ++i)
    feed(chat, fmt::format("@batch=t CHATHISTORY TARGETS person{} {}", i * 7, stamp(kNow - i * 100)));
  feed(chat, "BATCH -t");

  for (const char* pin : {"#team3", "#team4/area1", "#chan7", "#chan40", "#CHAN99", "#dm-00000000", "person5",
                          "person77", "owner3-m2", "#missing"})
    chat.set_pinned(pin, true);
  return chat;
}

}  // namespace velk_bench
