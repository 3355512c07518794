/*
 * Reads a grammar's JSON into a tree of RawRule, with no pattern compiled and no include followed.
 * parse_grammar starts at the root, and read_rule and read_captures call each other down the tree.
 * Along the way each rule is given the innermost repository scope around it, which the registry
 * later walks outward to find "#name" includes. Members of an unexpected type are skipped; only
 * text that is not JSON is an error.
 */
#include "chat/code/raw_grammar.hpp"

#include <fmt/format.h>

#include <charconv>

#include "velk/proto/json.hpp"

namespace velk::chat::code::detail {

namespace json = proto::json;
using proto::Error;
using proto::Result;

namespace {

std::optional<std::string> string_member(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  if (m && m->is_string()) return m->as_string();
  return std::nullopt;
}

// Declared early because a capture is itself a rule, so the two readers are mutually recursive.
void read_rule(RawGrammar& g, const json::Value& v, RawRule& rule, const RepoScope* repo);

void read_captures(RawGrammar& g, const json::Value* v, std::map<int, std::unique_ptr<RawRule>>& out,
                   const RepoScope* repo) {
  if (!v) return;
  auto add = [&](int index, const json::Value& c) {
    // compile_captures sizes its table by the highest index, so this bound also keeps that table
    // small.
    if (!c.is_object() || index < 0 || index > 1000) return;
    auto r = std::make_unique<RawRule>();
    read_rule(g, c, *r, repo);
    out[index] = std::move(r);
  };
  if (v->is_object()) {
    for (const auto& [key, c] : v->as_object()) {
      int index = -1;
      auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
      // The whole key must be a number: "12" is taken, "1a" and the empty key are skipped.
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
  if (const json::Value* a = v.find("applyEndPatternLast")) {
    rule.apply_end_last = (a->kind() == json::Kind::Bool && a->as_bool()) ||
                          (a->kind() == json::Kind::Unsigned && a->as_unsigned() != 0);
  }
  if (const json::Value* r = v.find("repository"); r && r->is_object()) {
    // Rules keep pointers to these scopes, and a deque does not move its elements on push_back.
    // The scope also points at rule.repository, so the rule must stay at its address. It is pushed
    // before the items are read, so that they can see their siblings.
    g.scopes.push_back(RepoScope{&rule.repository, repo});
    repo = &g.scopes.back();
    for (const auto& [key, item] : r->as_object()) {
      auto child = std::make_unique<RawRule>();
      read_rule(g, item, *child, repo);
      rule.repository.insert_or_assign(key, std::move(child));
    }
  }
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

}  // namespace

Result<std::unique_ptr<RawGrammar>> parse_grammar(std::string_view text, std::string_view scope) {
  auto value = json::parse(text);
  if (!value) return proto::fail(Error(value.error().display()).context(fmt::format("grammar {}", scope)));
  auto g = std::make_unique<RawGrammar>();
  g->scope = std::string(scope);
  g->root = std::make_unique<RawRule>();
  read_rule(*g, *value, *g->root, nullptr);
  g->root->has_patterns = true;
  // The root takes its scopeName as its name, in place of any "name" member read above.
  g->root->name = string_member(*value, "scopeName");
  return g;
}

}  // namespace velk::chat::code::detail
