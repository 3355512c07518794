// A burst of 20000 live lines into the open conversation through
// Chat::handle_line, read markers handed over once at the end, against only
// parsing the same lines (tools/bench prints the ratio). The model has the
// desktop's notification filter with the default switches, as in the app.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "chat_bench_model.hpp"
#include "velk/chat/chat.hpp"
#include "velk/desktop/session/notices.hpp"
#include "velk/irc/line.hpp"

namespace {

using velk::chat::Chat;
using velk::irc::Line;
using velk::proto::UtcTime;

constexpr int kLines = 20000;
constexpr std::int64_t kBase = 1'772'357'400;  // 2026-03-01T09:30:00Z

// PRIVMSGs to #dev from 20 senders with time, msgid and account tags, as a
// server relays them.
std::vector<std::string> burst() {
  std::vector<std::string> out;
  out.reserve(kLines);
  for (int i = 0; i < kLines; ++i) {
    const std::string sender = fmt::format("user{}", i % 20);
    const std::string text = bench_text(i);
    out.push_back(fmt::format("@time={};msgid=b{};account={} :{}!u@host PRIVMSG #dev :{}",
                              format_rfc3339_millis(UtcTime::from_unix(kBase + i / 10)), i, sender, sender, text));
  }
  return out;
}

void BM_ParseBurst20000(benchmark::State& state) {
  const std::vector<std::string> in = burst();
  for (auto _ : state) {
    for (const std::string& raw : in) benchmark::DoNotOptimize(velk::irc::parse_line(raw));
  }
}
BENCHMARK(BM_ParseBurst20000);

void BM_HandleBurst20000(benchmark::State& state) {
  const std::vector<std::string> in = burst();
  Chat prepared = registered_bench_chat(kBase);
  prepared.open_conversation(prepared.ensure_conversation("#dev", velk::chat::ConversationKind::Channel));
  prepared.notify_filter = [prefs = velk::desktop::Prefs{}](std::string_view conversation,
                                                            const velk::chat::ChatMessage& m) {
    return velk::desktop::session::may_notify(conversation, m, prefs);
  };
  for (auto _ : state) {
    state.PauseTiming();
    Chat chat = prepared;
    state.ResumeTiming();
    for (const std::string& raw : in) benchmark::DoNotOptimize(chat.handle_line(*velk::irc::parse_line(raw)));
    const std::vector<Line> markers = chat.take_read_markers();
    state.PauseTiming();
    const bool one = markers.size() == 1;
    chat = Chat{};
    if (!one) {
      state.SkipWithError("not one read marker");
      break;
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HandleBurst20000);

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("velk_pairs", "HandleBurst20000=ParseBurst20000");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
