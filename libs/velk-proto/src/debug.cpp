#include "velk/proto/debug.hpp"

#include <fmt/format.h>

#include "velk/proto/unicode.hpp"

namespace velk::proto::debug {

void write_debug(std::string& out, std::string_view text) { out += unicode::quote_debug(text); }

void write_debug(std::string& out, bool b) { out += b ? "true" : "false"; }
void write_debug(std::string& out, std::uint32_t n) { fmt::format_to(std::back_inserter(out), "{}", n); }
void write_debug(std::string& out, std::uint64_t n) { fmt::format_to(std::back_inserter(out), "{}", n); }

// The compact JSON escapes only what JSON must; the rest of the debug form's
// escapes (C1 and format characters, invalid bytes) are applied on top.
void write_debug(std::string& out, const json::Value& value) { out += unicode::escape_debug(json::to_string(value)); }

}  // namespace velk::proto::debug
