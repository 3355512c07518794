// Agent message recognition and event reading, each against a baseline
// measured in the same run (tools/bench prints the ratios).

#include <benchmark/benchmark.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "alloc_counter.hpp"
#include "velk/proto/event.hpp"
#include "velk/proto/message.hpp"

namespace {

using velk::proto::Event;
using velk::proto::Message;

// Ordinary chat text of exactly 200 bytes. Its first byte already differs from the marker, so the
// baseline's comparison fails at once.
std::string plain_text() {
  std::string s;
  while (s.size() < 200) s += "the build is green again, merging the branch after lunch; ";
  s.resize(200);
  return s;
}

// The literal is split after \x01 because a hex escape takes in all hex digits that follow, and
// the A and C of ACTION would become part of it. The text shares 8 bytes with the VELK prefix
// before it differs.
std::string ctcp_action() { return "\x01" "ACTION waves at everyone and goes to fetch a coffee\x01"; }

// The allocation count is read after text has been copied in, so it covers the loop and not the
// setup. Passing text.data() to DoNotOptimize stops the compiler from computing the answer once
// for all iterations.
void BM_from_action_plain(benchmark::State& state, std::string text) {
  std::size_t before = g_allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.data());
    auto r = Message::from_action(text);
    benchmark::DoNotOptimize(r);
  }
  count_allocations(state, before);
}

void BM_memcmp_prefix(benchmark::State& state, std::string text) {
  std::size_t before = g_allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.data());
    // The size test comes first so memcmp cannot read past a short text. The 13 bytes are the
    // \x01, ACTION, a space, VELK and a space.
    bool marked = text.size() >= 13 && std::memcmp(text.data(), "\x01" "ACTION VELK ", 13) == 0;
    benchmark::DoNotOptimize(marked);
  }
  count_allocations(state, before);
}

BENCHMARK_CAPTURE(BM_from_action_plain, plain_text, plain_text());
BENCHMARK_CAPTURE(BM_from_action_plain, ctcp_action, ctcp_action());
BENCHMARK_CAPTURE(BM_memcmp_prefix, plain_text, plain_text());
BENCHMARK_CAPTURE(BM_memcmp_prefix, ctcp_action, ctcp_action());

// A push of 60 files with their changed lines (about 6 KB).
std::string push_event() {
  Event::Push push{"feature/presence-panel", "9f1c2d3e4b5a69788796a5b4c3d2e1f001122334", true, {}, {}, "main", {}};
  for (int i = 0; i < 5; ++i) push.subjects.push_back("Tidy the presence panel's row model, step " + std::to_string(i));
  for (int i = 0; i < 60; ++i) {
    std::string path = "apps/desktop/core/src/presence/row_" + std::to_string(i) + ".cpp";
    // Each path is stored twice, in the list and as the key of its changed ranges, so the JSON
    // repeats it. Each file has two ranges; for i = 3 they are 3 to 15 and 200 to 215.
    push.paths.push_back(path);
    push.lines[path] = {{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 12)}, {200, 215}};
  }
  return Event(push).to_json();
}

// A custom event with nested data (about 4 KB).
std::string custom_event() {
  std::string data = "{\"run\":{\"id\":\"r-1842\",\"ok\":true,\"stages\":[";
  for (int i = 0; i < 31; ++i) {
    // The comma goes before each stage but the first, which keeps the hand-built array valid JSON.
    if (i > 0) data += ',';
    data += "{\"name\":\"stage " + std::to_string(i) + "\",\"seconds\":" + std::to_string(12.5 + i) +
            ",\"cached\":false,\"steps\":[{\"cmd\":\"build\",\"exit\":0},{\"cmd\":\"test\",\"exit\":0,\"flaky\":null}]}";
  }
  // Closes the stages array, the run object and the data object, in that order.
  data += "]}}";
  return R"({"type":"custom","kind":"ci-report","text":"CI passed on main","data":)" + data + "}";
}

std::string text_event() { return R"({"type":"text","body":"taking the flaky login test, back in ten"})"; }

// Byte throughput is reported so that events of very different sizes can be compared.
void BM_event_from_json(benchmark::State& state, std::string text) {
  for (auto _ : state) {
    auto e = Event::from_json(text);
    // Without this check a rejected event would be timed as if it had been read, and would
    // probably look fast.
    if (!e) state.SkipWithError("unreadable event");
    benchmark::DoNotOptimize(e);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Builds a general JSON tree from the same text without turning it into an event. parse throws on
// malformed input, so it needs no check here.
void BM_nlohmann_parse(benchmark::State& state, std::string text) {
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(BM_event_from_json, push_60_paths, push_event());
BENCHMARK_CAPTURE(BM_event_from_json, custom_nested, custom_event());
BENCHMARK_CAPTURE(BM_event_from_json, small_text, text_event());
BENCHMARK_CAPTURE(BM_nlohmann_parse, push_60_paths, push_event());
BENCHMARK_CAPTURE(BM_nlohmann_parse, custom_nested, custom_event());
BENCHMARK_CAPTURE(BM_nlohmann_parse, small_text, text_event());

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("velk_pairs", "from_action_plain=memcmp_prefix,event_from_json=nlohmann_parse");
  // Records the actual input sizes with the results, as they change whenever the generators above
  // do.
  benchmark::AddCustomContext("push_60_paths_bytes", std::to_string(push_event().size()));
  benchmark::AddCustomContext("custom_nested_bytes", std::to_string(custom_event().size()));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
