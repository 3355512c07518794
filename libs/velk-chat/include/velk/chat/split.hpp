#pragma once

// Cutting a composed text into parts that each fit one draft/multiline batch,
// breaking between paragraphs, list items and fenced code blocks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::chat {

struct SplitBlock {
  std::string text;
  // The opening fence line, leading white space removed, of a fenced block.
  std::optional<std::string> fence;
  bool operator==(const SplitBlock&) const = default;
};

// Whether send_multiline would build a batch of the text under the limits,
// answered by counting instead of building the lines.
bool fits_multiline(std::string_view text, std::uint64_t max_bytes, std::uint64_t max_lines);

// The blocks a text is packed from.
std::vector<SplitBlock> split_blocks(std::string_view text);

// The parts of the text in order, each fitting one batch where its lines allow.
std::vector<std::string> split_message(std::string_view text, std::uint64_t max_bytes, std::uint64_t max_lines);

}  // namespace velk::chat
