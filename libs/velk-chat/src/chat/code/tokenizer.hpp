#pragma once

// Tokenizing a block line by line with a grammar's compiled rules.

#include <string_view>
#include <vector>

#include "chat/code/registry.hpp"
#include "velk/chat/code/highlight.hpp"
#include "velk/proto/error.hpp"

namespace velk::chat::code::detail {

// The block's lines as styled runs, starting from the root rule. The code
// must be valid UTF-8.
proto::Result<std::vector<CodeLine>> tokenize_block(Registry& registry, int root, std::string_view code);

}  // namespace velk::chat::code::detail
