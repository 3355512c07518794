/*
 * Finds the earliest match among a rule's patterns by running them together as one Oniguruma regex
 * set. A search picks the variant of the set that fits the anchors allowed at that point, builds
 * it if this is its first use, then walks the line in growing windows and copies the matched
 * groups out. Patterns go through compile_rewritten, which falls back to flattened look-behinds. A
 * search can also be logged to a sink and replayed later through run, which leaves the log alone.
 * Records hold a plain pointer to their scanner, so the scanner must still exist when they are
 * replayed.
 */
#include "chat/code/scanner.hpp"

#include <fmt/format.h>

#include <atomic>
#include <mutex>

#include "chat/code/hooks.hpp"
#include "chat/code/rewrite.hpp"

namespace velk::chat::code {

namespace {

// Retry limits of every search: far above what the embedded grammars need
// on ordinary code, low enough that a backtracking pattern gives up quickly.
constexpr unsigned long RETRY_LIMIT_IN_MATCH = 200'000;
constexpr unsigned long RETRY_LIMIT_IN_SEARCH = 2'000'000;
constexpr std::size_t FIRST_WINDOW = 256;

std::vector<SearchRecord>* g_record = nullptr;
std::atomic<std::size_t> g_uncompiled{0};

// With info, the message can include the part of the pattern at fault. A length of zero or less
// gives an empty string.
std::string error_text(int code, OnigErrorInfo* info = nullptr) {
  OnigUChar buf[ONIG_MAX_ERROR_MESSAGE_LEN];
  int n = info ? onig_error_code_to_str(buf, code, info) : onig_error_code_to_str(buf, code);
  return std::string(reinterpret_cast<char*>(buf), n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The source with \A or \G made unmatchable when not allowed here.
std::string anchored(std::string_view src, bool allow_a, bool allow_g) {
  std::string out;
  out.reserve(src.size());
  // An escape is consumed as a pair, so in \\A the second backslash belongs to the first and the A
  // stays a plain letter.
  for (std::size_t i = 0; i < src.size(); ++i) {
    if (src[i] == '\\' && i + 1 < src.size()) {
      char n = src[i + 1];
      if ((n == 'A' && !allow_a) || (n == 'G' && !allow_g))
        out += "\\x{FFFF}";
      else
        out += {'\\', n};
      ++i;
    } else {
      out += src[i];
    }
  }
  return out;
}

void ready_onig() {
  static std::once_flag ready;
  std::call_once(ready, [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
    onig_initialize(encodings, 1);
  });
}

int compile(OnigRegex* reg, std::string_view pattern, OnigErrorInfo* info) {
  auto* p = reinterpret_cast<const OnigUChar*>(pattern.data());
  // Ruby syntax stops numbering plain groups once a pattern has named ones.
  // ONIG_OPTION_CAPTURE_GROUP keeps both, so the group numbers that index a rule's captures hold.
  return onig_new(reg, p, p + pattern.size(), ONIG_OPTION_CAPTURE_GROUP, ONIG_ENCODING_UTF8, ONIG_SYNTAX_RUBY,
                  info);
}

// The pattern, or its rewritten form when Oniguruma refuses its look-behinds.
int compile_rewritten(OnigRegex* reg, std::string_view pattern, OnigErrorInfo* info) {
  int r = compile(reg, pattern, info);
  // Other errors are returned as they are; after a retry, code and info describe the rewritten
  // pattern.
  if (r == ONIGERR_INVALID_LOOK_BEHIND_PATTERN) r = compile(reg, detail::flatten_lookbehinds(pattern), info);
  return r;
}

}  // namespace

namespace detail {

std::optional<std::string> pattern_error(std::string_view pattern) {
  ready_onig();
  OnigRegex reg = nullptr;
  OnigErrorInfo info;
  int r = compile_rewritten(&reg, pattern, &info);
  if (r == ONIG_NORMAL) {
    onig_free(reg);
    return std::nullopt;
  }
  return error_text(r, &info);
}

using proto::Result;

Scanner::Scanner(std::vector<std::string> sources, std::vector<int> rules)
    : sources_(std::move(sources)), rules_(std::move(rules)) {
  // Noting which anchors occur lets search fold variants together: a scanner with neither anchor
  // uses slot 0 whatever the caller allows.
  for (const auto& s : sources_) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
      if (s[i] != '\\') continue;
      if (s[i + 1] == 'A') has_a_ = true;
      if (s[i + 1] == 'G') has_g_ = true;
      ++i;
    }
  }
}

Scanner::~Scanner() {
  for (auto& v : variants_) {
    // Freeing the set also frees the regexes in it; the match parameters were allocated apart from
    // it and need their own release.
    if (v.set) onig_regset_free(v.set);
    for (auto* p : v.params) onig_free_match_param(p);
  }
}

Result<std::optional<Match>> Scanner::search(std::string_view line, std::size_t start, bool allow_a,
                                             bool allow_g) {
  if (sources_.empty()) return std::nullopt;
  if (g_record) g_record->push_back({this, std::string(line), start, allow_a, allow_g});
  return run(line, start, allow_a, allow_g);
}

Result<std::optional<Match>> Scanner::run(std::string_view line, std::size_t start, bool allow_a, bool allow_g) {
  if (sources_.empty()) return std::nullopt;
  auto* s = reinterpret_cast<const OnigUChar*>(line.data());
  // Matches may start in a window after `start` that doubles each time
  // nothing starts in it: a regex set looks for each pattern's first
  // candidate up to its range, and a whole-line range made every search on a
  // long line scan to its end. The text seen stays the whole line; only \G
  // is left out past the first window.
  std::size_t from = start;
  std::size_t window = FIRST_WINDOW;
  int index = ONIG_MISMATCH;
  Variant* v = nullptr;
  while (true) {
    // Oniguruma takes \G to be where a search starts, so in a later window it would hold at
    // `from`, a place the caller did not name. Asking for the variant without it from then on
    // prevents that.
    auto found = variant(allow_a && has_a_, allow_g && has_g_ && from == start);
    if (!found) return std::unexpected(found.error());
    v = *found;
    // For a 1000-byte line searched from 0, the windows are 0 to 256, 256 to 768 and 768 to 1000.
    // The loop below moves the end past UTF-8 continuation bytes, so the next window starts on a
    // whole character.
    std::size_t to = line.size() - from > window ? from + window : line.size();
    while (to < line.size() && (static_cast<unsigned char>(line[to]) & 0xC0) == 0x80) ++to;
    int pos = 0;
    index = onig_regset_search_with_param(v->set, s, s + line.size(), s + from, s + to, ONIG_REGSET_POSITION_LEAD,
                                          ONIG_OPTION_NONE, v->params.data(), &pos);
    // Errors leave the loop here too, as they are negative codes other than ONIG_MISMATCH; they
    // are told apart below.
    if (index != ONIG_MISMATCH || to == line.size()) break;
    from = to;
    window *= 2;
  }
  if (index == ONIG_MISMATCH) return std::nullopt;
  // Exceeding a retry limit ends up here as an error, not as "no match".
  if (index < 0) return proto::fail(fmt::format("search failed: {}", error_text(index)));
  OnigRegion* region = onig_regset_get_region(v->set, index);
  Match m;
  m.rule = rules_[static_cast<std::size_t>(index)];
  // A group that took no part in the match has -1 for both offsets.
  m.begs.assign(region->beg, region->beg + region->num_regs);
  m.ends.assign(region->end, region->end + region->num_regs);
  return m;
}

Result<Scanner::Variant*> Scanner::variant(bool allow_a, bool allow_g) {
  ready_onig();
  // \A adds 2 and \G adds 1, so allowing \A alone gives slot 2.
  Variant& v = variants_[(allow_a ? 2 : 0) + (allow_g ? 1 : 0)];
  if (v.built) {
    if (!v.set) return proto::fail(error_);
    return &v;
  }
  // Set before compiling, so a failed build is not tried again: later calls see a null set and
  // return the stored error.
  v.built = true;
  std::vector<OnigRegex> regs;
  for (const auto& src : sources_) {
    std::string pattern = (has_a_ || has_g_) ? anchored(src, allow_a, allow_g) : src;
    OnigRegex reg = nullptr;
    OnigErrorInfo info;
    int r = compile_rewritten(&reg, pattern, &info);
    if (r != ONIG_NORMAL) {
      // A pattern this Oniguruma does not take matches nothing.
      r = compile(&reg, "(?!)", &info);
      if (r != ONIG_NORMAL) {
        for (auto* x : regs) onig_free(x);
        error_ = fmt::format("pattern {} does not compile: {}", src, error_text(r, &info));
        return proto::fail(error_);
      }
      // Counted per variant built, so one source can add more than one.
      ++g_uncompiled;
    }
    regs.push_back(reg);
  }
  // From here the set owns the regexes; if it can't be made, they are still ours to free.
  int r = onig_regset_new(&v.set, static_cast<int>(regs.size()), regs.data());
  if (r != ONIG_NORMAL) {
    for (auto* x : regs) onig_free(x);
    v.set = nullptr;
    error_ = fmt::format("patterns do not combine: {}", error_text(r));
    return proto::fail(error_);
  }
  // The search takes an array with one parameter block per regex, in the order of the set.
  for (std::size_t i = 0; i < regs.size(); ++i) {
    OnigMatchParam* mp = onig_new_match_param();
    onig_initialize_match_param(mp);
    onig_set_retry_limit_in_match_of_match_param(mp, RETRY_LIMIT_IN_MATCH);
    onig_set_retry_limit_in_search_of_match_param(mp, RETRY_LIMIT_IN_SEARCH);
    v.params.push_back(mp);
  }
  return &v;
}

bool recording_searches() { return g_record != nullptr; }

}  // namespace detail

void record_searches(std::vector<SearchRecord>* sink) { g_record = sink; }

std::size_t uncompiled_patterns() { return g_uncompiled.load(); }

std::size_t replay_searches(const std::vector<SearchRecord>& records) {
  std::size_t found = 0;
  for (const auto& r : records) {
    auto* sc = static_cast<detail::Scanner*>(const_cast<void*>(r.scanner));
    auto m = sc->run(r.line, r.start, r.allow_a, r.allow_g);
    // Failed searches and searches without a match both count as not found.
    if (m && *m) ++found;
  }
  return found;
}

}  // namespace velk::chat::code
