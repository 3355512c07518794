// Incoming multiline batches over lines split from the input (the first line
// may name the server's limits): no crash, and what is held stays within the
// assembler's bounds.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "velk/irc/line.hpp"
#include "velk/line/multiline.hpp"

namespace line = velk::line;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  auto next = [&rest] {
    const std::size_t nl = rest.find('\n');
    const std::string_view piece = rest.substr(0, nl);
    rest = nl == rest.npos ? std::string_view() : rest.substr(nl + 1);
    return piece;
  };
  line::MultilineAssembler assembler(velk::irc::parse_multiline_limits(next()));
  while (!rest.empty()) {
    const auto parsed = velk::irc::parse_line(next());
    if (!parsed) continue;
    (void)line::assemble_multiline(assembler, *parsed);
    if (assembler.open.size() > line::kMaxOpenBatches) std::abort();
    for (const auto& [reference, pending] : assembler.open) {
      if (pending.lines > assembler.limits.max_lines || pending.bytes > assembler.limits.max_bytes) std::abort();
    }
  }
  return 0;
}
