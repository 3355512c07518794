#pragma once

// The signed-in organisations: the SignIn record with its TOML form (one
// table or an array of tables), the operations on the list, and the IRC
// configuration of a sign-in. Passphrases live in the secret store under the
// sign-in's label.

#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/core/login_error.hpp"
#include "velk/core/secrets.hpp"
#include "velk/core/toml.hpp"
#include "velk/irc/config.hpp"
#include "velk/proto/login.hpp"
#include "velk/proto/server.hpp"

namespace velk::desktop {

struct SignInError {
  struct Login {
    core::LoginError error;
  };
  struct Secrets {
    core::SecretsError error;
  };
  struct PassphraseGone {
    std::string key;
  };
  // The store could not be read now (a locked or unreachable keyring).
  struct PassphraseUnavailable {
    std::string key;
    core::SecretsError cause;
  };

  std::variant<Login, Secrets, PassphraseGone, PassphraseUnavailable> value;

  // The error's own text, without its cause.
  [[nodiscard]] std::string text() const;
  // Names the variant, and `key` where there is one.
  [[nodiscard]] std::string debug() const;
  // The text over its cause: "the account's passphrase: …".
  [[nodiscard]] proto::Error to_error() const;
};

struct SignIn {
  std::string handle;
  std::string nick;
  bool account = false;
  std::string web;
  proto::Server server;
  std::optional<std::string> realname;

  static constexpr std::string_view KEYS[] = {"handle", "nick", "account", "web", "server", "realname"};

  // "{handle}@{host}": the passphrase's key in the secret store.
  [[nodiscard]] std::string label() const;
  [[nodiscard]] std::string organisation() const;
  [[nodiscard]] std::expected<irc::Config, SignInError> connection_config(const core::SecretStore& store) const;

  bool operator==(const SignIn&) const = default;
};

inline constexpr std::string_view SHAPE_ERROR = "data did not match any variant of untagged enum Shape";

// The `signin` value: one table or an array of tables.
core::toml::Result<std::vector<SignIn>> read_signins(const core::toml::Value& value);
core::toml::Result<SignIn> read_sign_in(const core::toml::Value& value);
// One sign-in as one table, any other number as an array of tables. The
// server is an inline table so the keys keep their order.
core::toml::Value write_signins(const std::vector<SignIn>& signins);
core::toml::Table sign_in_table(const SignIn& signin);

// What a finished login gives for one organisation (or the top level).
struct LoginIdentity {
  proto::Server server;
  std::optional<proto::Account> account;
  std::optional<std::string> nick;
  std::optional<std::string> owner;
  std::optional<std::string> realname;
  std::optional<std::string> account_id;
  std::vector<proto::OrgCredentials> orgs;
  std::optional<std::string> organisation;
};

std::expected<std::vector<LoginIdentity>, core::LoginError> login_identities(const proto::Credentials& credentials,
                                                                             std::string_view web);
std::expected<SignIn, SignInError> signin_from_identity(const LoginIdentity& identity, std::string_view web,
                                                        core::SecretStore& store);
std::expected<std::vector<SignIn>, SignInError> add_login_signins(const proto::Credentials& credentials,
                                                                  std::string_view web, core::SecretStore& store);

const SignIn* find_sign_in(const std::vector<SignIn>& list, std::string_view organisation);
void upsert_sign_in(std::vector<SignIn>& list, SignIn signin);
core::SecretsStatus forget_passphrase(const SignIn& signin, core::SecretStore& store);
// Removes every sign-in of the organisation, forgetting each passphrase; at
// the first failure that sign-in and those after it stay.
core::SecretsResult<bool> remove_sign_in(std::vector<SignIn>& list, std::string_view organisation,
                                         core::SecretStore& store);

// USER, or "velk" when it is unset or not UTF-8.
std::string user_name();

std::string to_debug(const SignIn& signin);
void PrintTo(const SignIn& signin, std::ostream* os);

}  // namespace velk::desktop
