#include "velk/proto/server.hpp"

#include <ostream>

#include "debug_form.hpp"
#include "record_checks.hpp"

namespace velk::proto {

namespace {

using json::Presence;
using json::ReadStatus;
using json::Value;

constexpr std::string_view CONTROL = "a control character";
constexpr std::string_view LINE_BREAK = "NUL, CR or LF";

ReadStatus read_port(const Value& v, std::optional<std::uint16_t>& out) {
  switch (v.kind()) {
    case json::Kind::Null:
      out.reset();
      return {};
    case json::Kind::Unsigned:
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

}  // namespace

bool has_control_character(std::string_view text) {
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

bool has_nul_or_line_break(std::string_view text) { return text.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos; }

std::optional<std::string_view> refused_key(const Server& server) {
  if (has_control_character(server.host)) return "host";
  if (server.password && has_nul_or_line_break(*server.password)) return "password";
  return std::nullopt;
}

std::optional<std::string_view> refused_key(const Account& account) {
  if (has_control_character(account.name)) return "name";
  if (has_nul_or_line_break(account.password)) return "password";
  return std::nullopt;
}

ReadStatus read_value(const Value& v, Server& out) {
  Server s;
  auto r = json::RecordReader("Server")
               .add("host", Presence::Required,
                    [&s](const Value& x) {
                      return checks::text(x, s.host, has_control_character, CONTROL,
                                          "`host` without control characters");
                    })
               .add("port", Presence::Optional, [&s](const Value& x) { return read_port(x, s.port); })
               .optional("tls", s.tls)
               .add("password", Presence::Optional,
                    [&s](const Value& x) {
                      return checks::text(x, s.password, has_nul_or_line_break, LINE_BREAK,
                                          "`password` without NUL or line breaks");
                    })
               .deny_unknown()
               .read(v);
  if (!r) return r;
  out = std::move(s);
  return {};
}

ReadStatus read_value(const Value& v, Account& out) {
  Account a;
  auto r = json::RecordReader("Account")
               .add("name", Presence::Required,
                    [&a](const Value& x) {
                      return checks::text(x, a.name, has_control_character, CONTROL,
                                          "`name` without control characters");
                    })
               .add("password", Presence::Required,
                    [&a](const Value& x) {
                      return checks::text(x, a.password, has_nul_or_line_break, LINE_BREAK,
                                          "`password` without NUL or line breaks");
                    })
               .deny_unknown()
               .read(v);
  if (!r) return r;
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

void PrintTo(const Server& server, std::ostream* os) { *os << to_debug(server); }
void PrintTo(const Account& account, std::ostream* os) { *os << to_debug(account); }

}  // namespace velk::proto
