// The network thread's inbound path, against a plain cross-thread channel,
// and the local time labels, against the C library's own formatting.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "support/fake_irc.hpp"
#include "velk/desktop/manual_executor.hpp"
#include "velk/desktop/net/irc_thread.hpp"
#include "velk/desktop/time/labels.hpp"

namespace {

using namespace velk;
using namespace std::chrono_literals;

// Both network benchmarks send this many lines and drain() waits for the same number. If fewer
// were sent than awaited, drain() would not return.
constexpr int LINES = 100'000;

// The lines are moved away by whoever sends them, so each iteration needs a new set, built while
// timing is paused.
std::vector<irc::Line> make_lines() {
  std::vector<irc::Line> lines;
  lines.reserve(LINES);
  for (int i = 0; i < LINES; ++i) {
    auto line = irc::Line::make("PRIVMSG", "#team", "message number " + std::to_string(i) + " of the benchmark");
    line.source = "bob!b@example.org";
    lines.push_back(std::move(line));
  }
  return lines;
}

// Takes events on this thread until `n` lines have come.
std::size_t drain(desktop::ManualExecutor& ex, desktop::UiReceiver<desktop::NetEvent>& rx, std::size_t n) {
  std::size_t lines = 0;
  rx.start([&](std::vector<desktop::NetEvent> batch) {
    // Events of other kinds add zero, so they cannot end the wait early. A batch is counted whole,
    // so the total may pass n.
    for (const auto& e : batch) lines += e.get<desktop::NetEvent::Line>() != nullptr;
  });
  while (lines < n) ex.wait_and_run(100ms);
  return lines;
}

// The timed part runs from starting the network thread until the last line reaches this thread.
// The scripted connector hands over a link already loaded with the lines, so no real network takes
// part.
void BM_net_lines(benchmark::State& state) {
  desktop::ManualExecutor ex;
  for (auto _ : state) {
    state.PauseTiming();
    auto link = std::make_shared<core::testing::FakeLink>();
    link->push_lines(make_lines());
    core::testing::ScriptedConnector script;
    script.add(core::testing::Outcome::succeed(link));
    desktop::NetOptions options;
    options.connector = script.connector();
    // Takes usage events and drops them.
    options.usage = [](const proto::TelemetryEvent&) {};
    state.ResumeTiming();
    auto thread = desktop::start_irc_thread(ex, irc::Config::make("irc.example", 6697, "ada"), {}, std::nullopt,
                                            std::move(options));
    benchmark::DoNotOptimize(drain(ex, thread.events, LINES));
    state.PauseTiming();
    { auto gone = std::move(thread); }
    // The thread object has just been destroyed with timing paused. Running what is still queued
    // on the executor here keeps it out of the next timed iteration.
    ex.run_ready();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * LINES);
}

// Sends the same events through a bare UI channel and the same drain(), so the difference from
// BM_net_lines is what the network thread adds.
void BM_base_net_lines(benchmark::State& state) {
  desktop::ManualExecutor ex;
  for (auto _ : state) {
    state.PauseTiming();
    auto lines = make_lines();
    state.ResumeTiming();
    auto [tx, rx] = desktop::make_ui_channel<desktop::NetEvent>(ex);
    // The lambda owns both the sender and the lines, and must be mutable to move out of them.
    std::thread producer([tx = std::move(tx), lines = std::move(lines)]() mutable {
      for (auto& l : lines) tx.send(desktop::NetEvent{desktop::NetEvent::Line{std::move(l)}});
    });
    benchmark::DoNotOptimize(drain(ex, rx, LINES));
    // A std::thread destroyed while still joinable ends the program, so the join has to come
    // before the iteration closes.
    producer.join();
  }
  state.SetItemsProcessed(state.iterations() * LINES);
}

constexpr int INSTANTS = 10'000;

// 10,000 steps of 7 minutes cover about 48 days from 25 March 2024, so in the zone set by main()
// they include the change to summer time on 31 March.
std::vector<desktop::Instant> instants() {
  std::vector<desktop::Instant> out;
  const desktop::Instant start = desktop::Instant(std::chrono::sys_days(std::chrono::year(2024) / 3 / 25));
  for (int i = 0; i < INSTANTS; ++i) out.push_back(start + std::chrono::minutes(7) * i);
  return out;
}

void BM_time_label(benchmark::State& state) {
  const auto ts = instants();
  // The middle instant serves as now, which puts about half of the instants in the past and half
  // in the future.
  const desktop::Instant now = ts[INSTANTS / 2];
  for (auto _ : state) {
    for (const auto& t : ts) benchmark::DoNotOptimize(desktop::local_time_label(t, now));
  }
  state.SetItemsProcessed(state.iterations() * INSTANTS);
}

// Converts both the instant and now on each turn, as a label relative to now needs both. b is
// otherwise unused and DoNotOptimize keeps its conversion from being removed.
void BM_base_time_label(benchmark::State& state) {
  const auto ts = instants();
  const std::time_t now = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(ts[INSTANTS / 2]));
  for (auto _ : state) {
    for (const auto& t : ts) {
      const std::time_t secs = std::chrono::system_clock::to_time_t(
          std::chrono::time_point_cast<std::chrono::system_clock::duration>(t));
      std::tm a{};
      std::tm b{};
      ::localtime_r(&secs, &a);
      ::localtime_r(&now, &b);
      char buf[16];
      // A result such as "Mon 01:00" takes 9 characters and a terminator, well within buf.
      const std::size_t n = std::strftime(buf, sizeof buf, "%a %H:%M", &a);
      benchmark::DoNotOptimize(std::string(buf, n));
      benchmark::DoNotOptimize(b);
    }
  }
  state.SetItemsProcessed(state.iterations() * INSTANTS);
}

// Much of the work happens on another thread while this one waits, so CPU time of the main thread
// would understate it. Wall time counts both.
BENCHMARK(BM_net_lines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_base_net_lines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_time_label)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_base_time_label)->Unit(benchmark::kMicrosecond);

}  // namespace

// The zone is fixed before any label is made, so results do not depend on the machine's setting.
// localtime_r is not required to reread TZ, hence the explicit tzset().
int main(int argc, char** argv) {
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  benchmark::AddCustomContext("velk_pairs", "net_lines=base_net_lines,time_label=base_time_label");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
