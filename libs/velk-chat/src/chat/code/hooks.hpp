#pragma once

// Counters and recorders of the highlighter for its tests and benchmarks.

#include <cstddef>
#include <string>
#include <vector>

namespace velk::chat::code {

// How many grammar patterns so far did not compile and match nothing.
std::size_t uncompiled_patterns();

// Every pattern of the embedded grammars that does not compile, even
// rewritten, with the reason; end and while patterns with their
// back-references filled in.
struct RefusedPattern {
  std::string grammar;
  std::string pattern;
  std::string reason;
};
std::vector<RefusedPattern> refused_patterns();

// Compiles every built-in grammar and builds the scanner of each of its
// rules (those without back-references), so no later highlight pays for a
// first use; returns how many scanners were built.
std::size_t build_all_scanners();

// Every scanner search made while recording.
struct SearchRecord {
  const void* scanner;  // opaque
  std::string line;
  std::size_t start;
  bool allow_a, allow_g;
};
void record_searches(std::vector<SearchRecord>* sink);
// Replays recorded searches without the tokenizer; returns matches found.
std::size_t replay_searches(const std::vector<SearchRecord>& records);

}  // namespace velk::chat::code
