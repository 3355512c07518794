#pragma once

// The patterns of one rule as Oniguruma regex sets.

#include <oniguruma.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/proto/error.hpp"

namespace velk::chat::code::detail {

// The rule id a scanner reports for the end or while pattern of its rule.
constexpr int END_RULE = -1;

// A match with its groups copied out of the regex set, which the next
// search on it overwrites.
struct Match {
  int rule = 0;
  std::vector<int> begs, ends;
  [[nodiscard]] int groups() const { return static_cast<int>(begs.size()); }
  [[nodiscard]] int beg(int i) const { return i < groups() ? begs[static_cast<std::size_t>(i)] : -1; }
  [[nodiscard]] int end(int i) const { return i < groups() ? ends[static_cast<std::size_t>(i)] : -1; }
};

// Patterns with the rule ids they report, compiled on first use into one
// regex set per variant of the \A and \G anchors.
class Scanner {
 public:
  Scanner(std::vector<std::string> sources, std::vector<int> rules);
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // The earliest match from `start`, none when nothing matches.
  proto::Result<std::optional<Match>> search(std::string_view line, std::size_t start, bool allow_a, bool allow_g);
  // The same search, never recorded.
  proto::Result<std::optional<Match>> run(std::string_view line, std::size_t start, bool allow_a, bool allow_g);

 private:
  struct Variant {
    OnigRegSet* set = nullptr;
    std::vector<OnigMatchParam*> params;
    bool built = false;
  };

  proto::Result<Variant*> variant(bool allow_a, bool allow_g);

  std::vector<std::string> sources_;
  std::vector<int> rules_;
  bool has_a_ = false, has_g_ = false;
  std::array<Variant, 4> variants_;
  std::string error_;
};

// Why Oniguruma refuses a pattern, even rewritten; none when it takes it.
std::optional<std::string> pattern_error(std::string_view pattern);

// Whether searches are being recorded, when scanners keep every variant
// they build.
bool recording_searches();

}  // namespace velk::chat::code::detail
