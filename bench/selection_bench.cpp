// The text of a selection across 2,000 rows, against looking up the same
// rows' texts and joining them with "\n".

#include <benchmark/benchmark.h>

#include "app_bench_fixture.hpp"
#include "velk/desktop/selection/selection.hpp"
#include "velk/desktop/timeline/refresh.hpp"

namespace {

using namespace bench_app;

struct Rows {
  chat::Chat chat = session::new_chat();
  std::vector<TimelineRow> rows;
  Rows() {
    fill(chat, 2000);
    chat.current = *chat.conversation_index("#dev");
    rows = conversation_rows(chat, *chat.conversation("#dev"), {}, std::nullopt, chat::utc_day);
  }
  [[nodiscard]] Selection all() const {
    return Selection{{0, 0}, {rows.size() - 1, row_text(chat, rows, rows.size() - 1).value_or("").size()}};
  }
};

void BM_selected_text(benchmark::State& state) {
  const Rows r;
  const Selection s = r.all();
  for (auto _ : state) benchmark::DoNotOptimize(selected_text(s, r.chat, r.rows));
}

// The rows' texts looked up and joined, with no selection to honour.
void BM_joined_texts(benchmark::State& state) {
  const Rows r;
  for (auto _ : state) {
    std::string out;
    bool any = false;
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
      const std::optional<std::string_view> t = row_text(r.chat, r.rows, i);
      if (!t) continue;
      if (any) out += '\n';
      out += *t;
      any = true;
    }
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK(BM_selected_text)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_joined_texts)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("velk_pairs", "selected_text=joined_texts");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
