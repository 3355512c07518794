// Parsing and building IRC lines over a generated corpus of 100,000 lines.

#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/irc/line.hpp"

namespace {

using velk::irc::Line;

// What one outgoing PRIVMSG or TAGMSG carries.
struct Shape {
  // An empty batch means the message carries no batch tag, and text is empty for TAGMSG, which is
  // built with the target as its only parameter. client always holds something, since corpus()
  // puts "desktop" where it drew no client name.
  std::string command, target, text, client, batch;
};

// Each generated line goes into lines, but a shape is stored just for PRIVMSG and TAGMSG, so
// shapes is shorter and its indexes do not match those of lines.
struct Corpus {
  std::vector<std::string> lines;
  std::vector<Shape> shapes;
};

// Both bounds are included: word(rng, 3, 10) computes 3 + rng() % 8, which gives 3 to 10
// characters. min must not exceed max, as max = min - 1 would divide by zero.
std::string word(std::mt19937& rng, std::size_t min, std::size_t max) {
  static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::size_t n = min + rng() % (max - min + 1);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += letters[rng() % letters.size()];
  return s;
}

// Adds words until the length reaches n, then cuts to exactly n, so the resize never pads. The cut
// may fall inside a word or just after a space, and n = 0 gives an empty string.
std::string text(std::mt19937& rng, std::size_t min, std::size_t max) {
  std::size_t n = min + rng() % (max - min + 1);
  std::string s;
  while (s.size() < n) {
    if (!s.empty()) s += ' ';
    s += word(rng, 1, 9);
  }
  s.resize(n);
  return s;
}

// The static is filled once, on the first call, and shared by the four benchmarks. Each of them
// calls this before its state loop, which keeps the generation out of the measured time.
const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus c;
    // A fixed seed makes repeated runs of one build measure the same lines. Adding or removing a
    // draw shifts everything generated after it.
    std::mt19937 rng(20261215);
    auto nick = [&] { return word(rng, 3, 10); };
    auto source = [&](const std::string& n) { return n + "!" + n + "@" + word(rng, 4, 12) + ".example.org"; };
    for (int i = 0; i < 100000; ++i) {
      // The ranges below are percentages: 60 PRIVMSG, 15 membership and nick changes, 10 name
      // lists, 5 BATCH or CHATHISTORY, 5 TAGMSG, and 5 PING or error replies.
      unsigned kind = rng() % 100;
      std::string n = nick();
      std::string chan = "#" + word(rng, 3, 12);
      std::string line;
      if (kind < 60) {
        std::string msg = text(rng, 20, 300);
        // 10 + rng() % 50 stays within 10 to 59, so the minutes need no zero padding.
        line = "@time=2026-12-15T06:" + std::to_string(10 + rng() % 50) + ":00.123Z;msgid=" + word(rng, 16, 16) +
               ";account=" + n;
        std::string batch = rng() % 3 == 0 ? word(rng, 8, 8) : "";
        if (!batch.empty()) line += ";batch=" + batch;
        std::string client = rng() % 4 == 0 ? word(rng, 6, 12) : "";
        // The backslash pairs are IRCv3 tag escapes, \s for a space and \: for a semicolon, so
        // this value needs unescaping: abcdef\sv1\:42 stands for "abcdef v1;42".
        if (!client.empty()) line += ";+velk/client=" + client + "\\sv1\\:" + word(rng, 2, 4);
        line += " :" + source(n) + " PRIVMSG " + chan + " :" + msg;
        c.shapes.push_back({"PRIVMSG", chan, msg, client.empty() ? "desktop" : client, batch});
      } else if (kind < 75) {
        switch (rng() % 4) {
          case 0: line = ":" + source(n) + " JOIN " + chan + " " + n + " :" + text(rng, 5, 30); break;
          case 1: line = ":" + source(n) + " PART " + chan + " :" + text(rng, 0, 30); break;
          case 2: line = ":" + source(n) + " QUIT :Quit: " + text(rng, 0, 30); break;
          default: line = ":" + source(n) + " NICK " + nick(); break;
        }
      } else if (kind < 85) {
        line = ":irc.example.org 353 me = " + chan + " :";
        // One long trailing parameter of 50 nicks, eight of them marked with @ (k = 0, 7, ... 49).
        // A parser takes it as a single parameter, while the split baseline cuts it at each space.
        for (int k = 0; k < 50; ++k) line += (k ? " " : "") + std::string(k % 7 == 0 ? "@" : "") + nick();
      } else if (kind < 90) {
        if (rng() % 2)
          line = ":irc.example.org BATCH +" + word(rng, 8, 8) + " chathistory " + chan;
        else
          line = "CHATHISTORY TARGETS timestamp=2026-12-01T00:00:00.000Z timestamp=2026-12-15T00:00:00.000Z 50";
      } else if (kind < 95) {
        bool typing = rng() % 2;
        line = "@+typing=active :" + source(n) + " TAGMSG " + chan;
        if (!typing) line = "@+draft/react=\xF0\x9F\x91\x8D;+draft/reply=" + word(rng, 16, 16) + " :" + source(n) + " TAGMSG " + chan;
        c.shapes.push_back({"TAGMSG", chan, "", "desktop", ""});
      } else {
        line = rng() % 2 ? "PING :irc.example.org" : ":irc.example.org 421 me FOO :Unknown command";
      }
      c.lines.push_back(std::move(line));
    }
    return c;
  }();
  return c;
}

void BM_ParseLine(benchmark::State& state) {
  const auto& lines = corpus().lines;
  for (auto _ : state)
    for (const std::string& l : lines) benchmark::DoNotOptimize(velk::irc::parse_line(l));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_ParseLine)->Unit(benchmark::kMillisecond);

// Cuts at each space with no knowledge of IRC, as the floor for parse_line. clear() keeps the
// vector's capacity, so later lines reuse the storage.
void BM_SplitBaseline(benchmark::State& state) {
  const auto& lines = corpus().lines;
  std::vector<std::string_view> pieces;
  for (auto _ : state) {
    for (const std::string& l : lines) {
      pieces.clear();
      const char* p = l.data();
      const char* end = p + l.size();
      while (p < end) {
        const char* sp = static_cast<const char*>(std::memchr(p, ' ', static_cast<std::size_t>(end - p)));
        // The last piece has no space after it and runs to the end of the line. p then moves past
        // end, which stops the loop.
        if (sp == nullptr) sp = end;
        pieces.emplace_back(p, static_cast<std::size_t>(sp - p));
        p = sp + 1;
      }
      benchmark::DoNotOptimize(pieces.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_SplitBaseline)->Unit(benchmark::kMillisecond);

void BM_BuildAndSerialise(benchmark::State& state) {
  const auto& shapes = corpus().shapes;
  for (auto _ : state) {
    for (const Shape& s : shapes) {
      // Built from views of the parts, as a sender holds them.
      const velk::irc::TagView tags[] = {{"+velk/client", s.client}, {"batch", s.batch}};
      const std::string_view params[] = {s.target, s.text};
      // The spans drop what the shape lacks: the batch tag when it is empty, and the text for
      // anything but PRIVMSG. The view points into tags and params, so it must be used before they
      // leave scope.
      const velk::irc::LineView line{std::span(tags, s.batch.empty() ? 1 : 2), std::nullopt, s.command,
                                     std::span(params, s.command == "PRIVMSG" ? 2 : 1)};
      benchmark::DoNotOptimize(line.to_text());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(shapes.size()));
}
BENCHMARK(BM_BuildAndSerialise)->Unit(benchmark::kMillisecond);

// Does the same job by plain appending. Nothing is escaped and no colon marks the text as a
// trailing parameter, so this prices the copying and does not yield a line to send.
void BM_JoinBaseline(benchmark::State& state) {
  const auto& shapes = corpus().shapes;
  for (auto _ : state) {
    for (const Shape& s : shapes) {
      std::string out;
      // The fixed pieces need at most 24 bytes (14 for the client tag, 7 for the batch tag, 3
      // spaces), so the 32 spare bytes rule out a second allocation.
      out.reserve(s.client.size() + s.batch.size() + s.command.size() + s.target.size() + s.text.size() + 32);
      out += "@+velk/client=";
      out += s.client;
      if (!s.batch.empty()) {
        out += ";batch=";
        out += s.batch;
      }
      out += ' ';
      out += s.command;
      out += ' ';
      out += s.target;
      if (!s.text.empty()) {
        out += ' ';
        out += s.text;
      }
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(shapes.size()));
}
BENCHMARK(BM_JoinBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Each pair names a benchmark and its baseline without the BM_ prefix, so renaming a benchmark
  // means changing this string too.
  benchmark::AddCustomContext("velk_pairs", "ParseLine=SplitBaseline,BuildAndSerialise=JoinBaseline");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
