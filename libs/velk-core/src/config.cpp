/*
 * Reads TOML settings into typed records, writes servers and accounts back as tables, and prints
 * records in a debug form. parse_settings_toml parses the text and hands the top table to
 * read_settings, which calls read_organisation, read_server and read_account for nested tables.
 * The readers look up each entry in the record's KEYS and act on its index, so the indexes used
 * here must follow the order of KEYS. The first error stops the reading; on its way out it gains
 * the key or array index of each level, and at the end the source text.
 */
#include "velk/core/config.hpp"

#include <fmt/format.h>

#include <ostream>

#include "velk/proto/product.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::core {

namespace {

using toml::Result;
using toml::TomlError;
using toml::Value;

// Only for a result already known to have failed, since it takes the error out without a test. The
// template lets readers of different record types share it.
template <class T>
std::unexpected<TomlError> in_key(Result<T>&& r, const toml::Entry& e) {
  return std::unexpected(std::move(r).error().in_key(e.key, e.value.span()));
}

// The reader's error for a record the rule refuses, at the refused value.
std::unexpected<TomlError> refused(const Value& table, const proto::Refusal& r) {
  // The refused key may be absent from the table; the error then points at the table as a whole.
  const Value* v = table.as_table().find(r.key);
  const Value& at = v != nullptr ? *v : table;
  // wrong_type supplies an error placed at the value; its message is then replaced by one that
  // shows both what was found and what was expected.
  TomlError e = toml::wrong_type(at, r.expected);
  e.message = fmt::format("invalid value: {}, expected {}", r.found, r.expected);
  return std::unexpected(std::move(e).in_key(std::string(r.key), at.span()));
}

// The return value is the error, so nullopt means success. On failure the field keeps what it held
// before.
std::optional<TomlError> read_string_into(std::optional<std::string>& field, const toml::Entry& e) {
  auto s = toml::expect_string(e.value);
  if (!s) return std::move(s).error().in_key(e.key, e.value.span());
  field = std::move(*s);
  return std::nullopt;
}

std::optional<TomlError> read_bool_into(std::optional<bool>& field, const toml::Entry& e) {
  auto b = toml::expect_bool(e.value);
  if (!b) return std::move(b).error().in_key(e.key, e.value.span());
  field = *b;
  return std::nullopt;
}

std::optional<TomlError> read_unsigned_into(std::optional<std::uint64_t>& field, const toml::Entry& e) {
  auto u = toml::expect_unsigned(e.value);
  if (!u) return std::move(u).error().in_key(e.key, e.value.span());
  field = *u;
  return std::nullopt;
}

// The text is quoted, so an empty string prints as Some("") and can't be mistaken for None.
std::string opt_debug(const std::optional<std::string>& s) {
  return s ? "Some(" + proto::unicode::quote_debug(*s) + ")" : "None";
}

template <class T>
std::string opt_plain(const std::optional<T>& v) {
  return v ? fmt::format("Some({})", *v) : "None";
}

std::string opt_account(const std::optional<proto::Account>& a) {
  return a ? "Some(" + proto::to_debug(*a) + ")" : "None";
}

}  // namespace

// ---- Server and Account ------------------------------------------------------------

Result<proto::Server> read_server(const Value& value) {
  auto table = toml::expect_table(value);
  if (!table) return std::unexpected(std::move(table).error());
  proto::Server server;
  // The host is a plain string, so a separate flag records whether the key was present; an empty
  // host that was written out is not reported as missing.
  bool has_host = false;
  for (const auto& e : (*table)->entries()) {
    auto index = toml::key_index(proto::Server::KEYS, e.key);
    if (!index) return std::unexpected(toml::unknown_key(e, proto::Server::KEYS));
    // The cases are positions in Server::KEYS. Reordering or adding keys there needs the same
    // change here, because default takes whatever index is left and stores it as the password.
    switch (*index) {
      case 0: {
        auto s = toml::expect_string(e.value);
        if (!s) return in_key(std::move(s), e);
        server.host = std::move(*s);
        has_host = true;
        break;
      }
      case 1: {
        // The range is checked before the cast, so the narrowing loses nothing: 65535 is kept, and
        // 65536 is an error under the key "port".
        auto p = toml::expect_integer(e.value, 0, 65535);
        if (!p) return in_key(std::move(p), e);
        server.port = static_cast<std::uint16_t>(*p);
        break;
      }
      case 2:
        if (auto err = read_bool_into(server.tls, e)) return std::unexpected(std::move(*err));
        break;
      default:
        if (auto err = read_string_into(server.password, e)) return std::unexpected(std::move(*err));
        break;
    }
  }
  // No entry exists to point at, so the error is placed at the whole table.
  if (!has_host) return std::unexpected(toml::missing_key("host", value));
  // The rule is applied last because it judges the finished record, not single entries.
  if (auto r = proto::refusal(server)) return refused(value, *r);
  return server;
}

// With password_required false a missing password is accepted, and had_password tells the caller
// that it was missing. Otherwise it is an error, checked after the missing name.
Result<AccountRead> read_account(const Value& value, bool password_required) {
  auto table = toml::expect_table(value);
  if (!table) return std::unexpected(std::move(table).error());
  AccountRead out;
  bool has_name = false;
  for (const auto& e : (*table)->entries()) {
    auto index = toml::key_index(proto::Account::KEYS, e.key);
    if (!index) return std::unexpected(toml::unknown_key(e, proto::Account::KEYS));
    auto s = toml::expect_string(e.value);
    if (!s) return in_key(std::move(s), e);
    // Index 0 is the name; any other index is taken as the password.
    if (*index == 0) {
      out.account.name = std::move(*s);
      has_name = true;
    } else {
      out.account.password = std::move(*s);
      out.had_password = true;
    }
  }
  if (!has_name) return std::unexpected(toml::missing_key("name", value));
  if (password_required && !out.had_password) return std::unexpected(toml::missing_key("password", value));
  if (auto r = proto::refusal(out.account)) return refused(value, *r);
  return out;
}

// Optional fields are written only when set, so reading the table back leaves the others unset.
// The password is not written, and a server read back from this table has none.
toml::Table server_table(const proto::Server& server) {
  toml::Table t;
  t.set("host", Value(server.host));
  if (server.port) t.set("port", Value(static_cast<std::int64_t>(*server.port)));
  if (server.tls) t.set("tls", Value(*server.tls));
  return t;
}

// Holds the name alone. read_account takes such a table only when password_required is false.
toml::Table account_table(const proto::Account& account) {
  toml::Table t;
  t.set("name", Value(account.name));
  return t;
}

// ---- Organisation and Settings -------------------------------------------------------

Result<Organisation> read_organisation(const Value& value) {
  auto table = toml::expect_table(value);
  if (!table) return std::unexpected(std::move(table).error());
  Organisation org;
  bool has_server = false;
  for (const auto& e : (*table)->entries()) {
    auto index = toml::key_index(Organisation::KEYS, e.key);
    if (!index) return std::unexpected(toml::unknown_key(e, Organisation::KEYS));
    // The plain fields leave their error here for the one test after the switch. Nested tables
    // return directly, because their error still needs this entry's key added by in_key.
    std::optional<TomlError> err;
    switch (*index) {
      case 0: err = read_string_into(org.name, e); break;
      case 1: err = read_string_into(org.nick, e); break;
      case 2: {
        auto s = read_server(e.value);
        if (!s) return in_key(std::move(s), e);
        org.server = std::move(*s);
        has_server = true;
        break;
      }
      case 3: {
        // A password is required here, so had_password carries no news and only the account is
        // kept.
        auto a = read_account(e.value, true);
        if (!a) return in_key(std::move(a), e);
        org.account = std::move(a->account);
        break;
      }
      case 4: err = read_string_into(org.owner, e); break;
      default: err = read_string_into(org.web, e); break;
    }
    if (err) return std::unexpected(std::move(*err));
  }
  if (!has_server) return std::unexpected(toml::missing_key("server", value));
  return org;
}

namespace {

// Expects a value that holds a table and does not test for it; parse_settings_toml builds one from
// the parsed document.
Result<Settings> read_settings(const Value& value) {
  const toml::Table& table = value.as_table();
  Settings s;
  bool has_server = false;
  for (const auto& e : table.entries()) {
    auto index = toml::key_index(Settings::KEYS, e.key);
    if (!index) return std::unexpected(toml::unknown_key(e, Settings::KEYS));
    std::optional<TomlError> err;
    switch (*index) {
      case 0: err = read_string_into(s.nick, e); break;
      case 1: {
        auto server = read_server(e.value);
        if (!server) return in_key(std::move(server), e);
        s.server = std::move(*server);
        has_server = true;
        break;
      }
      case 2: {
        auto a = read_account(e.value, true);
        if (!a) return in_key(std::move(a), e);
        s.account = std::move(a->account);
        break;
      }
      case 3: err = read_string_into(s.owner, e); break;
      case 4: err = read_string_into(s.web, e); break;
      case 5: err = read_unsigned_into(s.keepalive, e); break;
      case 6: err = read_bool_into(s.auto_update, e); break;
      case 7: {
        // The string is read into a local first and becomes a path only if reading succeeded, so
        // s.but stays unset after an error.
        std::optional<std::string> but;
        err = read_string_into(but, e);
        if (but) s.but = std::filesystem::path(*but);
        break;
      }
      case 8: err = read_unsigned_into(s.announce_every, e); break;
      case 9: err = read_bool_into(s.telemetry, e); break;
      case 10: err = read_string_into(s.posthog_key, e); break;
      case 11: err = read_string_into(s.posthog_host, e); break;
      default: {
        if (!e.value.is_array())
          return std::unexpected(toml::wrong_type(e.value, "an array of tables").in_key(e.key, e.value.span()));
        const auto& items = e.value.as_array();
        // The index is added to the error before the key, from the inside out. A fault in the
        // second table is therefore reported under index 1 of this entry's key.
        for (std::size_t i = 0; i < items.size(); ++i) {
          auto org = read_organisation(items[i]);
          if (!org) {
            return std::unexpected(
                std::move(org).error().in_index(i, items[i].span()).in_key(e.key, e.value.span()));
          }
          s.org.push_back(std::move(*org));
        }
        break;
      }
    }
    if (err) return std::unexpected(std::move(*err));
  }
  if (!has_server) return std::unexpected(toml::missing_key("server", value));
  return s;
}

}  // namespace

Result<Settings> parse_settings_toml(std::string_view text) {
  auto doc = toml::parse(text);
  if (!doc) return std::unexpected(std::move(doc).error());
  Value top(std::move(*doc));
  // The top table has no value of its own in the text, so errors about the whole of it, such as a
  // missing server, are placed at the start.
  top.set_span(toml::Span{0, 0});
  auto settings = read_settings(top);
  // The inner readers know only spans; the text those spans refer to is attached here, where it is
  // at hand.
  if (!settings) return std::unexpected(std::move(settings).error().with_source(text));
  return settings;
}

// The public host itself gives "public", and "acme." in front of it gives "acme". Any other host
// is returned whole, including one that merely ends in the same letters without a dot before them.
std::string organisation_from_host(std::string_view host) {
  constexpr std::string_view public_host = proto::product::PUBLIC_IRC_HOST;
  if (host == public_host) return "public";
  // The length test comes first because the index of the dot would wrap below zero for a host no
  // longer than the public one.
  if (host.size() > public_host.size() && host.ends_with(public_host) &&
      host[host.size() - public_host.size() - 1] == '.')
    return std::string(host.substr(0, host.size() - public_host.size() - 1));
  return std::string(host);
}

// ---- Debug forms -------------------------------------------------------------------

std::string to_debug(const Organisation& org) {
  return fmt::format("Organisation {{ name: {}, nick: {}, server: {}, account: {}, owner: {}, web: {} }}",
                     opt_debug(org.name), opt_debug(org.nick), proto::to_debug(org.server),
                     opt_account(org.account), opt_debug(org.owner), opt_debug(org.web));
}

std::string to_debug(const Settings& s) {
  std::string orgs;
  for (const auto& o : s.org) {
    // The text of an organisation is never empty, so an empty string here means that none has been
    // added yet.
    if (!orgs.empty()) orgs += ", ";
    orgs += to_debug(o);
  }
  // Doubled braces print as single ones. The path is made valid UTF-8 before quoting, since a file
  // name need not be valid text.
  return fmt::format(
      "Settings {{ nick: {}, server: {}, account: {}, owner: {}, web: {}, keepalive: {}, auto_update: {}, but: {}, "
      "announce_every: {}, telemetry: {}, posthog_key: {}, posthog_host: {}, org: [{}] }}",
      opt_debug(s.nick), proto::to_debug(s.server), opt_account(s.account), opt_debug(s.owner), opt_debug(s.web),
      opt_plain(s.keepalive), opt_plain(s.auto_update),
      s.but ? "Some(" + proto::unicode::quote_debug(proto::unicode::to_valid_utf8(s.but->string())) + ")" : "None",
      opt_plain(s.announce_every), opt_plain(s.telemetry), opt_debug(s.posthog_key), opt_debug(s.posthog_host),
      orgs);
}

// GoogleTest finds these overloads by argument type and uses them to print values in failed
// assertions.
void PrintTo(const Organisation& org, std::ostream* os) { *os << to_debug(org); }
void PrintTo(const Settings& settings, std::ostream* os) { *os << to_debug(settings); }

}  // namespace velk::core
