/*
 * Compiles raw grammar rules into a flat table of Rule, addressed by integer id, and builds the
 * regex scanners for them on demand. compile memoises by raw rule address and pulls in included
 * rules, also from other grammars, which are parsed when first needed. scanner then flattens a
 * rule's children into one pattern list and caches the result on the rule. The registry takes no
 * lock itself: the callers in highlight and build_all_scanners hold the entry's tokenize mutex
 * while scanners are used or built.
 */
#include "chat/code/registry.hpp"

#include "chat/code/embedded.hpp"
#include "chat/code/hooks.hpp"

namespace velk::chat::code::detail {

using proto::Result;

namespace {

// Limit for each cache of a rule's scanners keyed by filled-in end or while text, which varies
// with the highlighted code.
constexpr std::size_t MAX_BACKREF_SCANNERS = 64;

// Tries the scopes from right to left until one has a style: for "string.quoted meta.tag" the last
// has none, so the result is String.
std::optional<CodeStyle> name_style(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  std::string_view n = *name;
  // The last of several space-separated scopes is the innermost.
  while (!n.empty()) {
    auto sp = n.rfind(' ');
    std::string_view scope = sp == std::string_view::npos ? n : n.substr(sp + 1);
    if (auto s = scope_style(scope)) return s;
    if (sp == std::string_view::npos) break;
    n = n.substr(0, sp);
  }
  return std::nullopt;
}

bool has_backrefs(std::string_view src) {
  for (std::size_t i = 0; i + 1 < src.size(); ++i) {
    if (src[i] != '\\') continue;
    if (src[i + 1] >= '0' && src[i + 1] <= '9') return true;
    // Steps over the escaped character, so an escaped backslash followed by a digit, as in \\1, is
    // not taken for a back-reference.
    ++i;
  }
  return false;
}

std::string escape_regex(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Captured text must match literally once pasted into a pattern: "a.b" becomes "a\.b". Blanks
    // and '#' are escaped too, as they would be ignored or start a comment in an extended-mode
    // pattern.
    if (std::string_view("-\\{}*+?|^$.,[]()# \t\n\r\f\v").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// Fills the back-references in src with the text that match m captured in line. With group 1
// holding "div", "</\1>" becomes "</div>"; a group that took no part adds nothing.
std::string resolve_backrefs(std::string_view src, std::string_view line, const Match& m) {
  std::string out;
  for (std::size_t i = 0; i < src.size(); ++i) {
    if (src[i] == '\\' && i + 1 < src.size() && src[i + 1] >= '0' && src[i + 1] <= '9') {
      std::size_t j = i + 1;
      // Takes the digits greedily, so \12 means group 12, not group 1 and a "2". The bound in the
      // loop stops n from overflowing on a long run of digits.
      int n = 0;
      while (j < src.size() && src[j] >= '0' && src[j] <= '9' && n < 1000) n = n * 10 + (src[j++] - '0');
      if (m.beg(n) >= 0 && m.end(n) >= m.beg(n))
        out += escape_regex(line.substr(static_cast<std::size_t>(m.beg(n)),
                                        static_cast<std::size_t>(m.end(n) - m.beg(n))));
      // The loop's own increment then lands on the first character after the digits.
      i = j - 1;
    } else if (src[i] == '\\' && i + 1 < src.size()) {
      // Other escapes are copied as a pair, so the second backslash of \\1 cannot start a
      // back-reference.
      out += {src[i], src[i + 1]};
      ++i;
    } else {
      out += src[i];
    }
  }
  return out;
}

const RawGrammar* Entry::parsed() {
  // Several registries may ask for the same grammar, so it is parsed once, under call_once. A
  // failure is kept in raw as well and is not retried.
  std::call_once(parsed_once, [&] { raw = parse_grammar(json, info.scope); });
  return raw ? raw->get() : nullptr;
}

// A null result without an error means the set has no such scope; an error means the grammar is
// there but did not parse.
Result<const RawGrammar*> Registry::grammar_of(std::string_view scope) {
  auto it = set_.by_scope.find(std::string(scope));
  if (it == set_.by_scope.end()) return nullptr;
  const RawGrammar* g = it->second->parsed();
  if (!g) return std::unexpected(it->second->raw.error());
  return g;
}

// Returns rule ids indexed by group number, with -1 where a group has no rule: captures 1 and 3
// give four slots, of which 0 and 2 are -1.
Result<std::vector<int>> Registry::compile_captures(const std::map<int, std::unique_ptr<RawRule>>& caps,
                                                    const RawGrammar& grammar) {
  std::vector<int> out;
  if (caps.empty()) return out;
  out.assign(static_cast<std::size_t>(caps.rbegin()->first) + 1, -1);
  for (const auto& [index, raw] : caps) {
    int id = static_cast<int>(rules_.size());
    rules_.push_back(std::make_unique<Rule>());
    // This reference survives the compile call below, which may grow rules_, because the table
    // holds pointers to the rules.
    Rule& r = *rules_.back();
    r.kind = Rule::Kind::Capture;
    r.name_cls = name_style(raw->name);
    r.content_cls = name_style(raw->content_name);
    if (raw->has_patterns) {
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
  // One blank rule, made on first need, stands for all includes that name nothing known, so a
  // missing grammar or repository item is not an error.
  auto nothing = [&] {
    if (nothing_ < 0) {
      nothing_ = static_cast<int>(rules_.size());
      rules_.push_back(std::make_unique<Rule>());
    }
    return nothing_;
  };
  auto in_repo = [&](const RawRule& from, std::string_view name, const RawGrammar& g) -> Result<int> {
    // Walks from the innermost repository outward, so an inner item hides an outer one of the same
    // name.
    for (const RepoScope* s = from.repo; s; s = s->outer) {
      if (auto it = s->names->find(name); it != s->names->end()) return compile(*it->second, g);
    }
    return nothing();
  };
  if (inc.starts_with('#')) return in_repo(raw, std::string_view(inc).substr(1), grammar);
  if (inc == "$self") return compile(*grammar.root, grammar);
  // $self is the grammar the including rule was written in, while $base is the one this registry
  // was made for. They differ once a rule comes from an included grammar.
  if (inc == "$base") return compile(*base_.root, base_);
  std::string_view scope = inc;
  std::string_view name;
  // "a.b#c" means item c in the repository of grammar a.b; without the '#' part the whole grammar
  // is included.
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
  // The id is recorded before any child is compiled, so a rule that reaches itself gets this id
  // back instead of recursing without end. Until the finished rule is stored at the bottom, the
  // slot is blank, so nested calls may keep the id but must not read the rule's contents.
  ids_[&raw] = id;
  auto fill = [&](std::vector<int>& out, const std::map<int, std::unique_ptr<RawRule>>& caps) -> Result<void> {
    auto c = compile_captures(caps, grammar);
    if (!c) return std::unexpected(c.error());
    out = std::move(*c);
    return {};
  };
  Rule r;
  r.name_cls = name_style(raw.name);
  r.content_cls = name_style(raw.content_name);
  r.apply_end_last = raw.apply_end_last;
  if (raw.match) {
    r.kind = Rule::Kind::Match;
    r.match = *raw.match;
    if (auto s = fill(r.captures, raw.captures); !s) return std::unexpected(s.error());
  } else if (raw.begin && (raw.end || raw.while_)) {
    // while wins when a rule has both while and end. Either pattern is stored in r.end, so
    // end_backrefs covers both kinds.
    r.kind = raw.while_ ? Rule::Kind::BeginWhile : Rule::Kind::BeginEnd;
    r.match = *raw.begin;
    r.end = raw.while_ ? *raw.while_ : *raw.end;
    r.end_backrefs = has_backrefs(r.end);
    if (auto s = fill(r.captures, raw.captures); !s) return std::unexpected(s.error());
    if (auto s = fill(r.begin_captures, raw.begin_captures); !s) return std::unexpected(s.error());
    if (auto s = fill(r.end_captures, raw.end_captures); !s) return std::unexpected(s.error());
    if (auto s = fill(r.while_captures, raw.while_captures); !s) return std::unexpected(s.error());
    // "captures" is shorthand for the begin, end and while captures, and yields to the specific
    // list wherever that is not empty.
    if (r.begin_captures.empty()) r.begin_captures = r.captures;
    if (r.end_captures.empty()) r.end_captures = r.captures;
    if (r.while_captures.empty()) r.while_captures = r.captures;
  } else {
    // Rules with only patterns land here, and so does a begin that has neither end nor while; its
    // begin pattern is not used.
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

Result<void> Registry::collect(int id, std::vector<std::string>& sources, std::vector<int>& ids,
                               std::set<int>& seen) {
  // Stops container cycles and drops repeats. The first occurrence keeps its place, which matters
  // because the earlier pattern wins a tie.
  if (!seen.insert(id).second) return {};
  Rule& r = rule(id);
  switch (r.kind) {
    case Rule::Kind::Match:
    case Rule::Kind::BeginEnd:
    case Rule::Kind::BeginWhile:
      // sources and ids grow in step, so a pattern's position gives the rule it belongs to.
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

// Builds or fetches the scanner for the inside of a rule: its children's patterns plus, for
// BeginEnd, its end pattern. end_source matters only when the end has back-references; it is then
// the filled-in pattern and the cache key.
Result<Scanner*> Registry::scanner(int id, const std::string& end_source) {
  Rule& r = rule(id);
  bool backref = r.kind == Rule::Kind::BeginEnd && r.end_backrefs;
  if (!backref && r.scanner) return r.scanner.get();
  if (backref) {
    if (auto it = r.backref_scanners.find(end_source); it != r.backref_scanners.end()) return it->second.get();
  }
  std::vector<std::string> sources;
  std::vector<int> ids;
  std::set<int> seen;
  for (int child : r.patterns) {
    if (auto s = collect(child, sources, ids, seen); !s) return std::unexpected(s.error());
  }
  if (r.kind == Rule::Kind::BeginEnd) {
    const std::string& end = backref ? end_source : r.end;
    if (r.apply_end_last) {
      sources.push_back(end);
      ids.push_back(END_RULE);
    } else {
      // In front, the end pattern wins a tie against the children: ids {5, 7} become {END_RULE, 5,
      // 7}. applyEndPatternLast puts it at the back, so that children win instead.
      sources.insert(sources.begin(), end);
      ids.insert(ids.begin(), END_RULE);
    }
  }
  auto scanner = std::make_unique<Scanner>(std::move(sources), std::move(ids));
  Scanner* out = scanner.get();
  if (backref) {
    // A full cache is emptied whole, which destroys its scanners, so a pointer returned earlier
    // for this rule must not be kept across calls. While searches are recorded nothing is dropped,
    // since a SearchRecord holds the scanner's bare address.
    if (r.backref_scanners.size() >= MAX_BACKREF_SCANNERS && !recording_searches()) r.backref_scanners.clear();
    r.backref_scanners.emplace(end_source, std::move(scanner));
  } else {
    r.scanner = std::move(scanner);
  }
  return out;
}

// Gives the one-pattern scanner for a BeginWhile rule's while condition, kept apart from the
// scanner of its children. while_source is read only if the pattern has back-references.
Result<Scanner*> Registry::while_scanner(int id, const std::string& while_source) {
  Rule& r = rule(id);
  if (!r.end_backrefs) {
    if (!r.while_scanner) r.while_scanner = std::make_unique<Scanner>(std::vector{r.end}, std::vector{END_RULE});
    return r.while_scanner.get();
  }
  auto it = r.backref_while.find(while_source);
  if (it != r.backref_while.end()) return it->second.get();
  if (r.backref_while.size() >= MAX_BACKREF_SCANNERS && !recording_searches()) r.backref_while.clear();
  auto scanner = std::make_unique<Scanner>(std::vector{while_source}, std::vector{END_RULE});
  Scanner* out = scanner.get();
  r.backref_while.emplace(while_source, std::move(scanner));
  return out;
}

std::size_t Registry::build_scanners() {
  std::size_t built = 0;
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    int id = static_cast<int>(i);
    const Rule& r = rule(id);
    if (r.kind == Rule::Kind::Match) continue;
    // An end with back-references has no final text until its begin has matched, so that scanner
    // cannot be built ahead. A BeginWhile rule can count twice, once for its children and once for
    // its while pattern.
    if (!(r.kind == Rule::Kind::BeginEnd && r.end_backrefs) && scanner(id, r.end)) ++built;
    if (r.kind == Rule::Kind::BeginWhile && !r.end_backrefs && while_scanner(id, r.end)) ++built;
  }
  return built;
}

namespace {

// Walks the raw tree and does not follow includes, so it ends even for recursive grammars and also
// checks repository items that nothing includes.
void refused_in(const RawRule& rule, std::string_view grammar, std::vector<RefusedPattern>& out) {
  auto check = [&](const std::optional<std::string>& src, bool backrefs) {
    if (!src) return;
    // Each back-reference filled in with one letter.
    static const Match letters{0, std::vector<int>(100, 0), std::vector<int>(100, 1)};
    // Every group in letters spans the one character of "x", so "</\1>" is tested as "</x>". The
    // report carries the pattern as written in the grammar.
    std::string pattern = backrefs && has_backrefs(*src) ? resolve_backrefs(*src, "x", letters) : *src;
    if (auto error = pattern_error(pattern)) out.push_back({std::string(grammar), *src, *error});
  };
  check(rule.match, false);
  check(rule.begin, false);
  check(rule.end, true);
  check(rule.while_, true);
  for (const auto* caps : {&rule.captures, &rule.begin_captures, &rule.end_captures, &rule.while_captures})
    for (const auto& [index, c] : *caps) refused_in(*c, grammar, out);
  for (const auto& p : rule.patterns) refused_in(*p, grammar, out);
  for (const auto& [name, r] : rule.repository) refused_in(*r, grammar, out);
}

}  // namespace

}  // namespace velk::chat::code::detail

namespace velk::chat::code {

std::vector<RefusedPattern> refused_patterns() {
  std::vector<RefusedPattern> out;
  for (std::size_t i = 0; i < detail::EMBEDDED_GRAMMAR_COUNT; ++i) {
    const auto& g = detail::EMBEDDED_GRAMMARS[i];
    auto raw = detail::parse_grammar(std::string_view(g.json, g.json_size), g.scope);
    if (!raw) {
      // A grammar that does not parse is reported with an empty pattern, and the others are still
      // checked.
      out.push_back({g.name, "", raw.error().display()});
      continue;
    }
    detail::refused_in(*(*raw)->root, g.name, out);
  }
  return out;
}

}  // namespace velk::chat::code
