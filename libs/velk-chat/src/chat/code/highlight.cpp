/*
 * Turns a code block and its optional language tag into styled lines. highlight_code normalises
 * the tag, finds a grammar by it and hands both to highlight_or_plain, which falls back to
 * unstyled lines when no grammar is found or highlighting fails. Separately, dotted scope names
 * are mapped to the small CodeStyle set, and runs of one line are merged as they are appended.
 */
#include "velk/chat/code/highlight.hpp"

#include <array>
#include <utility>

#include "velk/chat/code/grammar.hpp"

namespace velk::chat {

// Folds ASCII letters only, then maps aliases to a grammar's token. A missing language gives an
// empty token, for which both lookups return null, so the block ends up plain.
std::string language_token(const std::optional<std::string>& language) {
  if (!language) return {};
  std::string lower = *language;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "ts" || lower == "tsx" || lower == "jsx" || lower == "typescript") return "js";
  if (lower == "zsh" || lower == "shell" || lower == "console") return "sh";
  if (lower == "golang") return "go";
  return lower;
}

std::optional<CodeStyle> scope_style(std::string_view scope) {
  static constexpr std::array<std::pair<std::string_view, CodeStyle>, 18> PREFIXES = {{
      {"keyword", CodeStyle::Keyword},
      {"storage", CodeStyle::Keyword},
      {"string", CodeStyle::String},
      {"comment", CodeStyle::Comment},
      {"constant.numeric", CodeStyle::Number},
      {"constant.language", CodeStyle::Number},
      {"constant.character", CodeStyle::Number},
      {"support.type", CodeStyle::Type},
      {"support.class", CodeStyle::Type},
      {"entity.name.type", CodeStyle::Type},
      {"entity.name.class", CodeStyle::Type},
      {"entity.name.struct", CodeStyle::Type},
      {"entity.name.enum", CodeStyle::Type},
      {"entity.name.function", CodeStyle::Function},
      {"support.function", CodeStyle::Function},
      {"variable.function", CodeStyle::Function},
      {"markup.inserted", CodeStyle::Inserted},
      {"markup.deleted", CodeStyle::Deleted},
  }};
  for (const auto& [prefix, style] : PREFIXES) {
    // A prefix has to end at a dot or at the end of the scope: "string" covers "string.quoted" but
    // not "strings".
    if (scope.starts_with(prefix) && (scope.size() == prefix.size() || scope[prefix.size()] == '.')) return style;
  }
  return std::nullopt;
}

CodeStyle code_style(std::span<const std::string> scopes) {
  // Searched from the back, so the last scope that has a style wins: "string.quoted" followed by
  // "constant.character.escape" gives Number. Scopes without a style are passed over.
  for (auto it = scopes.rbegin(); it != scopes.rend(); ++it)
    if (auto s = scope_style(*it)) return *s;
  return CodeStyle::Plain;
}

void push_code_run(CodeLine& line, std::string_view text, CodeStyle style) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty()) return;
  // Neighbouring runs of one style are joined, so a line holds no more runs than it has style
  // changes.
  if (!line.runs.empty() && line.runs.back().style == style) {
    line.runs.back().text += text;
    return;
  }
  line.runs.push_back(CodeRun{std::string(text), style});
}

std::vector<CodeLine> plain_code_lines(std::string_view code) {
  std::vector<CodeLine> lines;
  while (!code.empty()) {
    auto nl = code.find('\n');
    std::string_view line = code.substr(0, nl);
    // The '\r' is dropped only as part of "\r\n"; one at the end of an unterminated last line
    // stays. "a\r\nb" gives "a" and "b", and "a\n" gives one line, not two.
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(CodeLine{{CodeRun{std::string(line), CodeStyle::Plain}}});
    if (nl == std::string_view::npos) break;
    code.remove_prefix(nl + 1);
  }
  return lines;
}

std::vector<CodeLine> highlight_code(std::string_view code, const std::optional<std::string>& language) {
  if (code.empty()) return {};
  const auto& set = code::builtin_grammars();
  std::string token = language_token(language);
  const code::Syntax* syntax = set.find_by_token(token);
  if (!syntax) syntax = set.find_by_extension(token);
  return code::highlight_or_plain(syntax, code);
}

namespace code {

std::vector<CodeLine> highlight_or_plain(const Syntax* syntax, std::string_view code) {
  if (!syntax) return plain_code_lines(code);
  auto lines = syntax->highlight(code);
  if (!lines) return plain_code_lines(code);
  return std::move(*lines);
}

}  // namespace code

}  // namespace velk::chat
