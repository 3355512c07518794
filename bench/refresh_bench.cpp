// The window's refresh after one message joins an open conversation of
// 2,000, against building the same rows alone.

#include <benchmark/benchmark.h>

#include "app_bench_fixture.hpp"
#include "velk/desktop/timeline/refresh.hpp"

namespace {

using namespace bench_app;

// Starts one message short, so the message added in the timed part is the 2,000th each time and
// the conversation does not grow from one iteration to the next.
void BM_refresh(benchmark::State& state) {
  App app(1999);
  int next = 1999;
  for (auto _ : state) {
    state.PauseTiming();
    chat::Conversation& dev = *app.view->chat.conversation("#dev");
    if (dev.messages.size() >= 2000) {
      dev.messages.pop_back();
      // The view must take in the removal before timing resumes, or the measured refresh would
      // handle a removal and an addition together.
      app.view->refresh();
    }
    state.ResumeTiming();
    (void)session::handle_line(app.view->chat, privmsg(next++));
    app.view->refresh();
  }
}

// Keeps the same cycle of 1,999 and 2,000 messages but builds the rows directly, with empty run
// keys and no unread anchor.
void BM_base_refresh(benchmark::State& state) {
  chat::Chat chat = session::new_chat();
  fill(chat, 1999);
  chat.current = *chat.conversation_index("#dev");
  const RunKeys runs;
  const std::optional<UnreadAnchor> anchor;
  int next = 1999;
  for (auto _ : state) {
    state.PauseTiming();
    chat::Conversation& dev = *chat.conversation("#dev");
    // No rebuild is needed after the removal, as the rows are made from the chat each time and
    // none are kept.
    if (dev.messages.size() >= 2000) dev.messages.pop_back();
    state.ResumeTiming();
    (void)session::handle_line(chat, privmsg(next++));
    benchmark::DoNotOptimize(conversation_rows(chat, *chat.conversation("#dev"), runs, anchor, chat::utc_day));
  }
}

BENCHMARK(BM_refresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_base_refresh)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("velk_pairs", "refresh=base_refresh");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
