// The IRC line parser on one line: no crash, and a line that validates comes
// back from its own text unchanged.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "velk/irc/line.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto line = velk::irc::parse_line(text);
  if (!line) return 0;
  (void)line->log_text();
  if (!line->validate()) return 0;
  const auto back = velk::irc::parse_line(line->to_text());
  if (!back || *back != *line) std::abort();
  return 0;
}
