#pragma once

// The shared config.toml: Settings and its reader, the TOML side of the
// Server, Account and Organisation tables, and the organisation name of a
// server host.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/core/toml.hpp"
#include "velk/proto/debug_format.hpp"
#include "velk/proto/server.hpp"

namespace velk::core {

// ---- Server and Account in TOML -------------------------------------------------

// A table of exactly the record's keys; `port` 0-65535. A control character
// in `host`, or NUL, CR or LF in `password`, is refused.
toml::Result<proto::Server> read_server(const toml::Value& value);

struct AccountRead {
  proto::Account account;
  // Whether the table held `password` (desktop.toml may leave it out).
  bool had_password = false;
};
// `password_required`: true in config.toml; in desktop.toml a missing
// password reads as the empty text.
toml::Result<AccountRead> read_account(const toml::Value& value, bool password_required);

// `host`, then `port` and `tls` when set; never the password.
toml::Table server_table(const proto::Server& server);
// `name` alone; never the password.
toml::Table account_table(const proto::Account& account);

// ---- Organisation and Settings --------------------------------------------------

struct Organisation {
  std::optional<std::string> name;
  std::optional<std::string> nick;
  proto::Server server;
  std::optional<proto::Account> account;
  std::optional<std::string> owner;
  std::optional<std::string> web;

  static constexpr std::string_view KEYS[] = {"name", "nick", "server", "account", "owner", "web"};
  bool operator==(const Organisation&) const = default;
};

toml::Result<Organisation> read_organisation(const toml::Value& value);

struct Settings {
  std::optional<std::string> nick;
  proto::Server server;
  std::optional<proto::Account> account;
  std::optional<std::string> owner;
  std::optional<std::string> web;
  std::optional<std::uint64_t> keepalive;
  std::optional<bool> auto_update;
  std::optional<std::filesystem::path> but;
  std::optional<std::uint64_t> announce_every;
  std::optional<bool> telemetry;
  std::optional<std::string> posthog_key;
  std::optional<std::string> posthog_host;
  std::vector<Organisation> org;

  static constexpr std::string_view KEYS[] = {"nick",   "server",         "account",   "owner",       "web",
                                              "keepalive", "auto_update", "but",       "announce_every",
                                              "telemetry", "posthog_key", "posthog_host", "org"};
  bool operator==(const Settings&) const = default;
};

// Reads the whole text of config.toml. A failure while reading Settings from
// the parsed document carries the text (its display hides string contents).
toml::Result<Settings> parse_settings_toml(std::string_view text);

// "public" for the public IRC host; the part before ".{host}" for its
// subdomains; any other host unchanged.
std::string organisation_from_host(std::string_view host);

// Debug forms; passwords show as "…".
std::string to_debug(const Organisation& org);
std::string to_debug(const Settings& settings);
void PrintTo(const Organisation& org, std::ostream* os);
void PrintTo(const Settings& settings, std::ostream* os);

}  // namespace velk::core

namespace velk::proto {
using core::to_debug;
}

VELK_PROTO_DEBUG_FORMATTER(velk::core::Organisation);
VELK_PROTO_DEBUG_FORMATTER(velk::core::Settings);
