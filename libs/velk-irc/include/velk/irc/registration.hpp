#pragma once

// Registration of a fresh connection: CAP LS 302, REQ/ACK, PASS, SASL,
// NICK/USER and the retries of a taken nick. Pure: no input or output.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/irc/config.hpp"
#include "velk/irc/error.hpp"
#include "velk/irc/line.hpp"
#include "velk/irc/multiline_limits.hpp"

namespace velk::irc {

struct SaslLogin {
  struct Plain {
    std::string account;
    std::string password;
    bool operator==(const Plain&) const = default;
  };
  struct OAuthBearer {
    std::string token;
    bool operator==(const OAuthBearer&) const = default;
  };
  struct IrcV3Bearer {
    std::string token;
    bool operator==(const IrcV3Bearer&) const = default;
  };
  std::variant<Plain, OAuthBearer, IrcV3Bearer> value;

  // "PLAIN", "OAUTHBEARER" or "IRCV3BEARER".
  [[nodiscard]] std::string_view mechanism() const;
  bool operator==(const SaslLogin&) const = default;
};

// The payload bytes of the login.
std::string sasl_payload(const SaslLogin& login);
// The payload in base64, cut into AUTHENTICATE lines of 400 characters, with
// "AUTHENTICATE +" after a last piece of exactly 400 (or an empty payload).
std::vector<Line> authenticate_lines(std::string_view payload);

struct Registered {
  std::optional<MultilineLimits> multiline;
  std::string nick;
  std::set<std::string> caps;
};

struct RegistrationSummary {
  std::optional<MultilineLimits> multiline;
  std::string nick;
  bool history = false;
  bool echo = false;
  bool read_marker = false;
  bool redaction = false;
  bool metadata = false;

  bool operator==(const RegistrationSummary&) const = default;
};

struct RegistrationError {
  // The IrcError variants a registration ends with.
  using Closed = IrcError::Closed;
  using PasswordRefused = IrcError::PasswordRefused;
  using Sasl = IrcError::Sasl;
  using NickRejected = IrcError::NickRejected;
  std::variant<Closed, PasswordRefused, Sasl, NickRejected> value;

  // The IrcError variant of the same name.
  [[nodiscard]] IrcError to_irc_error() const;
  bool operator==(const RegistrationError&) const = default;
};

struct RegistrationStep {
  struct Send {
    std::vector<Line> lines;
  };
  struct Done {
    Registered registered;
  };
  struct Failed {
    RegistrationError error;
  };
  std::variant<Send, Done, Failed> value;
};

class Registration {
 public:
  Registration(std::string nick, std::string user, std::string realname, std::vector<std::string> caps,
               std::optional<std::string> server_password, std::optional<SaslLogin> sasl);
  // The six values of the configuration; its SASL credentials log in with
  // PLAIN.
  static Registration from_config(const Config& config);

  // CAP LS 302, PASS when set, NICK, USER.
  [[nodiscard]] std::vector<Line> start() const;
  // The answer to one inbound line; not to be called after Done or Failed.
  RegistrationStep handle(const Line& line);

  [[nodiscard]] const std::string& current_nick() const { return current_nick_; }

 private:
  RegistrationStep handle_cap(const Line& line);
  RegistrationStep handle_authenticate(const Line& line) const;
  RegistrationStep welcome(const Line& line);

  std::string nick_;
  std::string user_;
  std::string realname_;
  std::vector<std::string> caps_;
  std::optional<std::string> server_password_;
  std::optional<SaslLogin> sasl_;
  std::string current_nick_;
  unsigned nick_retries_ = 0;
  std::set<std::string> offered_;
  std::map<std::string, std::string> offered_values_;
  std::set<std::string> acknowledged_;
  bool saw_ls_ = false;
  bool sasl_succeeded_ = false;
};

}  // namespace velk::irc
