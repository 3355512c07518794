#pragma once

// Code blocks as lines of styled runs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velk::chat {

enum class CodeStyle : std::uint8_t { Plain, Keyword, String, Comment, Number, Type, Function, Inserted, Deleted };

struct CodeRun {
  std::string text;
  CodeStyle style = CodeStyle::Plain;
  bool operator==(const CodeRun&) const = default;
};

struct CodeLine {
  std::vector<CodeRun> runs;
  bool operator==(const CodeLine&) const = default;
};

// Highlights with the built-in grammar set; plain lines when no grammar fits
// or the highlighter fails. Never fails.
std::vector<CodeLine> highlight_code(std::string_view code, const std::optional<std::string>& language);
// The language word lower-cased in ASCII, with a few aliases ("ts" is "js").
std::string language_token(const std::optional<std::string>& language);
// The class of a scope stack, outermost first: the innermost scope that
// names a class decides.
CodeStyle code_style(std::span<const std::string> scopes);
// The class of one dotted scope name, none when it names none.
std::optional<CodeStyle> scope_style(std::string_view scope);
// Appends text without its trailing line ends, merged into a last run of
// the same style.
void push_code_run(CodeLine& line, std::string_view text, CodeStyle style);
// One plain run per line.
std::vector<CodeLine> plain_code_lines(std::string_view code);

// Blocks beyond these bounds are not highlighted.
inline constexpr std::size_t MAX_HIGHLIGHT_LINE_BYTES = 20000;
inline constexpr std::size_t MAX_HIGHLIGHT_LINES = 5000;
inline constexpr std::size_t MAX_HIGHLIGHT_BYTES = 512 * 1024;

}  // namespace velk::chat
