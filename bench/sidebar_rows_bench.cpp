// The window's sidebar row list on the 500-conversation model, against the
// chat model's sidebar alone (tools/bench prints the ratio).

#include <benchmark/benchmark.h>

#include "alloc_counter.hpp"
#include "chat_bench_model.hpp"
#include "velk/desktop/view/sidebar.hpp"

namespace {

// Times three ways of listing one large chat model: the window's rows, the model's own sidebar and
// the conversation candidates. The model is built on the first call and then shared by const
// reference, so whichever benchmark runs first builds it, before its loop. The first two also
// count allocations.
const velk::chat::Chat& model() {
  static const velk::chat::Chat chat = velk_bench::sidebar_model();
  return chat;
}

void BM_SidebarRows500(benchmark::State& state) {
  const velk::chat::Chat& chat = model();
  const velk::desktop::view::OpenGroups open{"#team1", "owner3"};
  // Taken after the model and the open groups exist, so what they allocated is already in the
  // starting count.
  const std::size_t before = g_allocations.load();
  for (auto _ : state) {
    auto rows = velk::desktop::view::sidebar_rows(chat, open);
    benchmark::DoNotOptimize(rows);
  }
  count_allocations(state, before);
}
BENCHMARK(BM_SidebarRows500);

void BM_ChatSidebar500(benchmark::State& state) {
  const velk::chat::Chat& chat = model();
  const std::size_t before = g_allocations.load();
  for (auto _ : state) {
    velk::chat::Sidebar bar = chat.sidebar();
    benchmark::DoNotOptimize(bar);
  }
  count_allocations(state, before);
}
BENCHMARK(BM_ChatSidebar500);

void BM_Candidates500(benchmark::State& state) {
  const velk::chat::Chat& chat = model();
  for (auto _ : state) {
    auto c = velk::desktop::session::conversation_candidates(chat);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_Candidates500);

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("velk_pairs", "SidebarRows500=ChatSidebar500");
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows; whatever is left over ends the program with 1 before
  // anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
