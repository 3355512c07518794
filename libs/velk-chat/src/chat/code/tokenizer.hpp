#pragma once

// Tokenizing a block line by line with a grammar's compiled rules.

#include <string_view>
#include <vector>

#include "chat/code/registry.hpp"
#include "velk/chat/code/highlight.hpp"
#include "velk/proto/error.hpp"

namespace velk::chat::code::detail {

// The work a block may take, in bytes that its searches may scan: each
// search charges the rest of its line, which it may look at to the end.
// Ordinary code charges a few hundred bytes a line and a few dozen a byte;
// a long line that takes a search every byte or two runs out within a few
// searches, before its cost grows with the square of its length.
inline constexpr std::size_t BUDGET_BASE = 8 * 1024;
inline constexpr std::size_t BUDGET_PER_LINE = 8 * 1024;
inline constexpr std::size_t BUDGET_PER_BYTE = 64;

struct Budget {
  std::size_t left = 0;
  bool spent = false;
};

// The block's lines as styled runs, starting from the root rule. The code
// must be valid UTF-8. Past its budget the rest of the block is plain.
proto::Result<std::vector<CodeLine>> tokenize_block(Registry& registry, int root, std::string_view code);

}  // namespace velk::chat::code::detail
