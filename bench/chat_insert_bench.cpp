// Inbound messages into the chat model: a history batch of 2000 older lines
// and 2000 live lines into a full conversation, against copying the same
// parsed lines (tools/bench prints the ratios).

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "chat_bench_model.hpp"
#include "velk/chat/chat.hpp"
#include "velk/irc/line.hpp"

namespace {

using velk::chat::Chat;
using velk::chat::ChatOptions;
using velk::chat::ConversationKind;
using velk::irc::Line;
using velk::proto::UtcTime;

// Times Chat::handle_line on lines that lines() has already built and parsed, so neither
// formatting nor parsing falls inside a timed loop. Handling changes the model, so each pass works
// on a fresh copy of a prepared Chat, taken while the timer is paused. After a pass the trimmed
// count of #dev shows whether the messages really went in; a wrong count fails the run.
constexpr int kLines = 2000;
constexpr std::int64_t kBase = 1'772'357'400;  // 2026-03-01T09:30:00Z

// PRIVMSGs to #dev from 20 senders with time, msgid and account tags.
std::vector<Line> lines(std::int64_t first_second, std::string_view prefix, const char* batch) {
  std::vector<Line> out;
  out.reserve(kLines);
  for (int i = 0; i < kLines; ++i) {
    const std::string sender = fmt::format("user{}", i % 20);
    // Message i is stamped i seconds after first_second. The prefix keeps ids apart between sets,
    // so held5 and h5 are different messages.
    std::string raw = fmt::format("@time={};msgid={}{};account={}", format_rfc3339_millis(UtcTime::from_unix(first_second + i)),
                                  prefix, i, sender);
    // With "hist" the line carries the batch id that BM_HistoryBatch2000 enters in
    // history_batches; with nullptr it has no batch tag and stands for live traffic.
    if (batch) raw += fmt::format(";batch={}", batch);
    raw += fmt::format(" :{}!u@host PRIVMSG #dev :{}", sender, bench_text(i));
    out.push_back(*velk::irc::parse_line(raw));
  }
  return out;
}

Chat base_chat() {
  Chat chat = registered_bench_chat(kBase);
  chat.ensure_conversation("#dev", ConversationKind::Channel);
  return chat;
}

Chat chat_holding(int count, std::int64_t first_second) {
  Chat chat = base_chat();
  for (Line& l : lines(first_second, "held", nullptr)) {
    // Stops after count lines. lines() makes kLines of them, so a count above 2000 still yields
    // 2000.
    if (count-- == 0) break;
    chat.handle_line(std::move(l));
  }
  return chat;
}

void BM_CopyLines2000(benchmark::State& state) {
  const std::vector<Line> in = lines(kBase, "m", nullptr);
  for (auto _ : state) {
    std::vector<Line> out;
    out.reserve(in.size());
    for (const Line& l : in) out.push_back(l);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_CopyLines2000);

void BM_HistoryBatch2000(benchmark::State& state) {
  // The 100 held messages start 100,000 seconds after the batch's first line, so the whole batch
  // is older than they are.
  const Chat prepared = chat_holding(100, kBase + 100'000);
  const std::vector<Line> in = lines(kBase, "h", "hist");
  for (auto _ : state) {
    state.PauseTiming();
    Chat chat = prepared;
    chat.history_batches.insert("hist");
    state.ResumeTiming();
    for (const Line& l : in) benchmark::DoNotOptimize(chat.handle_line(l));
    state.PauseTiming();
    // 100 held and 2000 inserted make 2100; 100 trimmed leaves 2000.
    const bool inserted = chat.conversation("#dev")->trimmed == 100;
    // Frees the used model while the timer is paused; otherwise its destruction at the end of the
    // pass would be timed.
    chat = Chat{};
    if (!inserted) {
      state.SkipWithError("history not inserted");
      break;
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HistoryBatch2000);

void BM_LiveIntoFull2000(benchmark::State& state) {
  // The conversation already holds 2000 messages, so 2000 newer ones must push out just as many,
  // which the check on trimmed below expects.
  const Chat prepared = chat_holding(2000, kBase);
  const std::vector<Line> in = lines(kBase + 100'000, "l", nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    Chat chat = prepared;
    state.ResumeTiming();
    for (const Line& l : in) benchmark::DoNotOptimize(chat.handle_line(l));
    state.PauseTiming();
    const bool trimmed = chat.conversation("#dev")->trimmed == 2000;
    chat = Chat{};
    if (!trimmed) {
      state.SkipWithError("nothing trimmed");
      break;
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LiveIntoFull2000);

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("velk_pairs", "HistoryBatch2000=CopyLines2000,LiveIntoFull2000=CopyLines2000");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
