// A TextMate grammar tokenizer on Oniguruma, following the semantics the
// grammars are written for: a stack of begin/end and begin/while rules, the
// earliest match over a rule's patterns (the earlier pattern on a tie),
// captures with their own patterns, back-references in end and while, and
// the \A and \G anchors. Injections are not supported.

#include <oniguruma.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "chat/rich/text.hpp"
#include "velk/chat/code/grammar.hpp"
#include "velk/proto/json.hpp"

namespace velk::chat::code {

namespace json = proto::json;
using proto::Error;
using proto::Result;

namespace {

// Retry limits of every search: far above what the embedded grammars need
// on ordinary code, low enough that a backtracking pattern gives up quickly.
constexpr unsigned long RETRY_LIMIT_IN_MATCH = 200'000;
constexpr unsigned long RETRY_LIMIT_IN_SEARCH = 2'000'000;
// Limit on the scanners one rule caches for different resolved end or while patterns. A rule whose
// end repeats text from its begin needs a new scanner for each such text, so the cache would
// otherwise grow with the input.
constexpr std::size_t MAX_BACKREF_SCANNERS = 64;

// ---- raw grammar --------------------------------------------------------

struct RawRule;

// One link in the chain of repositories visible to a rule, innermost first. It only points at the
// map inside a RawRule, so that rule must neither move nor die while the scope is in use.
struct RepoScope {
  const std::map<std::string, std::unique_ptr<RawRule>, std::less<>>* names = nullptr;
  const RepoScope* outer = nullptr;
};

// A rule as the JSON gives it, with includes still unresolved. Registry uses the address of a
// RawRule as its identity, so rules are held by unique_ptr and stay in place once read.
struct RawRule {
  std::optional<std::string> name, content_name, match, begin, end, while_, include;
  std::map<int, std::unique_ptr<RawRule>> captures, begin_captures, end_captures, while_captures;
  bool has_patterns = false;
  std::vector<std::unique_ptr<RawRule>> patterns;
  std::map<std::string, std::unique_ptr<RawRule>, std::less<>> repository;
  bool apply_end_last = false;
  const RepoScope* repo = nullptr;  // where "#name" includes are looked up
};

struct RawGrammar {
  std::string scope;
  std::unique_ptr<RawRule> root;
  // A deque keeps its elements in place on push_back. RawRule::repo and RepoScope::outer point at
  // them, and a vector would leave those pointers dangling when it grew.
  std::deque<RepoScope> scopes;
};

std::optional<std::string> string_member(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  if (m && m->is_string()) return m->as_string();
  return std::nullopt;
}

void read_rule(RawGrammar& g, const json::Value& v, RawRule& rule, const RepoScope* repo);

// Takes captures either as an object keyed by group number or as an array indexed by position. A
// key must be a number to its last character, so "1" is read and "1a" is ignored. The upper bound
// on the index also bounds the vector that compile_captures sizes by the largest index.
void read_captures(RawGrammar& g, const json::Value* v, std::map<int, std::unique_ptr<RawRule>>& out,
                   const RepoScope* repo) {
  if (!v) return;
  auto add = [&](int index, const json::Value& c) {
    if (!c.is_object() || index < 0 || index > 1000) return;
    auto r = std::make_unique<RawRule>();
    read_rule(g, c, *r, repo);
    out[index] = std::move(r);
  };
  if (v->is_object()) {
    for (const auto& [key, c] : v->as_object()) {
      int index = -1;
      auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
      if (ec == std::errc() && p == key.data() + key.size()) add(index, c);
    }
  } else if (v->is_array()) {
    int i = 0;
    for (const auto& c : v->as_array()) add(i++, c);
  }
}

void read_rule(RawGrammar& g, const json::Value& v, RawRule& rule, const RepoScope* repo) {
  if (!v.is_object()) return;
  rule.name = string_member(v, "name");
  rule.content_name = string_member(v, "contentName");
  rule.match = string_member(v, "match");
  rule.begin = string_member(v, "begin");
  rule.end = string_member(v, "end");
  rule.while_ = string_member(v, "while");
  rule.include = string_member(v, "include");
  // Grammars write this flag either as a boolean or as a number, so both forms are accepted.
  if (const json::Value* a = v.find("applyEndPatternLast")) {
    rule.apply_end_last = (a->kind() == json::Kind::Bool && a->as_bool()) ||
                          (a->kind() == json::Kind::Unsigned && a->as_unsigned() != 0);
  }
  if (const json::Value* r = v.find("repository"); r && r->is_object()) {
    // The new scope is in place before any child is read, so repository items, patterns and
    // captures all point at it. Names are looked up only on compiling, which lets items refer to
    // others that come later in the JSON.
    g.scopes.push_back(RepoScope{&rule.repository, repo});
    repo = &g.scopes.back();
    for (const auto& [key, item] : r->as_object()) {
      auto child = std::make_unique<RawRule>();
      read_rule(g, item, *child, repo);
      rule.repository.insert_or_assign(key, std::move(child));
    }
  }
  // Set after the repository is read, so a rule's own include sees its own repository first.
  rule.repo = repo;
  if (const json::Value* p = v.find("patterns"); p && p->is_array()) {
    rule.has_patterns = true;
    for (const auto& item : p->as_array()) {
      auto child = std::make_unique<RawRule>();
      read_rule(g, item, *child, repo);
      rule.patterns.push_back(std::move(child));
    }
  }
  read_captures(g, v.find("captures"), rule.captures, repo);
  read_captures(g, v.find("beginCaptures"), rule.begin_captures, repo);
  read_captures(g, v.find("endCaptures"), rule.end_captures, repo);
  read_captures(g, v.find("whileCaptures"), rule.while_captures, repo);
}

Result<std::unique_ptr<RawGrammar>> parse_grammar(std::string_view text, std::string_view scope) {
  auto value = json::parse(text);
  if (!value) return proto::fail(Error(value.error().display()).context(fmt::format("grammar {}", scope)));
  auto g = std::make_unique<RawGrammar>();
  g->scope = std::string(scope);
  g->root = std::make_unique<RawRule>();
  read_rule(*g, *value, *g->root, nullptr);
  g->root->has_patterns = true;
  // At the top level "name" is a title for people, not a scope, so the scope name takes its place.
  g->root->name = string_member(*value, "scopeName");
  return g;
}

// ---- compiled rules -----------------------------------------------------

std::optional<CodeStyle> name_style(const std::optional<std::string>& name) {
  // No style is different from a plain one: the tokenizer then lets the rule inherit the style
  // around it.
  if (!name) return std::nullopt;
  std::string_view n = *name;
  // The last of several space-separated scopes is the innermost.
  while (!n.empty()) {
    // Takes scopes from the right until one has a style. For "a.b c.d" it asks for c.d first and
    // falls back to a.b.
    auto sp = n.rfind(' ');
    std::string_view scope = sp == std::string_view::npos ? n : n.substr(sp + 1);
    if (auto s = scope_style(scope)) return s;
    if (sp == std::string_view::npos) break;
    n = n.substr(0, sp);
  }
  return std::nullopt;
}

// An escape is skipped as a pair, so \\1, an escaped backslash followed by a digit, is not taken
// for a back-reference.
bool has_backrefs(std::string_view src) {
  for (std::size_t i = 0; i + 1 < src.size(); ++i) {
    if (src[i] != '\\') continue;
    if (src[i + 1] >= '0' && src[i + 1] <= '9') return true;
    ++i;
  }
  return false;
}


// ---- look-behinds ----------------------------------------------------------
// This Oniguruma refuses look-behinds whose alternatives nest inside groups,
// such as (?<=(?:^|[^\\])\n), which grammars written for newer versions use.
// Such a body is rewritten as a flat alternation, (?<=^\n|[^\\]\n), when it
// holds no capture group and not too many alternatives.

constexpr std::size_t MAX_FLAT_ALTERNATIVES = 4096;

// Expects i at the opening bracket and returns the position after the closing one. A "]" that
// comes first, or right after "^", is an ordinary member: []a] is one class and gives 4. Nested
// classes are skipped by recursion, and an unclosed class runs to the end of s.
std::size_t skip_class(std::string_view s, std::size_t i) {
  ++i;
  if (i < s.size() && s[i] == '^') ++i;
  if (i < s.size() && s[i] == ']') ++i;
  while (i < s.size()) {
    if (s[i] == '\\') {
      i += 2;
    } else if (s[i] == '[') {
      i = skip_class(s, i);
    } else if (s[i] == ']') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return s.size();
}

// Expects i at an opening parenthesis and returns the position after its partner, or the end of s
// when there is none. Parentheses in escapes and classes don't count towards the depth.
std::size_t skip_group(std::string_view s, std::size_t i) {
  int depth = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c == '[') {
      i = skip_class(s, i);
      continue;
    }
    ++i;
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) return i;
  }
  return s.size();
}

// The groups flatten copies whole as a single atom. Any other group except (?: makes it give up.
bool is_lookaround(std::string_view s) {
  return s.starts_with("(?=") || s.starts_with("(?!") || s.starts_with("(?<=") || s.starts_with("(?<!");
}

// The alternatives of s from i up to an unmatched ")" (where i stops).
std::optional<std::vector<std::string>> flatten(std::string_view s, std::size_t& i) {
  // alts holds the finished alternatives and current the expansions of the branch being read. For
  // (?:^|[^\\])\n the inner call returns ^ and [^\\], append_each turns the single empty prefix
  // into those two, and the \n atom is then added to both, which gives ^\n and [^\\]\n.
  std::vector<std::string> alts;
  std::vector<std::string> current{""};
  // Combines each prefix with each option, keeping their order: 2 prefixes and 3 options give 6.
  // It returns false when the result is over the limit, and flatten then gives up.
  auto append_each = [&](const std::vector<std::string>& options) {
    std::vector<std::string> next;
    for (const auto& a : current)
      for (const auto& b : options) next.push_back(a + b);
    current = std::move(next);
    return current.size() <= MAX_FLAT_ALTERNATIVES;
  };
  while (i < s.size() && s[i] != ')') {
    if (s[i] == '|') {
      alts.insert(alts.end(), current.begin(), current.end());
      current = {""};
      ++i;
      continue;
    }
    std::size_t start = i;
    if (s.substr(i).starts_with("(?:")) {
      i += 3;
      auto inner = flatten(s, i);
      // Reaching the end of s here means the group was not closed.
      if (!inner || i >= s.size()) return std::nullopt;
      ++i;
      // A repeated group such as (?:a|b)* cannot be written out as a list of alternatives.
      if (i < s.size() && std::string_view("*+?{").find(s[i]) != std::string_view::npos) return std::nullopt;
      if (!append_each(*inner)) return std::nullopt;
      continue;
    }
    if (s[i] == '(') {
      // A capture group would be copied into several alternatives, which would shift the group
      // numbers that the capture rules depend on.
      if (!is_lookaround(s.substr(i))) return std::nullopt;
      i = skip_group(s, i);
    } else if (s[i] == '[') {
      i = skip_class(s, i);
    } else if (s[i] == '\\') {
      // The min keeps i inside s when the pattern ends in a lone backslash.
      i = std::min(i + 2, s.size());
    } else {
      ++i;
    }
    // A quantifier stays with its atom.
    if (i < s.size() && s[i] == '{') {
      auto close = s.find('}', i);
      if (close == std::string_view::npos) return std::nullopt;
      i = close + 1;
    } else if (i < s.size() && std::string_view("*+?").find(s[i]) != std::string_view::npos) {
      ++i;
    }
    // Takes a lazy or possessive mark along with the quantifier, so a+? stays one atom.
    if (i < s.size() && (s[i] == '?' || s[i] == '+')) ++i;
    std::string atom(s.substr(start, i - start));
    for (auto& c : current) c += atom;
  }
  alts.insert(alts.end(), current.begin(), current.end());
  if (alts.size() > MAX_FLAT_ALTERNATIVES) return std::nullopt;
  return alts;
}

// Copies the pattern and replaces only the look-behinds that flatten can expand. Escapes and
// classes are copied whole, so a "(?<=" inside a class is not mistaken for a group. If flatten
// gives up, the opening parenthesis is copied as it is and the scan goes on inside the group,
// where a nested look-behind may still be rewritten.
std::string flatten_lookbehinds(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '\\') {
      out.append(s.substr(i, 2));
      i += 2;
      continue;
    }
    if (s[i] == '[') {
      std::size_t end = skip_class(s, i);
      out.append(s.substr(i, end - i));
      i = end;
      continue;
    }
    if (s.substr(i).starts_with("(?<=") || s.substr(i).starts_with("(?<!")) {
      std::size_t j = i + 4;
      auto alts = flatten(s, j);
      if (alts && j < s.size() && s[j] == ')') {
        out.append(s.substr(i, 4));
        for (std::size_t k = 0; k < alts->size(); ++k) {
          if (k) out += '|';
          out += (*alts)[k];
        }
        out += ')';
        i = j + 1;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

// Marks a scanner's entry for the end or while pattern of the rule on top. Registry ids start at
// 0, so a negative value cannot clash with one.
constexpr int END_RULE = -1;

class Scanner;

// The compiled form of a RawRule. Rules name each other by registry id, which allows cycles. A
// Container only groups patterns, and a Capture holds at most one pattern, the container with its
// nested rules.
struct Rule {
  enum class Kind { Match, BeginEnd, BeginWhile, Container, Capture } kind = Kind::Container;
  std::optional<CodeStyle> name_cls, content_cls;
  std::string match;  // match, or begin
  std::string end;    // end, or while
  // When set, the end or while text is complete only after begin has matched, so its scanners are
  // cached by the resolved text in the maps below.
  bool end_backrefs = false;
  std::vector<int> captures, begin_captures, end_captures, while_captures;  // rule ids, -1 for none
  std::vector<int> patterns;
  bool apply_end_last = false;
  // Scanners, built on first use.
  std::unique_ptr<Scanner> scanner;
  std::map<std::string, std::unique_ptr<Scanner>, std::less<>> backref_scanners;
  std::unique_ptr<Scanner> while_scanner;
  std::map<std::string, std::unique_ptr<Scanner>, std::less<>> backref_while;
};

// A match with its groups copied out of the regex set, which the next
// search on it overwrites.
struct Match {
  int rule = 0;
  std::vector<int> begs, ends;
  [[nodiscard]] int groups() const { return static_cast<int>(begs.size()); }
  // A group beyond the match gives -1, the same value Oniguruma reports for a group that took no
  // part, so callers need a single test for both.
  [[nodiscard]] int beg(int i) const { return i < groups() ? begs[static_cast<std::size_t>(i)] : -1; }
  [[nodiscard]] int end(int i) const { return i < groups() ? ends[static_cast<std::size_t>(i)] : -1; }
};

// While this is set, searches are logged and the back-reference caches are not emptied, because
// the records keep raw pointers to the scanners.
std::vector<SearchRecord>* g_record = nullptr;
// Atomic because different grammars are tokenized under different locks and may build scanners at
// the same time. The count goes up per variant built, so one pattern can add to it more than once.
std::atomic<std::size_t> g_uncompiled{0};

// The patterns of one rule as Oniguruma regex sets, one per variant of the
// \A and \G anchors.
class Scanner {
 public:
  // sources and rules run in parallel: the pattern at index i belongs to the rule id at index i.
  // The scan notes which anchors occur at all, so that patterns without them need only one
  // variant.
  Scanner(std::vector<std::string> sources, std::vector<int> rules)
      : sources_(std::move(sources)), rules_(std::move(rules)) {
    for (const auto& s : sources_) {
      for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != '\\') continue;
        if (s[i + 1] == 'A') has_a_ = true;
        if (s[i + 1] == 'G') has_g_ = true;
        ++i;
      }
    }
  }
  ~Scanner() {
    // Freeing a regex set also frees the regexes in it, so only the match parameters are left to
    // free one by one.
    for (auto& v : variants_) {
      if (v.set) onig_regset_free(v.set);
      for (auto* p : v.params) onig_free_match_param(p);
    }
  }
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // The earliest match from `start`, none when nothing matches.
  Result<std::optional<Match>> search(std::string_view line, std::size_t start, bool allow_a, bool allow_g) {
    // A rule may have no patterns to look for, and then no regex set is built.
    if (sources_.empty()) return std::nullopt;
    if (g_record) g_record->push_back({this, std::string(line), start, allow_a, allow_g});
    return run(line, start, allow_a, allow_g);
  }

  // The search without the recording step, so that replay_searches can repeat a record without
  // adding a new one.
  Result<std::optional<Match>> run(std::string_view line, std::size_t start, bool allow_a, bool allow_g) {
    if (sources_.empty()) return std::nullopt;
    // An anchor that occurs in no pattern makes no difference, so its flag is dropped and the
    // calls share a variant.
    auto v = variant(allow_a && has_a_, allow_g && has_g_);
    if (!v) return std::unexpected(v.error());
    auto* s = reinterpret_cast<const OnigUChar*>(line.data());
    int pos = 0;
    // The whole line is passed with start as an offset, so look-behinds can still see the text
    // before it. With the position lead the leftmost match wins and the lower index wins a tie,
    // which makes the order of sources the order of priority.
    int index = onig_regset_search_with_param((*v)->set, s, s + line.size(), s + start, s + line.size(),
                                              ONIG_REGSET_POSITION_LEAD, ONIG_OPTION_NONE,
                                              (*v)->params.data(), &pos);
    if (index == ONIG_MISMATCH) return std::nullopt;
    // Any other negative result is an error, and it ends the whole highlight instead of counting
    // as no match.
    if (index < 0) return proto::fail(fmt::format("search failed: {}", error_text(index)));
    OnigRegion* region = onig_regset_get_region((*v)->set, index);
    Match m;
    m.rule = rules_[static_cast<std::size_t>(index)];
    m.begs.assign(region->beg, region->beg + region->num_regs);
    m.ends.assign(region->end, region->end + region->num_regs);
    return m;
  }

 private:
  struct Variant {
    // A built variant with a null set has failed. Later calls return the stored error instead of
    // compiling again.
    OnigRegSet* set = nullptr;
    std::vector<OnigMatchParam*> params;
    bool built = false;
  };

  static std::string error_text(int code, OnigErrorInfo* info = nullptr) {
    OnigUChar buf[ONIG_MAX_ERROR_MESSAGE_LEN];
    int n = info ? onig_error_code_to_str(buf, code, info) : onig_error_code_to_str(buf, code);
    return std::string(reinterpret_cast<char*>(buf), n > 0 ? static_cast<std::size_t>(n) : 0);
  }

  // The source with \A or \G made unmatchable when not allowed here.
  static std::string anchored(std::string_view src, bool allow_a, bool allow_g) {
    std::string out;
    out.reserve(src.size());
    for (std::size_t i = 0; i < src.size(); ++i) {
      // Escapes are handled as pairs, so the G in \\G, which follows an escaped backslash, stays a
      // letter. With \G not allowed, \Gfoo becomes \x{FFFF}foo.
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

  Result<Variant*> variant(bool allow_a, bool allow_g) {
    // Shared by all scanners, as the library must be initialized once before the first pattern is
    // compiled, whichever thread gets there first.
    static std::once_flag onig_ready;
    std::call_once(onig_ready, [] {
      OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
      onig_initialize(encodings, 1);
    });
    // The two flags form an index from 0 to 3: \A alone gives 2, \G alone 1, both 3.
    Variant& v = variants_[(allow_a ? 2 : 0) + (allow_g ? 1 : 0)];
    if (v.built) {
      if (!v.set) return proto::fail(error_);
      return &v;
    }
    v.built = true;
    std::vector<OnigRegex> regs;
    for (const auto& src : sources_) {
      std::string pattern = (has_a_ || has_g_) ? anchored(src, allow_a, allow_g) : src;
      OnigRegex reg = nullptr;
      OnigErrorInfo info;
      auto* p = reinterpret_cast<const OnigUChar*>(pattern.data());
      int r = onig_new(&reg, p, p + pattern.size(), ONIG_OPTION_CAPTURE_GROUP, ONIG_ENCODING_UTF8,
                       ONIG_SYNTAX_RUBY, &info);
      // Only this error is worth a second try, since flattening changes nothing but look-behinds.
      if (r == ONIGERR_INVALID_LOOK_BEHIND_PATTERN) {
        std::string flat = flatten_lookbehinds(pattern);
        auto* f = reinterpret_cast<const OnigUChar*>(flat.data());
        r = onig_new(&reg, f, f + flat.size(), ONIG_OPTION_CAPTURE_GROUP, ONIG_ENCODING_UTF8, ONIG_SYNTAX_RUBY,
                     &info);
      }
      if (r != ONIG_NORMAL) {
        // A pattern this Oniguruma does not take matches nothing.
        static constexpr std::string_view NEVER = "(?!)";
        // The placeholder keeps regs in step with rules_. Leaving the pattern out would shift the
        // later ones, and run would report the wrong rule for them.
        auto* q = reinterpret_cast<const OnigUChar*>(NEVER.data());
        r = onig_new(&reg, q, q + NEVER.size(), ONIG_OPTION_CAPTURE_GROUP, ONIG_ENCODING_UTF8, ONIG_SYNTAX_RUBY,
                     &info);
        if (r != ONIG_NORMAL) {
          for (auto* x : regs) onig_free(x);
          error_ = fmt::format("pattern {} does not compile: {}", src, error_text(r, &info));
          return proto::fail(error_);
        }
        ++g_uncompiled;
      }
      regs.push_back(reg);
    }
    // On success the set owns the regexes. On failure they still belong to this function, which
    // frees them.
    int r = onig_regset_new(&v.set, static_cast<int>(regs.size()), regs.data());
    if (r != ONIG_NORMAL) {
      for (auto* x : regs) onig_free(x);
      v.set = nullptr;
      error_ = fmt::format("patterns do not combine: {}", error_text(r));
      return proto::fail(error_);
    }
    // The search takes an array with one parameter object per regex, in the order of the set.
    for (std::size_t i = 0; i < regs.size(); ++i) {
      OnigMatchParam* mp = onig_new_match_param();
      onig_initialize_match_param(mp);
      onig_set_retry_limit_in_match_of_match_param(mp, RETRY_LIMIT_IN_MATCH);
      onig_set_retry_limit_in_search_of_match_param(mp, RETRY_LIMIT_IN_SEARCH);
      v.params.push_back(mp);
    }
    return &v;
  }

  std::vector<std::string> sources_;
  std::vector<int> rules_;
  bool has_a_ = false, has_g_ = false;
  std::array<Variant, 4> variants_;
  std::string error_;
};

}  // namespace

// ---- the set --------------------------------------------------------------

struct Entry;

// entries owns the grammars and by_scope points into it. Each Entry is allocated by itself, so the
// pointers stay good while the vector grows.
struct GrammarSet::Impl {
  std::vector<std::unique_ptr<Entry>> entries;
  std::unordered_map<std::string, Entry*> by_scope;
};

namespace {

// One root grammar's compiled rules; other grammars it includes are
// compiled into the same registry.
class Registry {
 public:
  Registry(const GrammarSet::Impl& set, const RawGrammar& base) : set_(set), base_(base) {}

  Result<int> root() { return compile(*base_.root, base_); }
  // The reference stays valid while more rules are added, because rules_ stores pointers. The id
  // must be a real one: neither -1 nor END_RULE may be passed.
  Rule& rule(int id) { return *rules_[static_cast<std::size_t>(id)]; }

  Result<Scanner*> scanner(int id, const std::string& end_source);
  Result<Scanner*> while_scanner(int id, const std::string& while_source);

 private:
  Result<int> compile(const RawRule& raw, const RawGrammar& grammar);
  Result<int> resolve_include(const RawRule& raw, const RawGrammar& grammar);
  Result<std::vector<int>> compile_captures(const std::map<int, std::unique_ptr<RawRule>>& caps,
                                            const RawGrammar& grammar);
  Result<void> collect(int id, std::vector<std::string>& sources, std::vector<int>& ids, std::set<int>& seen);
  Result<const RawGrammar*> grammar_of(std::string_view scope);

  const GrammarSet::Impl& set_;
  // The grammar "$base" stands for, even while rules of an included grammar are being compiled.
  const RawGrammar& base_;
  std::vector<std::unique_ptr<Rule>> rules_;
  // Compiles each raw rule once and lets a cycle find the id of a rule that is still being
  // compiled.
  std::unordered_map<const RawRule*, int> ids_;
  int nothing_ = -1;
};

}  // namespace

// One grammar and its lazily built state. The JSON is parsed at most once, whether the grammar is
// first needed as a root or through another's include. Its registry is built only when it serves
// as a root, so an included grammar is compiled again inside each registry that uses it.
struct Entry {
  GrammarInfo info;
  // Only a view, read at the first use, so the text given to GrammarSet::add must outlive the set.
  std::string_view json;
  std::once_flag parsed_once;
  Result<std::unique_ptr<RawGrammar>> raw = proto::fail("not parsed");
  std::unique_ptr<Syntax> syntax;
  // The compiled rules of this grammar as a root, under their own guard.
  std::once_flag compiled_once;
  std::unique_ptr<Registry> registry;
  Result<int> root_rule = proto::fail("not compiled");
  // Held for a whole highlight, since tokenizing builds scanners in the registry as it goes and
  // each search overwrites the regions of its regex set.
  std::mutex tokenize;

  const RawGrammar* parsed() {
    // Two root grammars may include this one from different threads, so parsing needs its own
    // guard apart from the tokenize lock.
    std::call_once(parsed_once, [&] { raw = parse_grammar(json, info.scope); });
    return raw ? raw->get() : nullptr;
  }
};

namespace {

// Has three outcomes: the grammar, a null pointer when no grammar has that scope, and an error
// when it exists but does not parse. Only the last one makes compiling fail.
Result<const RawGrammar*> Registry::grammar_of(std::string_view scope) {
  auto it = set_.by_scope.find(std::string(scope));
  if (it == set_.by_scope.end()) return nullptr;
  const RawGrammar* g = it->second->parsed();
  if (!g) return std::unexpected(it->second->raw.error());
  return g;
}

Result<std::vector<int>> Registry::compile_captures(const std::map<int, std::unique_ptr<RawRule>>& caps,
                                                    const RawGrammar& grammar) {
  std::vector<int> out;
  if (caps.empty()) return out;
  // Indexed by group number, with -1 in the gaps: captures for groups 1 and 3 give four entries,
  // of which 0 and 2 are -1. The map is sorted, so its last key is the largest.
  out.assign(static_cast<std::size_t>(caps.rbegin()->first) + 1, -1);
  for (const auto& [index, raw] : caps) {
    int id = static_cast<int>(rules_.size());
    rules_.push_back(std::make_unique<Rule>());
    Rule& r = *rules_.back();
    r.kind = Rule::Kind::Capture;
    r.name_cls = name_style(raw->name);
    r.content_cls = name_style(raw->content_name);
    if (raw->has_patterns) {
      // The same raw rule is compiled a second time as an ordinary rule, and the capture refers to
      // it as its one pattern. Tokenizer::captures later uses that pattern as the root of a nested
      // run.
      auto container = compile(*raw, grammar);
      if (!container) return std::unexpected(container.error());
      r.patterns.push_back(*container);
    }
    out[static_cast<std::size_t>(index)] = id;
  }
  return out;
}

Result<int> Registry::resolve_include(const RawRule& raw, const RawGrammar& grammar) {
  const std::string& inc = *raw.include;
  // One empty container shared by all includes that cannot be resolved. It adds no patterns to a
  // scanner, so a missing name costs the grammar that one include and no more.
  auto nothing = [&] {
    if (nothing_ < 0) {
      nothing_ = static_cast<int>(rules_.size());
      rules_.push_back(std::make_unique<Rule>());
    }
    return nothing_;
  };
  auto in_repo = [&](const RawRule& from, std::string_view name, const RawGrammar& g) -> Result<int> {
    // Goes from the innermost repository outwards, so an inner name hides an outer one.
    for (const RepoScope* s = from.repo; s; s = s->outer) {
      if (auto it = s->names->find(name); it != s->names->end()) return compile(*it->second, g);
    }
    return nothing();
  };
  if (inc.starts_with('#')) return in_repo(raw, std::string_view(inc).substr(1), grammar);
  // "$self" is the grammar the include is written in, while "$base" is the one being highlighted.
  // They differ once one grammar has been included by another.
  if (inc == "$self") return compile(*grammar.root, grammar);
  if (inc == "$base") return compile(*base_.root, base_);
  std::string_view scope = inc;
  std::string_view name;
  // An include such as "source.x#y" names the rule y in the repository of the grammar source.x.
  if (auto hash = scope.find('#'); hash != std::string_view::npos) {
    name = scope.substr(hash + 1);
    scope = scope.substr(0, hash);
  }
  auto other = grammar_of(scope);
  if (!other) return std::unexpected(other.error());
  if (!*other) return nothing();
  if (name.empty()) return compile(*(*other)->root, **other);
  return in_repo(*(*other)->root, name, **other);
}

// Returns the id of the compiled rule. The id is entered in ids_ before any child is compiled, so
// a rule that reaches itself through an include gets its own id back instead of recursing without
// end.
Result<int> Registry::compile(const RawRule& raw, const RawGrammar& grammar) {
  if (auto it = ids_.find(&raw); it != ids_.end()) return it->second;
  if (raw.include && !raw.match && !raw.begin) {
    // An include is the rule it names; give it a container so cycles resolve.
    int id = static_cast<int>(rules_.size());
    rules_.push_back(std::make_unique<Rule>());
    ids_[&raw] = id;
    auto target = resolve_include(raw, grammar);
    if (!target) return std::unexpected(target.error());
    rule(id).patterns.push_back(*target);
    return id;
  }
  int id = static_cast<int>(rules_.size());
  rules_.push_back(std::make_unique<Rule>());
  ids_[&raw] = id;
  auto fill = [&](std::vector<int>& out, const std::map<int, std::unique_ptr<RawRule>>& caps) -> Result<void> {
    auto c = compile_captures(caps, grammar);
    if (!c) return std::unexpected(c.error());
    out = std::move(*c);
    return {};
  };
  // Filled on the side and moved into its slot last. Until then the slot holds an empty container,
  // which is enough because children take only the id.
  Rule r;
  r.name_cls = name_style(raw.name);
  r.content_cls = name_style(raw.content_name);
  r.apply_end_last = raw.apply_end_last;
  if (raw.match) {
    r.kind = Rule::Kind::Match;
    r.match = *raw.match;
    if (auto s = fill(r.captures, raw.captures); !s) return std::unexpected(s.error());
  } else if (raw.begin && (raw.end || raw.while_)) {
    // When a rule has both, while wins over end.
    r.kind = raw.while_ ? Rule::Kind::BeginWhile : Rule::Kind::BeginEnd;
    r.match = *raw.begin;
    r.end = raw.while_ ? *raw.while_ : *raw.end;
    r.end_backrefs = has_backrefs(r.end);
    if (auto s = fill(r.captures, raw.captures); !s) return std::unexpected(s.error());
    if (auto s = fill(r.begin_captures, raw.begin_captures); !s) return std::unexpected(s.error());
    if (auto s = fill(r.end_captures, raw.end_captures); !s) return std::unexpected(s.error());
    if (auto s = fill(r.while_captures, raw.while_captures); !s) return std::unexpected(s.error());
    // A plain "captures" serves for the begin, end and while matches that have no list of their
    // own. Only ids are copied, so the lists share the same capture rules.
    if (r.begin_captures.empty()) r.begin_captures = r.captures;
    if (r.end_captures.empty()) r.end_captures = r.captures;
    if (r.while_captures.empty()) r.while_captures = r.captures;
  } else {
    // A rule with begin but neither end nor while also lands here, and only its patterns count.
    r.kind = Rule::Kind::Container;
  }
  if (r.kind != Rule::Kind::Match) {
    for (const auto& p : raw.patterns) {
      auto child = compile(*p, grammar);
      if (!child) return std::unexpected(child.error());
      r.patterns.push_back(*child);
    }
  }
  *rules_[static_cast<std::size_t>(id)] = std::move(r);
  return id;
}

// Gathers the patterns that can start a rule, opening containers in place and keeping the
// grammar's order. A begin rule gives only its begin, as its inner patterns matter once it is on
// the stack. seen stops cycles, and a rule reached twice keeps its first and therefore stronger
// place.
Result<void> Registry::collect(int id, std::vector<std::string>& sources, std::vector<int>& ids,
                               std::set<int>& seen) {
  if (!seen.insert(id).second) return {};
  Rule& r = rule(id);
  switch (r.kind) {
    case Rule::Kind::Match:
    case Rule::Kind::BeginEnd:
    case Rule::Kind::BeginWhile:
      sources.push_back(r.match);
      ids.push_back(id);
      return {};
    case Rule::Kind::Container:
      for (std::size_t i = 0; i < r.patterns.size(); ++i) {
        if (auto s = collect(r.patterns[i], sources, ids, seen); !s) return s;
      }
      return {};
    case Rule::Kind::Capture:
      return {};
  }
  return {};
}

// Returns the scanner to use while the given rule is on top of the stack. The pointer belongs to
// the rule, and a later call may free it when the back-reference cache is emptied, so it is meant
// for immediate use.
Result<Scanner*> Registry::scanner(int id, const std::string& end_source) {
  Rule& r = rule(id);
  // A while pattern is checked by its own scanner at the start of a line, so only an end pattern
  // makes this scanner depend on the resolved text.
  bool backref = r.kind == Rule::Kind::BeginEnd && r.end_backrefs;
  if (!backref && r.scanner) return r.scanner.get();
  if (backref) {
    if (auto it = r.backref_scanners.find(end_source); it != r.backref_scanners.end()) return it->second.get();
  }
  std::vector<std::string> sources;
  std::vector<int> ids;
  std::set<int> seen;
  // Collects the children, not the rule itself, since collect on the rule's own id would yield its
  // begin pattern.
  for (int child : r.patterns) {
    if (auto s = collect(child, sources, ids, seen); !s) return std::unexpected(s.error());
  }
  if (r.kind == Rule::Kind::BeginEnd) {
    const std::string& end = backref ? end_source : r.end;
    // The place in the list settles ties. In front, the end wins over an inner pattern that
    // matches at the same position; at the back, the inner pattern wins.
    if (r.apply_end_last) {
      sources.push_back(end);
      ids.push_back(END_RULE);
    } else {
      sources.insert(sources.begin(), end);
      ids.insert(ids.begin(), END_RULE);
    }
  }
  auto scanner = std::make_unique<Scanner>(std::move(sources), std::move(ids));
  Scanner* out = scanner.get();
  if (backref) {
    if (r.backref_scanners.size() >= MAX_BACKREF_SCANNERS && !g_record) r.backref_scanners.clear();
    r.backref_scanners.emplace(end_source, std::move(scanner));
  } else {
    r.scanner = std::move(scanner);
  }
  return out;
}

Result<Scanner*> Registry::while_scanner(int id, const std::string& while_source) {
  Rule& r = rule(id);
  // Without back-references the text is the same for each entry of the rule, so one scanner serves
  // and while_source is not used.
  if (!r.end_backrefs) {
    if (!r.while_scanner) r.while_scanner = std::make_unique<Scanner>(std::vector{r.end}, std::vector{END_RULE});
    return r.while_scanner.get();
  }
  auto it = r.backref_while.find(while_source);
  if (it != r.backref_while.end()) return it->second.get();
  if (r.backref_while.size() >= MAX_BACKREF_SCANNERS && !g_record) r.backref_while.clear();
  auto scanner = std::make_unique<Scanner>(std::vector{while_source}, std::vector{END_RULE});
  Scanner* out = scanner.get();
  r.backref_while.emplace(while_source, std::move(scanner));
  return out;
}

// ---- tokenizing -----------------------------------------------------------

struct Frame {
  int rule;
  // The search position at which the rule was entered, not where its match began; -1 when that was
  // on an earlier line. It serves to detect rules that open and close without consuming text.
  int enter_pos;
  // The \G position that held outside this rule, put back when the rule ends.
  int anchor_pos;
  // True when begin matched up to the end of its line. The while check on the next line then
  // allows \G at position 0.
  bool begin_captured_eol;
  std::string end_source;  // end or while with back-references resolved
  // Styles the text matched by begin and end; content_style covers what lies between them.
  CodeStyle name_style;
  CodeStyle content_style;
};

// Makes captured text match itself literally when put into a pattern: a.b becomes a\.b.
std::string escape_regex(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("-\\{}*+?|^$.,[]()# \t\n\r\f\v").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// Replaces \N with the escaped text of group N from the begin match. If that group captured EOF,
// ^\1$ becomes ^EOF$. A group that took no part, or does not exist, leaves nothing behind. Other
// escapes are copied as pairs, so the digit in \\1 is left alone.
std::string resolve_backrefs(std::string_view src, std::string_view line, const Match& m) {
  std::string out;
  for (std::size_t i = 0; i < src.size(); ++i) {
    if (src[i] == '\\' && i + 1 < src.size() && src[i + 1] >= '0' && src[i + 1] <= '9') {
      std::size_t j = i + 1;
      int n = 0;
      while (j < src.size() && src[j] >= '0' && src[j] <= '9' && n < 1000) n = n * 10 + (src[j++] - '0');
      if (m.beg(n) >= 0 && m.end(n) >= m.beg(n))
        out += escape_regex(line.substr(static_cast<std::size_t>(m.beg(n)),
                                        static_cast<std::size_t>(m.end(n) - m.beg(n))));
      i = j - 1;
    } else if (src[i] == '\\' && i + 1 < src.size()) {
      out += {src[i], src[i + 1]};
      ++i;
    } else {
      out += src[i];
    }
  }
  return out;
}

// Styles a single line, while the rule stack comes from the caller and lives on from line to line.
// text_ is the full line. The line arguments of the methods may be cut short for a capture, but
// they begin at the same place, so offsets mean the same in both.
class Tokenizer {
 public:
  Tokenizer(Registry& reg, CodeLine& line, std::string_view text) : reg_(reg), out_(line), text_(text) {}

  // Gives the style to the text between last_ and end, then moves last_ there. A call that ends at
  // or before last_ does nothing, so text keeps the first style it gets and inner parts must be
  // produced before the rest of what surrounds them.
  void produce(CodeStyle style, std::size_t end) {
    end = std::min(end, text_.size());
    if (end <= last_) return;
    push_code_run(out_, text_.substr(last_, end - last_), style);
    last_ = end;
  }

  Result<void> tokenize(std::string_view line, bool first_line, std::size_t pos, std::vector<Frame>& stack,
                        bool check_while);

 private:
  Result<void> captures(std::string_view line, bool first_line, const std::vector<Frame>& stack,
                        CodeStyle base, const std::vector<int>& caps, const Match& m);
  Result<void> check_while(std::string_view line, bool& first_line, std::size_t& pos, std::vector<Frame>& stack,
                           int& anchor);

  Registry& reg_;
  CodeLine& out_;
  std::string_view text_;
  std::size_t last_ = 0;
};

Result<void> Tokenizer::captures(std::string_view line, bool first_line, const std::vector<Frame>& stack,
                                 CodeStyle base, const std::vector<int>& caps, const Match& m) {
  if (caps.empty()) return {};
  struct Local {
    CodeStyle style;
    std::size_t end;
  };
  // The captures still open, outermost first. With group 1 over 0 to 10 and group 2 over 3 to 5,
  // group 2 first makes 0 to 3 come out in the style of 1. The final loop then produces 3 to 5 in
  // the style of 2 and 5 to 10 in the style of 1.
  std::vector<Local> local;
  int max_end = m.end(0);
  // The grammar may list captures for groups the pattern lacks, and the pattern may have groups
  // without a capture.
  std::size_t n = std::min(caps.size(), static_cast<std::size_t>(m.groups()));
  for (std::size_t i = 0; i < n; ++i) {
    if (caps[i] < 0) continue;
    int b = m.beg(static_cast<int>(i)), e = m.end(static_cast<int>(i));
    if (b < 0 || e <= b) continue;
    // A group inside a look-ahead can start beyond the match; that text is left for later rules.
    if (b > max_end) break;
    auto cb = static_cast<std::size_t>(b), ce = static_cast<std::size_t>(e);
    // Captures that end before this one starts are finished first, so that its outer style is that
    // of a capture really around it.
    while (!local.empty() && local.back().end <= cb) {
      produce(local.back().style, local.back().end);
      local.pop_back();
    }
    CodeStyle outer = local.empty() ? base : local.back().style;
    produce(outer, cb);
    const Rule& cap = reg_.rule(caps[i]);
    CodeStyle name = cap.name_cls.value_or(outer);
    if (!cap.patterns.empty()) {
      // The nested run works on a copy, so rules it leaves open do not leak into the real stack.
      std::vector<Frame> nested = stack;
      nested.push_back(Frame{cap.patterns.front(), static_cast<int>(cb), -1, false, {}, name,
                             cap.content_cls.value_or(name)});
      // The line is cut at the end of the capture so that nested rules cannot run past it, while
      // the text before it stays visible to look-behinds. This run styles everything up to ce,
      // which is why the capture is not put on local.
      if (auto s = tokenize(line.substr(0, ce), first_line && cb == 0, cb, nested, false); !s) return s;
      continue;
    }
    if (cap.name_cls) local.push_back({name, ce});
  }
  while (!local.empty()) {
    produce(local.back().style, local.back().end);
    local.pop_back();
  }
  return {};
}

// Decides at the start of a line which begin/while rules go on. It walks the stack from the
// bottom, and each such rule must match again. The first that does not is dropped along with all
// frames above it. Matched prefixes are styled and pos moves past them, so the rules above check
// the rest of the line.
Result<void> Tokenizer::check_while(std::string_view line, bool& first_line, std::size_t& pos,
                                    std::vector<Frame>& stack, int& anchor) {
  anchor = stack.back().begin_captured_eol ? 0 : -1;
  for (std::size_t i = 0; i < stack.size(); ++i) {
    const Rule& r = reg_.rule(stack[i].rule);
    if (r.kind != Rule::Kind::BeginWhile) continue;
    auto sc = reg_.while_scanner(stack[i].rule, stack[i].end_source);
    if (!sc) return std::unexpected(sc.error());
    auto m = (*sc)->search(line, pos, first_line && pos == 0, anchor == static_cast<int>(pos));
    if (!m) return std::unexpected(m.error());
    if (!*m) {
      stack.resize(i);
      break;
    }
    const Match& w = **m;
    produce(stack[i].content_style, static_cast<std::size_t>(w.beg(0)));
    // Nested capture patterns see the stack only up to this rule, as the frames above it have not
    // been confirmed for this line yet.
    std::vector<Frame> upto(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    if (auto s = captures(line, first_line, upto, stack[i].content_style, r.while_captures, w); !s) return s;
    produce(stack[i].content_style, static_cast<std::size_t>(w.end(0)));
    // The next while pattern, or the first search of the line, may use \G where this match ended.
    anchor = w.end(0);
    if (static_cast<std::size_t>(w.end(0)) > pos) {
      pos = static_cast<std::size_t>(w.end(0));
      first_line = false;
    }
  }
  // tokenize reads stack.back() right after this, so an empty stack has to stop here.
  if (stack.empty()) return proto::fail("the while rules emptied the stack");
  return {};
}

Result<void> Tokenizer::tokenize(std::string_view line, bool first_line, std::size_t pos,
                                 std::vector<Frame>& stack, bool check_while_rules) {
  // Each round searches from pos with the scanner of the top rule, styles the text before the
  // match, and then pops the rule or pushes a new one. The run ends when nothing more matches.
  // Frames still on the stack are left for the next line, which is how a comment or string can
  // span lines.
  int anchor = -1;
  if (check_while_rules) {
    if (auto s = check_while(line, first_line, pos, stack, anchor); !s) return s;
  }
  const std::size_t len = line.size();
  std::size_t steps = 0;
  while (true) {
    Frame& top = stack.back();
    auto sc = reg_.scanner(top.rule, top.end_source);
    if (!sc) return std::unexpected(sc.error());
    // \A can match only at the start of the first line, and \G only where the last begin, end or
    // while match left the anchor.
    auto found = (*sc)->search(line, pos, first_line && pos == 0, anchor == static_cast<int>(pos));
    if (!found) return std::unexpected(found.error());
    if (!*found) {
      produce(top.content_style, len);
      return {};
    }
    Match m = **found;
    auto start = static_cast<std::size_t>(m.beg(0));
    auto end = static_cast<std::size_t>(m.end(0));
    bool advanced = end > pos;
    if (m.rule == END_RULE) {
      // A copy, because the frame is still needed after the pop destroys the original.
      Frame popped = top;
      const Rule& r = reg_.rule(popped.rule);
      produce(popped.content_style, start);
      if (auto s = captures(line, first_line, stack, popped.name_style, r.end_captures, m); !s) return s;
      produce(popped.name_style, end);
      stack.pop_back();
      anchor = popped.anchor_pos;
      if (stack.empty() || (!advanced && popped.enter_pos == static_cast<int>(pos))) {
        // A rule popped without progress: stop this line.
        stack.push_back(std::move(popped));
        // The frame was put back, so the rule stays open for the next line. This happens when its
        // end matched nothing at the very position where the rule was entered, or when the last
        // frame was popped.
        produce(stack.back().content_style, len);
        return {};
      }
    } else {
      const Rule& r = reg_.rule(m.rule);
      // Copied because the push_back below may move the frames and leave top dangling.
      CodeStyle outer = top.content_style;
      produce(outer, start);
      CodeStyle name = r.name_cls.value_or(outer);
      // A match rule gets a frame too, so that its capture patterns run on top of it. Both styles
      // start as name, and a begin rule gets its content style only after its begin captures are
      // done.
      stack.push_back(Frame{m.rule, static_cast<int>(pos), anchor, end == len, {}, name, name});
      if (r.kind == Rule::Kind::Match) {
        if (auto s = captures(line, first_line, stack, name, r.captures, m); !s) return s;
        produce(name, end);
        stack.pop_back();
        // Searching again from the same position would find the same empty match.
        if (!advanced) {
          // An empty match: leave the enclosing rule and stop this line.
          if (stack.size() > 1) stack.pop_back();
          produce(stack.back().content_style, len);
          return {};
        }
      } else {
        if (auto s = captures(line, first_line, stack, name, r.begin_captures, m); !s) return s;
        produce(name, end);
        // Inside the rule, \G stands for the end of its begin match.
        anchor = static_cast<int>(end);
        Frame& pushed = stack.back();
        pushed.content_style = r.content_cls.value_or(name);
        // Must happen while line is at hand, since the match holds offsets into it and the end may
        // come many lines later.
        if (r.end_backrefs) pushed.end_source = resolve_backrefs(r.end, line, m);
        // Pushed the same rule again without progress: stop this line.
        bool same = false;
        // Starts at the frame below the new one and goes down only through frames entered at this
        // same position.
        for (std::size_t i = stack.size() - 1; i-- > 0 && stack[i].enter_pos == static_cast<int>(pos);) {
          if (stack[i].rule == m.rule) same = true;
        }
        if (!advanced && same) {
          stack.pop_back();
          produce(stack.back().content_style, len);
          return {};
        }
      }
    }
    if (end > pos) {
      pos = end;
      first_line = false;
    }
    // Rules that push and pop without progress could go on forever.
    if (++steps > 4 * len + 1000) return proto::fail("the grammar does not advance");
  }
}

}  // namespace

// ---- public surface ---------------------------------------------------------

struct Syntax::Impl {
  // Both pointers lead into the GrammarSet that owns this Syntax, so a Syntax is valid only as
  // long as its set.
  Entry* entry;
  const GrammarSet::Impl* set;
};

Syntax::Syntax(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Syntax::~Syntax() = default;

const GrammarInfo& Syntax::info() const { return impl_->entry->info; }

// Returns one CodeLine per line of code. A final newline adds none, so "a\nb" and "a\nb\n" both
// give two, and empty code gives an empty list. An error on any line discards the lines already
// done.
Result<std::vector<CodeLine>> Syntax::highlight(std::string_view code) const {
  Entry& e = *impl_->entry;
  if (code.size() > MAX_HIGHLIGHT_BYTES) return proto::fail("the code block is too large to highlight");
  if (static_cast<std::size_t>(std::count(code.begin(), code.end(), '\n')) > MAX_HIGHLIGHT_LINES)
    return proto::fail("the code block has too many lines to highlight");
  // Runs on the first highlight only. A failure is kept in root_rule, so later calls report it
  // without trying again.
  std::call_once(e.compiled_once, [&] {
    const RawGrammar* raw = e.parsed();
    if (!raw) {
      e.root_rule = std::unexpected(e.raw.error());
      return;
    }
    e.registry = std::make_unique<Registry>(*impl_->set, *raw);
    e.root_rule = e.registry->root();
  });
  if (!e.root_rule) return std::unexpected(e.root_rule.error());
  // Oniguruma reads UTF-8 by its lead bytes: hand it valid text only.
  std::string valid;
  if (!text::is_clean(code)) {
    valid = text::sanitized(code);
    // code now views valid, which is declared outside the block so that it lasts until the return.
    code = valid;
  }
  std::lock_guard lock(e.tokenize);
  std::vector<CodeLine> lines;
  // The root frame has a plain style, so text that no rule claims comes out plain.
  std::vector<Frame> stack{Frame{*e.root_rule, -1, -1, false, {}, CodeStyle::Plain, CodeStyle::Plain}};
  bool first = true;
  std::string with_lf;
  while (!code.empty()) {
    auto nl = code.find('\n');
    std::string_view line = code.substr(0, nl == std::string_view::npos ? code.size() : nl + 1);
    code.remove_prefix(line.size());
    if (line.size() > MAX_HIGHLIGHT_LINE_BYTES) return proto::fail("a line is too long to highlight");
    // Patterns may look for the newline at the end of a line, so a last line without one gets it
    // in a copy.
    if (!line.ends_with('\n')) {
      with_lf.assign(line);
      with_lf += '\n';
      line = with_lf;
    }
    if (!first) {
      // Positions belong to one line. An old enter_pos of 0 would look like a rule entered at the
      // start of this line and could set off the checks for missing progress.
      for (auto& f : stack) f.enter_pos = f.anchor_pos = -1;
    }
    CodeLine out;
    Tokenizer t(*e.registry, out, line);
    if (auto s = t.tokenize(line, first, 0, stack, true); !s) return std::unexpected(s.error());
    lines.push_back(std::move(out));
    first = false;
  }
  return lines;
}

GrammarSet::GrammarSet() : impl_(std::make_unique<Impl>()) {}
GrammarSet::~GrammarSet() = default;

void GrammarSet::add(GrammarInfo info, std::string_view json) {
  auto entry = std::make_unique<Entry>();
  entry->info = std::move(info);
  entry->json = json;
  entry->syntax.reset(new Syntax(std::make_unique<Syntax::Impl>(Syntax::Impl{entry.get(), impl_.get()})));
  // emplace keeps an existing key, so when two grammars share a scope the first added is found by
  // it; the later one is still in entries.
  impl_->by_scope.emplace(entry->info.scope, entry.get());
  impl_->entries.push_back(std::move(entry));
}

namespace {
// Folds only A to Z and leaves all other bytes alone, whatever the locale. The sizes are compared
// first, because std::equal reads as many bytes from b as a has.
bool eq_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}
}  // namespace

// Names and display names of all grammars come before any extension, so an extension cannot hide a
// grammar's name. Among equals the grammar added first wins.
const Syntax* GrammarSet::find_by_token(std::string_view token) const {
  if (token.empty()) return nullptr;
  for (const auto& e : impl_->entries) {
    if (eq_ascii(e->info.name, token) || eq_ascii(e->info.display_name, token)) return e->syntax.get();
  }
  return find_by_extension(token);
}

const Syntax* GrammarSet::find_by_extension(std::string_view extension) const {
  if (extension.empty()) return nullptr;
  for (const auto& e : impl_->entries) {
    for (const auto& x : e->info.extensions)
      if (eq_ascii(x, extension)) return e->syntax.get();
  }
  return nullptr;
}

const Syntax* GrammarSet::find_by_scope(std::string_view scope) const {
  auto it = impl_->by_scope.find(std::string(scope));
  return it == impl_->by_scope.end() ? nullptr : it->second->syntax.get();
}

std::vector<const Syntax*> GrammarSet::syntaxes() const {
  std::vector<const Syntax*> out;
  for (const auto& e : impl_->entries) out.push_back(e->syntax.get());
  return out;
}

// The sink must stay alive until another call replaces it, with a null pointer to stop recording.
// The pointer is shared by all grammars and has no lock, so it should change only while no
// highlight is running.
void record_searches(std::vector<SearchRecord>* sink) { g_record = sink; }

std::size_t uncompiled_patterns() { return g_uncompiled.load(); }

// Repeats recorded searches and counts those that match; a search that fails with an error is not
// counted. The records point at scanners inside the registries, so the grammar set must still
// exist. The tokenize lock is not taken here, so no highlight may use the same scanners meanwhile.
std::size_t replay_searches(const std::vector<SearchRecord>& records) {
  std::size_t found = 0;
  for (const auto& r : records) {
    auto* sc = static_cast<Scanner*>(const_cast<void*>(r.scanner));
    auto m = sc->run(r.line, r.start, r.allow_a, r.allow_g);
    if (m && *m) ++found;
  }
  return found;
}

}  // namespace velk::chat::code
