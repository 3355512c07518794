// 10,000 inbound messages through the window's pump in batches of 1,024
// with a 2,000-message conversation open, against the same lines through
// the session layer on a bare chat model.

#include <benchmark/benchmark.h>

#include "app_bench_fixture.hpp"

namespace {

using namespace bench_app;

constexpr int EVENTS = 10'000;
// 10,000 events make ten batches: nine full ones holding 9,216 and a last one of 784.
constexpr std::size_t BATCH = 1024;

// next starts after the 2,000 messages already open and keeps rising across iterations, so no
// message number is used twice.
void BM_pump(benchmark::State& state) {
  App app(2000);
  int next = 2000;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<NetEvent>> batches;
    for (int i = 0; i < EVENTS; ++i) {
      // Opens a new batch at each multiple of BATCH and reserves its room; the line below then
      // fills the newest one.
      if (i % BATCH == 0) batches.emplace_back().reserve(BATCH);
      batches.back().push_back(NetEvent{NetEvent::Line{privmsg(next++)}});
    }
    state.ResumeTiming();
    for (auto& batch : batches) app.view->apply_events(std::move(batch), app.view->current_key, app.view->generation);
    state.PauseTiming();
    // Runs the work the events left behind with timing paused, so it neither counts nor piles up
    // for the next iteration.
    app.drain();
    state.ResumeTiming();
  }
}

void BM_base_pump(benchmark::State& state) {
  chat::Chat chat = session::new_chat();
  fill(chat, 2000);
  // Makes #dev the current conversation. The index is dereferenced unchecked, so fill() must have
  // created it.
  chat.current = *chat.conversation_index("#dev");
  int next = 2000;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<irc::Line> lines;
    lines.reserve(EVENTS);
    for (int i = 0; i < EVENTS; ++i) lines.push_back(privmsg(next++));
    state.ResumeTiming();
    for (irc::Line& line : lines) benchmark::DoNotOptimize(session::handle_line(chat, std::move(line)));
  }
}

BENCHMARK(BM_pump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_base_pump)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("velk_pairs", "pump=base_pump");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
