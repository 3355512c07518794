#pragma once

// The device sign-in's records: the start body, the reply to the start, the
// poll replies and the credentials of a finished sign-in.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/proto/debug_format.hpp"
#include "velk/proto/json.hpp"
#include "velk/proto/server.hpp"

namespace velk::proto {

inline constexpr std::string_view LOGIN_PATH = "/api/cli/login";

enum class LoginKind { Machine, Person };
[[nodiscard]] std::string_view wire_name(LoginKind kind);

// The start body, written to LOGIN_PATH.
struct LoginStart {
  std::string client;
  std::string host;
  std::optional<LoginKind> kind;
  std::optional<bool> orgs;
  std::optional<std::string> org;
  std::optional<std::string> machine_id;

  // What this client sends: "velk-desktop {version}", the machine's name,
  // kind person and orgs true.
  static LoginStart person(std::string host);

  void to_json(std::string& out) const;
  [[nodiscard]] std::string to_json() const;
  bool operator==(const LoginStart&) const = default;
};

// The reply to the start. `url` is an absolute https address: it is opened in
// the user's browser.
struct LoginStarted {
  std::string id;
  std::string code;
  std::string url;
  std::uint32_t expires_in = 0;
  std::uint32_t interval = 0;

  static json::ReadResult<LoginStarted> from_json(std::string_view text);
  bool operator==(const LoginStarted&) const = default;
};

struct OrgCredentials {
  std::string name;
  Server server;
  std::optional<Account> account;
  std::optional<std::string> nick;
  std::optional<std::string> owner;
  std::optional<std::string> realname;

  bool operator==(const OrgCredentials&) const = default;
};

// What a finished sign-in gives.
struct Credentials {
  Server server;
  std::optional<Account> account;
  std::optional<std::string> nick;
  std::optional<std::string> owner;
  std::optional<std::string> realname;
  std::optional<std::string> account_id;
  std::vector<OrgCredentials> orgs;

  bool operator==(const Credentials&) const = default;
};

// The reply to a poll, tagged by "status" wherever it stands.
struct LoginStatus {
  struct Pending {
    bool operator==(const Pending&) const = default;
  };
  struct Done {
    Credentials credentials;
    bool operator==(const Done&) const = default;
  };
  struct Denied {
    bool operator==(const Denied&) const = default;
  };
  struct Expired {
    bool operator==(const Expired&) const = default;
  };

  std::variant<Pending, Done, Denied, Expired> value;

  static json::ReadResult<LoginStatus> from_json(std::string_view text);
  bool operator==(const LoginStatus&) const = default;
};

// LOGIN_PATH, "/" and the id as one percent-encoded path segment.
[[nodiscard]] std::string login_poll_path(std::string_view id);

json::ReadStatus read_value(const json::Value& v, LoginStarted& out);
json::ReadStatus read_value(const json::Value& v, OrgCredentials& out);
json::ReadStatus read_value(const json::Value& v, Credentials& out);
json::ReadStatus read_value(const json::Value& v, LoginStatus& out);

// Debug forms; the poll id, the device code and every password show as "…".
std::string to_debug(const LoginStart& start);
std::string to_debug(const LoginStarted& started);
std::string to_debug(const OrgCredentials& org);
std::string to_debug(const Credentials& credentials);
std::string to_debug(const LoginStatus& status);
void PrintTo(const LoginStart& start, std::ostream* os);
void PrintTo(const LoginStarted& started, std::ostream* os);
void PrintTo(const OrgCredentials& org, std::ostream* os);
void PrintTo(const Credentials& credentials, std::ostream* os);
void PrintTo(const LoginStatus& status, std::ostream* os);

}  // namespace velk::proto

VELK_PROTO_DEBUG_FORMATTER(velk::proto::LoginStart);
VELK_PROTO_DEBUG_FORMATTER(velk::proto::LoginStarted);
VELK_PROTO_DEBUG_FORMATTER(velk::proto::OrgCredentials);
VELK_PROTO_DEBUG_FORMATTER(velk::proto::Credentials);
VELK_PROTO_DEBUG_FORMATTER(velk::proto::LoginStatus);
