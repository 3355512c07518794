// Reading daemon reply lines into Response values, against nlohmann's parse
// of the same text (a DOM without any typed reading).

#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "velk/core/ipc/response.hpp"

namespace {

// Builds two replies by joining raw string pieces and reads each with both the typed reader and
// nlohmann's parser. The who reply is an array of 1000 channels with nested members, claims,
// intents and landings; the conflict reply is mostly one object with 1000 keys. Both end in a line
// feed, which JSON allows as trailing whitespace, so the two readers get identical bytes.
std::string who_reply() {
  std::string line = R"({"kind":"who","channels":[)";
  for (int i = 0; i < 1000; ++i) {
    if (i > 0) line += ',';
    const std::string n = std::to_string(i);
    line += R"({"channel":"#team-)" + n + R"(","org":"acme","members":[)";
    for (int m = 0; m < 2; ++m) {
      if (m > 0) line += ',';
      // Names the two members of channel n agent<n>-0 and agent<n>-1. The claim and landing below
      // use the first and the intent the second, so for n = 12 they refer to agent12-0 and
      // agent12-1.
      const std::string nick = "agent" + n + "-" + std::to_string(m);
      line += R"({"nick":")" + nick + R"(","worktree":{"path":"/home/dev/src/velk-)" + n +
              R"(","branch":"feature/presence"},"session":"cc-a1b2c3","session_name":"presence panel","session_tool":"editor","paths":["src/presence/panel.cpp","src/presence/model.hpp"]})";
    }
    line += R"(],"claims":[{"nick":"agent)" + n +
            R"(-0","session":"cc-a1b2c3","task":"wire the presence panel","since":1765800000}],)";
    line += R"("intents":[{"nick":"agent)" + n +
            R"(-1","session":"cc-d4e5f6","summary":"rename the model","paths":["src/presence/model.hpp"],"expires":1765803600}],)";
    line += R"("landings":[{"nick":"agent)" + n +
            R"(-0","session":"cc-a1b2c3","branch":"main","subjects":["Presence panel"],"paths":["src/presence/panel.cpp"],"at":1765790000}]})";
  }
  line += "]}\n";
  return line;
}

std::string conflict_reply() {
  std::string line =
      R"({"kind":"conflict","channel":"#team","nick":"agent7","branch":"main","worktree":{"path":"/home/dev/src/velk","branch":"feature/x"},"same_lines":{)";
  for (int i = 0; i < 1000; ++i) {
    if (i > 0) line += ',';
    // The index makes each key distinct, as in src/module12/file.cpp; repeated keys would collapse
    // into one entry in the parsed object.
    line += R"("src/module)" + std::to_string(i) + R"(/file.cpp":[[12,15],[40,40]])";
  }
  line += R"(},"why":"conflict"})";
  line += "\n";
  return line;
}

void BM_reply_read(benchmark::State& state, const std::string& line) {
  for (auto _ : state) {
    auto r = velk::core::ipc::read_response(line);
    // read_response reports failure as a value, so it has to be checked here, and the run is
    // marked failed with the reader's own message. nlohmann's parse throws on bad text instead.
    if (!r) state.SkipWithError(r.error().display().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}

void BM_nlohmann_parse(benchmark::State& state, const std::string& line) {
  for (auto _ : state) {
    auto j = nlohmann::json::parse(line);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}

// The macro evaluates who_reply() as an argument of each call, so the string is built before the
// timed loop and lives until the function returns.
BENCHMARK_CAPTURE(BM_reply_read, who_1000, who_reply());
BENCHMARK_CAPTURE(BM_reply_read, conflict_1000, conflict_reply());
BENCHMARK_CAPTURE(BM_nlohmann_parse, who_1000, who_reply());
BENCHMARK_CAPTURE(BM_nlohmann_parse, conflict_1000, conflict_reply());

}  // namespace

int main(int argc, char** argv) {
  // Pairs the function names alone; the case names who_1000 and conflict_1000 are the same on both
  // sides.
  benchmark::AddCustomContext("velk_pairs", "reply_read=nlohmann_parse");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
