// The switcher's filter over 10,000 entries against a plain ASCII
// case-insensitive substring scan of the same pre-built texts, and one emoji
// search keystroke of the picker against the bare search (tools/bench prints
// the ratios).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "velk/chat/rich/emoji.hpp"
#include "velk/desktop/manual_executor.hpp"
#include "velk/desktop/pickers/emoji_picker.hpp"
#include "velk/desktop/pickers/switcher.hpp"
#include "velk/proto/unicode.hpp"

namespace {

using namespace velk::desktop;

constexpr int ENTRIES = 10000;

// The last 20 entries, from index 9980, have the detail "Late topic" and the others "Topic " with
// their number. The query "late" therefore finds nothing until the end of the list.
std::vector<SwitcherEntry> entries() {
  std::vector<SwitcherEntry> out;
  out.reserve(ENTRIES);
  for (int i = 0; i < ENTRIES; ++i) {
    std::string n = std::to_string(i);
    out.push_back({"#chan" + n, "Channel " + n, i >= ENTRIES - 20 ? "Late topic" : "Topic " + n});
  }
  return out;
}

// Picked by the benchmark argument. "chan" matches each entry, so a limited scan can stop early;
// "late" matches just the final 20; "zzzz" matches none and forces a full scan.
const char* const QUERIES[] = {"chan", "late", "zzzz"};

void BM_switcher_filter(benchmark::State& state) {
  ManualExecutor ex;
  auto view = Switcher::make(ex, entries());
  const char* query = QUERIES[state.range(0)];
  for (auto _ : state) {
    view->on_input_changed(query);
    benchmark::DoNotOptimize(view->matches().data());
  }
}

void BM_ascii_scan(benchmark::State& state) {
  std::vector<std::string> texts;
  // Joins and lowercases the three fields before timing starts, so the loop pays for the search
  // alone. detail is dereferenced unchecked, which holds because entries() always sets it.
  for (const auto& e : entries()) texts.push_back(velk::proto::unicode::ascii_lower(e.key + " " + e.label + " " + *e.detail));
  const char* query = QUERIES[state.range(0)];
  std::vector<std::size_t> found;
  for (auto _ : state) {
    std::string q = velk::proto::unicode::ascii_lower(query);
    found.clear();
    // Stops at the switcher's own result limit, so the baseline collects no more matches than
    // that.
    for (std::size_t i = 0; i < texts.size() && found.size() < switcher::LIMIT; ++i) {
      if (texts[i].find(q) != std::string::npos) found.push_back(i);
    }
    benchmark::DoNotOptimize(found.data());
  }
}

BENCHMARK(BM_switcher_filter)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_ascii_scan)->Arg(0)->Arg(1)->Arg(2);

// Reuses one picker and replaces its rows for the same query each time, so building the picker is
// not measured.
void BM_emoji_keystroke(benchmark::State& state) {
  ManualExecutor ex;
  auto view = EmojiPicker::make(ex, {"\U0001F44D", "\U0001F389"});
  for (auto _ : state) {
    view->set_rows("smi");
    benchmark::DoNotOptimize(view->tabs().data());
  }
}

// Runs the search by itself with the same query and recent emoji as the picker, leaving the
// picker's own row handling as the difference.
void BM_emoji_search(benchmark::State& state) {
  std::vector<std::string> recent{"\U0001F44D", "\U0001F389"};
  for (auto _ : state) {
    auto rows = velk::chat::search_emoji("smi", recent, {15, 0}, 9);
    benchmark::DoNotOptimize(rows.data());
  }
}

BENCHMARK(BM_emoji_keystroke);
BENCHMARK(BM_emoji_search);

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("velk_pairs", "switcher_filter=ascii_scan,emoji_keystroke=emoji_search");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
