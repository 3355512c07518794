#pragma once

// Grammars as read from their JSON text, before compiling.

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/proto/error.hpp"

namespace velk::chat::code::detail {

struct RawRule;

// A repository and the one around it, where "#name" includes are looked up.
struct RepoScope {
  const std::map<std::string, std::unique_ptr<RawRule>, std::less<>>* names = nullptr;
  const RepoScope* outer = nullptr;
};

struct RawRule {
  std::optional<std::string> name, content_name, match, begin, end, while_, include;
  std::map<int, std::unique_ptr<RawRule>> captures, begin_captures, end_captures, while_captures;
  bool has_patterns = false;
  std::vector<std::unique_ptr<RawRule>> patterns;
  std::map<std::string, std::unique_ptr<RawRule>, std::less<>> repository;
  bool apply_end_last = false;
  const RepoScope* repo = nullptr;
};

struct RawGrammar {
  std::string scope;
  std::unique_ptr<RawRule> root;
  std::deque<RepoScope> scopes;
};

proto::Result<std::unique_ptr<RawGrammar>> parse_grammar(std::string_view text, std::string_view scope);

}  // namespace velk::chat::code::detail
