#pragma once

// The compiled rules of a grammar, with the grammars it includes, and the
// scanners of each rule.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chat/code/raw_grammar.hpp"
#include "chat/code/scanner.hpp"
#include "velk/chat/code/grammar.hpp"

namespace velk::chat::code {

namespace detail {

struct Entry;

struct Rule {
  enum class Kind { Match, BeginEnd, BeginWhile, Container, Capture } kind = Kind::Container;
  std::optional<CodeStyle> name_cls, content_cls;
  std::string match;  // match, or begin
  std::string end;    // end, or while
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

}  // namespace detail

struct GrammarSet::Impl {
  std::vector<std::unique_ptr<detail::Entry>> entries;
  std::unordered_map<std::string, detail::Entry*> by_scope;
};

namespace detail {

// One root grammar's compiled rules; other grammars it includes are
// compiled into the same registry.
class Registry {
 public:
  Registry(const GrammarSet::Impl& set, const RawGrammar& base) : set_(set), base_(base) {}

  proto::Result<int> root() { return compile(*base_.root, base_); }
  Rule& rule(int id) { return *rules_[static_cast<std::size_t>(id)]; }

  // The scanner of a rule's patterns with its end, resolved when it has
  // back-references.
  proto::Result<Scanner*> scanner(int id, const std::string& end_source);
  proto::Result<Scanner*> while_scanner(int id, const std::string& while_source);
  // Builds every compiled rule's scanners that need no back-reference.
  std::size_t build_scanners();

 private:
  proto::Result<int> compile(const RawRule& raw, const RawGrammar& grammar);
  proto::Result<int> resolve_include(const RawRule& raw, const RawGrammar& grammar);
  proto::Result<std::vector<int>> compile_captures(const std::map<int, std::unique_ptr<RawRule>>& caps,
                                                   const RawGrammar& grammar);
  proto::Result<void> collect(int id, std::vector<std::string>& sources, std::vector<int>& ids,
                              std::set<int>& seen);
  proto::Result<const RawGrammar*> grammar_of(std::string_view scope);

  const GrammarSet::Impl& set_;
  const RawGrammar& base_;
  std::vector<std::unique_ptr<Rule>> rules_;
  std::unordered_map<const RawRule*, int> ids_;
  int nothing_ = -1;
};

// A grammar of the set: parsed on first use, compiled as a root on first
// highlight, each under its own guard.
struct Entry {
  GrammarInfo info;
  std::string_view json;
  std::once_flag parsed_once;
  proto::Result<std::unique_ptr<RawGrammar>> raw = proto::fail("not parsed");
  std::unique_ptr<Syntax> syntax;
  std::once_flag compiled_once;
  std::unique_ptr<Registry> registry;
  proto::Result<int> root_rule = proto::fail("not compiled");
  std::mutex tokenize;

  const RawGrammar* parsed();
};

// The source with each back-reference replaced by the text of that group
// of the match, escaped; an empty text for a group it lacks.
std::string resolve_backrefs(std::string_view src, std::string_view line, const Match& m);

}  // namespace detail

}  // namespace velk::chat::code
