#pragma once

// Rewriting grammar patterns this Oniguruma refuses into forms it takes.

#include <string>
#include <string_view>

namespace velk::chat::code::detail {

// Look-behinds whose alternatives nest inside groups, such as
// (?<=(?:^|[^\\])\n), rewritten as flat alternations, (?<=^\n|[^\\]\n),
// where they hold no capture group and not too many alternatives.
std::string flatten_lookbehinds(std::string_view s);

}  // namespace velk::chat::code::detail
