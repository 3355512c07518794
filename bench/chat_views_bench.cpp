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

using velk_bench::kNow;
using velk_bench::sidebar_model;

// Times two read-only views, Chat::sidebar and timeline_rows, each beside a baseline that walks
// the same data and copies it. The fixtures are function-local statics, built on first use and
// then shared by both halves of a pair, so they must stay const. The sidebar model is fed through
// inbound lines, while the timeline's Conversation gets its messages pushed in directly and never
// passes through handle_line.
const Chat& sidebar_chat() {
  static const Chat chat = sidebar_model();
  return chat;
}

void BM_Sidebar500(benchmark::State& state) {
  const Chat& chat = sidebar_chat();
  // An error set before the loop makes the loop run no passes, so a model that is too small gives
  // a failure instead of a flattering time.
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
      // A conversation without messages keeps an empty optional as its newest time.
      if (!c.messages.empty()) newest = c.messages.back().time;
      rows.emplace_back(velk::irc::to_ascii_lowercase(c.name), c.unread, newest);
    }
    std::ranges::sort(rows, [](const Row& a, const Row& b) {
      // Newest first. An empty optional compares less than any time, so conversations without
      // messages sort last; equal times fall back to the lower-cased name.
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

// Picks one of nine event types by i % 9. The session follows i % 3, so a given event type comes
// with the same session each time: Commit, case 2, is always in s2.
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
  // Integer division: 604800 / 2000 gives 302 seconds, so the last message, at 1999 * 302, lies
  // 1102 seconds before kNow.
  const std::int64_t step = 7 * 86400 / 2000;
  for (int i = 0; i < 2000; ++i) {
    const std::int64_t t = start + i * step;
    // Each block of 20 messages repeats the same layout: slots 0 to 13 are texts, 14 and 15 agent
    // events, 16 to 18 quits, joins and parts, and 19 another event line.
    const int slot = i % 20;
    // Changes every five messages and repeats after 60: messages 0 to 4 come from user0, 5 to 9
    // from user1.
    const std::string sender = fmt::format("user{}", (i / 5) % 12);
    MessageKind kind;
    std::string from = sender;
    if (slot < 14) {
      kind = MessageKind::Text{fmt::format("message {} about the build", i)};
    } else if (slot < 16) {
      from = fmt::format("user{}-worker", (i / 20) % 3);
      // Halving gives both agent slots of a block the same event: 14 and 15 yield 7, a File; 34
      // and 35 yield 17, the Custom event. Successive blocks step through all nine types.
      kind = agent_kind(i / 2);
      // In every second block the later agent slot comes from velk-lander instead of a worker.
      if (i % 40 == 15) from = "velk-lander";
    } else if (slot == 16) {
      kind = MessageKind::Quit{"bye"};
      from = fmt::format("guest{}", i % 7);
    } else if (slot == 17) {
      kind = MessageKind::Join{};
      // i - 1 is the index of the quit just before, so the same guest returns: 16 and 17 both give
      // guest2.
      from = fmt::format("guest{}", (i - 1) % 7);  // back within a minute
    } else if (slot == 18) {
      // Blocks alternate between a part and a join. user3 parts at message 18 and joins again at
      // 78.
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
    // The rows are also destroyed inside the timed loop, as are the copies in BM_CopyMessages2000.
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
  // Leftover arguments that the library doesn't know end the program with 1 before anything runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
