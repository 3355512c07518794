#include "velk/proto/debug.hpp"

#include <fmt/format.h>

namespace velk::proto::debug {

namespace {

// Whether the UTF-8 sequence at text[i] encodes a C1 control (U+0080 to
// U+009F).
bool is_c1(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

void escape(std::string& out, std::string_view text, bool quotes) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += quotes ? "\\\"" : "\"";
        continue;
      case '\\':
        out += quotes ? "\\\\" : "\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", c);
    } else if (is_c1(text, i)) {
      fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
}

}  // namespace

void write_escaped(std::string& out, std::string_view text) { escape(out, text, false); }

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escape(out, text, false);
  return out;
}

void write_debug(std::string& out, std::string_view text) {
  out += '"';
  escape(out, text, true);
  out += '"';
}

void write_debug(std::string& out, bool b) { out += b ? "true" : "false"; }
void write_debug(std::string& out, std::uint32_t n) { fmt::format_to(std::back_inserter(out), "{}", n); }
void write_debug(std::string& out, std::uint64_t n) { fmt::format_to(std::back_inserter(out), "{}", n); }
void write_debug(std::string& out, const json::Value& value) { json::write(out, value); }

}  // namespace velk::proto::debug
