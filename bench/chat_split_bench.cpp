// Cutting a 1 MB paste into outgoing texts against splitting it at line feeds.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "velk/chat/chat.hpp"

namespace {

using velk::chat::Chat;

// 10,000 lines of about 100 bytes: paragraphs, list items and two fenced
// blocks of 200 lines.
const std::string& paste() {
  // Built once, on the first call, and returned by reference, so both benchmarks cut the very same
  // text and building it stays outside their loops.
  static const std::string text = [] {
    std::string out;
    const std::string filler(88, 'w');
    for (int k = 0; k < 10000; ++k) {
      // The opener is added on top of the pass's own line: k = 3000 yields the fence and then
      // "text 3000", 3001 to 3198 yield code lines, and 3199 yields only the closer.
      if (k == 3000 || k == 7000) out += "```diff\n";
      bool in_fence = (k > 3000 && k < 3199) || (k > 7000 && k < 7199);
      if (k == 3199 || k == 7199) {
        out += "```\n";
        continue;
      }
      if (in_fence) {
        out += "+ code " + filler + "\n";
      } else if (k % 10 == 9) {
        out += "\n";
      } else if (k % 10 >= 6) {
        out += "- item " + filler + "\n";
      } else {
        out += "text " + std::to_string(k) + " " + filler + "\n";
      }
    }
    return out;
  }();
  return text;
}

Chat registered(std::uint64_t max_bytes, std::uint64_t max_lines) {
  Chat chat = Chat::with_options("", "server", {}, velk::chat::ChatOptions::desktop());
  chat.clock = [] { return velk::proto::UtcTime::from_unix(1'772'357'400, 0); };
  velk::irc::RegistrationSummary s;
  s.nick = "ada";
  // The limits enter with the registration, so each pair in kLimits needs a Chat of its own.
  s.multiline = velk::irc::MultilineLimits{max_bytes, max_lines};
  chat.on_registered(s);
  return chat;
}

// Indexed by the benchmark's argument: Arg(0) is 4096 bytes and 100 lines, Arg(1) 65536 bytes and
// 2000 lines.
const std::pair<std::uint64_t, std::uint64_t> kLimits[] = {{4096, 100}, {65536, 2000}};

void BM_MessageTexts1MB(benchmark::State& state) {
  auto [bytes, lines] = kLimits[state.range(0)];
  Chat chat = registered(bytes, lines);
  const std::string& text = paste();
  for (auto _ : state) {
    auto texts = chat.message_texts(text, false);
    benchmark::DoNotOptimize(texts);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_SplitLinesBaseline(benchmark::State& state) {
  const std::string& text = paste();
  for (auto _ : state) {
    std::vector<std::string> lines;
    lines.reserve(10001);
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (!lf) lf = end;
      // Leaves the line feed out; a blank line has p == lf and gives an empty string. The paste
      // ends in a line feed, so p lands on end without an extra line.
      lines.emplace_back(p, lf);
      p = lf + 1;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_MessageTexts1MB)->Arg(0)->Arg(1);
// The baseline ignores its argument; it takes the same ones so that each MessageTexts1MB case has
// a counterpart with the same suffix.
BENCHMARK(BM_SplitLinesBaseline)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("velk_pairs", "MessageTexts1MB=SplitLinesBaseline");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
