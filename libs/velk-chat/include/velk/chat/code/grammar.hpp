#pragma once

// A TextMate grammar engine on Oniguruma: a set of JSON grammars by scope
// name, found by name or file extension, compiled lazily on first use.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/chat/code/highlight.hpp"
#include "velk/proto/error.hpp"

namespace velk::chat::code {

struct GrammarInfo {
  std::string scope;         // "source.js"
  std::string name;          // "javascript"
  std::string display_name;  // "JavaScript"
  std::vector<std::string> extensions;  // aliases and file types
};

class GrammarSet;

// One grammar of a set, the root of its tokenization.
class Syntax {
 public:
  [[nodiscard]] const GrammarInfo& info() const;
  // Lines of styled runs; an error when a grammar does not compile, a search
  // fails or hits its retry limit, or the code exceeds the bounds.
  [[nodiscard]] proto::Result<std::vector<CodeLine>> highlight(std::string_view code) const;

 private:
  friend class GrammarSet;
  friend std::size_t build_all_scanners();  // the highlighter's warm-up hook
  struct Impl;
  explicit Syntax(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;

 public:
  ~Syntax();
};

class GrammarSet {
 public:
  GrammarSet();
  ~GrammarSet();
  GrammarSet(const GrammarSet&) = delete;
  GrammarSet& operator=(const GrammarSet&) = delete;

  // Adds a grammar from its JSON text, which must stay alive as long as the
  // set; it is parsed and compiled on first use.
  void add(GrammarInfo info, std::string_view json);

  // By name, display name or extension, ignoring ASCII case.
  [[nodiscard]] const Syntax* find_by_token(std::string_view token) const;
  [[nodiscard]] const Syntax* find_by_extension(std::string_view extension) const;
  [[nodiscard]] const Syntax* find_by_scope(std::string_view scope) const;
  [[nodiscard]] std::vector<const Syntax*> syntaxes() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The syntax's lines, or plain lines of the whole code when there is no
// syntax or highlighting fails.
std::vector<CodeLine> highlight_or_plain(const Syntax* syntax, std::string_view code);

// The grammars embedded at build time, loaded once.
const GrammarSet& builtin_grammars();
// The licence texts of the embedded grammars and emoji data.
std::string_view data_notices();

}  // namespace velk::chat::code
