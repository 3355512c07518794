/*
 * Reads Server and Account records from JSON, applies rules to their text values and writes a
 * debug form that keeps passwords hidden. A reader first lets the record reader check members and
 * types, then asks refusal() about the content, and only then moves the local record to the
 * output. The refusal() overloads work on plain records, so the same rules can be applied to
 * values that did not come from JSON.
 */
#include "velk/proto/server.hpp"

#include <algorithm>
#include <ostream>

#include "debug_form.hpp"
#include "record_checks.hpp"

namespace velk::proto {

namespace {

using json::Presence;
using json::ReadStatus;
using json::Value;

ReadStatus read_port(const Value& v, std::optional<std::uint16_t>& out) {
  switch (v.kind()) {
    case json::Kind::Null:
      out.reset();
      return {};
    case json::Kind::Unsigned:
      // The range is tested before the cast, which would otherwise wrap: 65536 would become port
      // 0. Instead it gives "invalid value: integer `65536`, expected u16".
      if (v.as_unsigned() <= 0xFFFF) {
        out = static_cast<std::uint16_t>(v.as_unsigned());
        return {};
      }
      return std::unexpected(checks::refused(v, "integer `" + std::to_string(v.as_unsigned()) + "`", "u16"));
    case json::Kind::Negative:
      return std::unexpected(checks::refused(v, "integer `" + std::to_string(v.as_negative()) + "`", "u16"));
    default:
      return std::unexpected(json::invalid_type(v, "u16"));
  }
}

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char ch) {
    // The cast keeps bytes from 0x80 up out of the range below 0x20 where char is signed, so UTF-8
    // text passes.
    auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7F;
  });
}

bool has_nul_or_line_break(std::string_view text) {
  // The explicit length is needed because the set starts with NUL; without it the view would end
  // at once and nothing would match.
  return text.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos;
}

constexpr std::string_view CONTROL = "a control character";
constexpr std::string_view LINE_BREAK = "a NUL or line break";
constexpr std::string_view PASSWORD = "`password` without NUL, CR or LF";

// The reader's error for a record the rule refuses, at the refused value.
ReadStatus refused(const Value& record, const Refusal& r) {
  // A refusal names only its key, so the value is looked up again to place the error; the whole
  // record stands in if the key is not found.
  const Value* at = record.find(r.key);
  return std::unexpected(json::in_member(checks::refused(at ? *at : record, r.found, r.expected), r.key));
}

}  // namespace

// Reports the first broken rule only, host before password. The password rule is narrower than the
// host rule: a tab is refused in a host but allowed in a password.
std::optional<Refusal> refusal(const Server& server) {
  if (has_control_character(server.host)) return Refusal{"host", CONTROL, "`host` without control characters"};
  if (server.password && has_nul_or_line_break(*server.password)) return Refusal{"password", LINE_BREAK, PASSWORD};
  return std::nullopt;
}

std::optional<Refusal> refusal(const Account& account) {
  if (has_control_character(account.name)) return Refusal{"name", CONTROL, "`name` without control characters"};
  if (has_nul_or_line_break(account.password)) return Refusal{"password", LINE_BREAK, PASSWORD};
  return std::nullopt;
}

ReadStatus read_value(const Value& v, Server& out) {
  Server s;
  auto r = json::RecordReader("Server")
               .required("host", s.host)
               .add("port", Presence::Optional, [&s](const Value& x) { return read_port(x, s.port); })
               .optional("tls", s.tls)
               .optional("password", s.password)
               .deny_unknown()
               .read(v);
  if (!r) return r;
  // The rules need a filled record, so they run after the read; out is still untouched when they
  // refuse.
  if (auto refused_by = refusal(s)) return refused(v, *refused_by);
  out = std::move(s);
  return {};
}

ReadStatus read_value(const Value& v, Account& out) {
  Account a;
  auto r = json::RecordReader("Account").required("name", a.name).required("password", a.password).deny_unknown().read(v);
  if (!r) return r;
  if (auto refused_by = refusal(a)) return refused(v, *refused_by);
  out = std::move(a);
  return {};
}

std::string to_debug(const Server& server) {
  return debug::Fields("Server")
      .text("host", server.host)
      .raw("port", server.port ? "Some(" + std::to_string(*server.port) + ")" : "None")
      .raw("tls", server.tls ? (*server.tls ? "Some(true)" : "Some(false)") : "None")
      .hidden("password", server.password)
      .done();
}

std::string to_debug(const Account& account) {
  return debug::Fields("Account").text("name", account.name).hidden("password").done();
}

// GoogleTest finds PrintTo by argument lookup, so failed assertions print the debug form.
void PrintTo(const Server& server, std::ostream* os) { *os << to_debug(server); }
void PrintTo(const Account& account, std::ostream* os) { *os << to_debug(account); }

}  // namespace velk::proto
