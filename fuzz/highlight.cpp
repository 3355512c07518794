// A code block in one of several languages, chosen by the first byte,
// through the highlighter: its lines hold the block's text (ignoring CRs,
// and with invalid UTF-8 and NUL replaced when highlighted), and no run
// holds a line feed. The block's work budget keeps every input fast.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "chat/code/hooks.hpp"
#include "chat/rich/text.hpp"
#include "velk/chat/code/highlight.hpp"

namespace chat = velk::chat;

namespace {

constexpr std::array<std::string_view, 32> LANGUAGES = {
    "js",    "ts",   "ruby",  "cpp",    "c",      "csharp", "css",  "scss", "julia", "python", "rust",
    "go",    "sh",   "html",  "xml",    "markdown", "php",  "perl", "sql",  "diff",  "json",   "haskell",
    "lua",   "java", "kotlin", "swift", "powershell", "make", "docker", "ocaml", "erlang", "r"};

// The text a block's lines stand for: its final line feed cut, CRs dropped.
std::string as_lines(std::string_view code) {
  if (code.ends_with('\n')) code.remove_suffix(1);
  std::string out;
  for (char c : code)
    if (c != '\r') out += c;
  return out;
}

}  // namespace

// Grammars and their rules' scanners compile on first use; do all of that
// here, or an input reaching a rule first is reported as slow.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (auto language : LANGUAGES) (void)chat::highlight_code("x\n", std::string(language));
  (void)chat::code::build_all_scanners();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string language(LANGUAGES[data[0] % LANGUAGES.size()]);
  std::string_view code(reinterpret_cast<const char*>(data + 1), size - 1);

  auto lines = chat::highlight_code(code, language);
  std::string shown;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) shown += '\n';
    for (const auto& run : lines[i].runs) {
      if (run.text.find('\n') != std::string::npos) std::abort();
      for (char c : run.text)
        if (c != '\r') shown += c;
    }
  }
  if (shown != as_lines(code) && shown != as_lines(chat::text::sanitized(code))) std::abort();
  return 0;
}
