#pragma once

// The IRC server and the SASL account the client joins with. Plain value
// records: an unset field stays unset, and users apply the defaults (port
// 6697, TLS on). The JSON readers here refuse any key outside the record's
// list; the configuration files read the same structs from TOML.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "velk/proto/debug_format.hpp"
#include "velk/proto/json.hpp"

namespace velk::proto {

struct Server {
  std::string host;
  std::optional<std::uint16_t> port;
  std::optional<bool> tls;
  std::optional<std::string> password;

  static constexpr std::string_view KEYS[] = {"host", "port", "tls", "password"};
  bool operator==(const Server&) const = default;
};

struct Account {
  std::string name;
  std::string password;

  static constexpr std::string_view KEYS[] = {"name", "password"};
  bool operator==(const Account&) const = default;
};

// What a server's or account's texts may not hold. C APIs (name
// resolution, the keyring) cut texts at NUL, and a line break in a password
// would end the IRC line that carries it: a host or account name holds no
// control character (below U+0020, or U+007F), a password no NUL, CR or LF.
// The JSON and TOML readers and the settings form all apply it.
struct Refusal {
  std::string_view key;       // "host", "name" or "password"
  std::string_view found;     // "a control character", "a NUL or line break"
  std::string_view expected;  // "`host` without control characters"
};
// The first key whose value breaks the rule, or none.
[[nodiscard]] std::optional<Refusal> refusal(const Server& server);
[[nodiscard]] std::optional<Refusal> refusal(const Account& account);

json::ReadStatus read_value(const json::Value& v, Server& out);
json::ReadStatus read_value(const json::Value& v, Account& out);

// Debug forms; passwords show as "…".
std::string to_debug(const Server& server);
std::string to_debug(const Account& account);
void PrintTo(const Server& server, std::ostream* os);
void PrintTo(const Account& account, std::ostream* os);

}  // namespace velk::proto

VELK_PROTO_DEBUG_FORMATTER(velk::proto::Server);
VELK_PROTO_DEBUG_FORMATTER(velk::proto::Account);
