#pragma once

// Rewriting grammar patterns this Oniguruma refuses into forms it takes.

#include <string>
#include <string_view>

namespace velk::chat::code::detail {

// Look-behinds this Oniguruma refuses, rewritten as flat alternations of
// fixed length where there are not too many: (?<=(?:^|[^\\])\n) becomes
// (?<=^\n|[^\\]\n), (?<=\.\*?) becomes (?<=\.|\.\*). Repeats are spread
// out, unbounded ones up to 16 times; capture groups inside become empty
// groups just before, unless the pattern refers back to a group.
std::string flatten_lookbehinds(std::string_view s);

}  // namespace velk::chat::code::detail
