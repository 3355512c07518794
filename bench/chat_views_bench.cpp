// The sidebar of a 500-conversation model, built from inbound lines, against
// copying and sorting the conversations' names; the timeline rows of a
// 2000-message conversation against copying its messages (tools/bench prints
// the ratios).

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "chat_bench_model.hpp"
#include "velk/chat/chat.hpp"
#include "velk/chat/sidebar.hpp"
#include "velk/chat/timeline.hpp"
#include "velk/irc/line.hpp"
#include "velk/irc/names.hpp"

namespace {

using velk::chat::Chat;
using velk::chat::ChatMessage;
using velk::chat::ChatOptions;
using velk::chat::Conversation;
using velk::chat::ConversationKind;
using velk::chat::MessageKind;
using velk::proto::Event;
using velk::proto::UtcTime;

constexpr std::int64_t kNow = 1'772'357'400;  // 2026-03-01T09:30:00Z

std::string stamp(std::int64_t seconds) { return format_rfc3339_millis(UtcTime::from_unix(seconds)); }

void feed(Chat& chat, const std::string& raw) {
  auto line = velk::irc::parse_line(raw);
  if (!line) throw std::runtime_error("bad line: " + raw);
  chat.handle_line(std::move(*line));
}

std::string action(std::string session, Event event) {
  velk::proto::Message m;
  m.session = std::move(session);
  m.event = std::move(event);
  return *m.to_action();
}

// Messages to `target` from `from`, the newest `age` seconds ago.
void messages(Chat& chat, std::string_view from, std::string_view target, std::int64_t age, int count,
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
Chat sidebar_model() {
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

const Chat& sidebar_chat() {
  static const Chat chat = sidebar_model();
  return chat;
}

void BM_Sidebar500(benchmark::State& state) {
  const Chat& chat = sidebar_chat();
  if (chat.conversations.size() < 500) state.SkipWithError("the model is short of conversations");
  for (auto _ : state) {
    velk::chat::Sidebar bar = chat.sidebar();
    benchmark::DoNotOptimize(bar);
  }
}
BENCHMARK(BM_Sidebar500);

void BM_Sidebar500Baseline(benchmark::State& state) {
  const Chat& chat = sidebar_chat();
  using Row = std::tuple<std::string, std::uint64_t, std::optional<UtcTime>>;
  for (auto _ : state) {
    std::vector<Row> rows;
    rows.reserve(chat.conversations.size());
    for (const Conversation& c : chat.conversations) {
      std::optional<UtcTime> newest;
      if (!c.messages.empty()) newest = c.messages.back().time;
      rows.emplace_back(velk::irc::to_ascii_lowercase(c.name), c.unread, newest);
    }
    std::ranges::sort(rows, [](const Row& a, const Row& b) {
      if (std::get<2>(a) != std::get<2>(b)) return std::get<2>(a) > std::get<2>(b);
      return std::get<0>(a) < std::get<0>(b);
    });
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_Sidebar500Baseline);

ChatMessage message_of(std::string sender, MessageKind kind, std::int64_t seconds, int i) {
  ChatMessage m;
  m.sender = std::move(sender);
  m.kind = std::move(kind);
  m.time = UtcTime::from_unix(seconds);
  m.msgid = fmt::format("m{}", i);
  return m;
}

MessageKind agent_kind(int i) {
  velk::proto::Message m;
  m.session = fmt::format("s{}", i % 3);
  switch (i % 9) {
    case 0: m.event = Event::Intent{"refactor the parser", {"src/parse.cpp"}, {}, 600}; break;
    case 1: m.event = Event::Working{{"src/parse.cpp", "src/lex.cpp"}, false, {}, {}, {}}; break;
    case 2: m.event = Event::Commit{"main", "abc1234", "Parse faster", {"src/parse.cpp"}}; break;
    case 3: m.event = Event::Push{"main", "abc1234", false, {"Parse faster"}, {"src/parse.cpp"}, {}, {}}; break;
    case 4: m.event = Event::Text{"taking: the flaky socket test"}; break;
    case 5: m.event = Event::Query{"q1", {}, "which branch?"}; break;
    case 6: m.event = Event::Answer{"q1", {}, "main"}; break;
    case 7: m.event = velk::proto::File{"https://files.example/a.png", "a.png", "image/png", 1234, 10, 10, {}}; break;
    default:
      m.event = Event::Custom{"x-velk/landing", velk::proto::json::Value(), "feature: landed feature as abc123 on main"};
  }
  return MessageKind::Agent{std::move(m)};
}

// 2000 messages over seven days: 70% texts from 12 senders in runs, 10%
// agent events of every kind, 15% joins, parts and quits (some leaving and
// coming back within a minute), 5% other event lines.
Conversation timeline_conversation() {
  Conversation c("#dev", ConversationKind::Channel);
  const std::int64_t start = kNow - 7 * 86400;
  const std::int64_t step = 7 * 86400 / 2000;
  for (int i = 0; i < 2000; ++i) {
    const std::int64_t t = start + i * step;
    const int slot = i % 20;
    const std::string sender = fmt::format("user{}", (i / 5) % 12);
    MessageKind kind;
    std::string from = sender;
    if (slot < 14) {
      kind = MessageKind::Text{fmt::format("message {} about the build", i)};
    } else if (slot < 16) {
      from = fmt::format("user{}-worker", (i / 20) % 3);
      kind = agent_kind(i / 2);
      if (i % 40 == 15) from = "velk-lander";
    } else if (slot == 16) {
      kind = MessageKind::Quit{"bye"};
      from = fmt::format("guest{}", i % 7);
    } else if (slot == 17) {
      kind = MessageKind::Join{};
      from = fmt::format("guest{}", (i - 1) % 7);  // back within a minute
    } else if (slot == 18) {
      kind = i % 40 < 20 ? MessageKind(MessageKind::Part{}) : MessageKind(MessageKind::Join{});
    } else {
      switch (i % 4) {
        case 0: kind = MessageKind::Topic{"release week"}; break;
        case 1: kind = MessageKind::Nick{sender + "_"}; break;
        case 2: kind = MessageKind::Info{"the server restarts at noon"}; break;
        default: kind = MessageKind::Notice{"maintenance tonight"};
      }
    }
    c.messages.push_back(message_of(std::move(from), std::move(kind), t, i));
  }
  return c;
}

const Conversation& timeline_fixture() {
  static const Conversation c = timeline_conversation();
  return c;
}

void BM_TimelineRows2000(benchmark::State& state) {
  const Conversation& c = timeline_fixture();
  for (auto _ : state) {
    auto rows = velk::chat::timeline_rows(c);
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_TimelineRows2000);

void BM_CopyMessages2000(benchmark::State& state) {
  const Conversation& c = timeline_fixture();
  for (auto _ : state) {
    std::vector<ChatMessage> out;
    out.reserve(c.messages.size());
    for (const ChatMessage& m : c.messages) out.push_back(m);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_CopyMessages2000);

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("velk_pairs", "Sidebar500=Sidebar500Baseline,TimelineRows2000=CopyMessages2000");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
