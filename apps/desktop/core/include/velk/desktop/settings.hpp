#pragma once

// desktop.toml, the client's own settings: Identity with its notification
// Prefs, DesktopSettings that the client works from, and the whole-file load
// and save. Passwords never go into the file: they live in the secret store
// under "account:{name}", "server:{host}" and "signin-server:{label}".

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "velk/core/config.hpp"
#include "velk/core/secrets.hpp"
#include "velk/core/toml.hpp"
#include "velk/desktop/signin_list.hpp"
#include "velk/proto/error.hpp"
#include "velk/proto/server.hpp"

namespace velk::desktop {

struct Prefs {
  bool mentions = true;
  bool direct = true;
  bool overlaps = true;
  bool pushes = true;
  bool messages = true;
  std::set<std::string> muted;
  std::set<std::string> watched;
  bool asked = false;

  static constexpr std::string_view KEYS[] = {"mentions", "direct", "overlaps", "pushes",
                                              "messages", "muted",  "watched",  "asked"};
  [[nodiscard]] bool is_default() const;
  // Names are kept Unicode-lower-cased; the caller saves the settings.
  [[nodiscard]] bool is_muted(std::string_view name) const;
  [[nodiscard]] bool is_watched(std::string_view name) const;
  void set_muted(std::string_view name, bool on);
  void set_watched(std::string_view name, bool on);
  bool operator==(const Prefs&) const = default;
};

struct Identity {
  std::optional<std::string> nick;
  std::optional<proto::Account> account;
  std::optional<proto::Server> server;
  std::vector<SignIn> signin;
  Prefs notifications;
  std::optional<bool> telemetry;
  bool compact = false;
  // In memory only: the store keys whose password the load found, in the
  // file or in the store. A save deletes only these keys.
  std::set<std::string> loaded_passwords;

  static constexpr std::string_view KEYS[] = {"nick",          "account",   "server", "signin",
                                              "notifications", "telemetry", "compact"};
  // Compares what the file and the store hold; not `loaded_passwords`.
  bool operator==(const Identity& other) const;
};

struct DesktopSettings {
  std::optional<core::Settings> settings;
  std::filesystem::path home;
  Identity identity;
  std::string user;
  // The passphrase of the first sign-in while a sign-in is under way; never
  // saved.
  std::optional<std::string> passphrase;

  // The identity's nick when set (also when empty); else one from `user`.
  [[nodiscard]] std::string nick() const;
};

// Store keys of desktop.toml's passwords.
std::string account_password_key(const proto::Account& account);
std::string server_password_key(const proto::Server& server);
std::string signin_server_password_key(const SignIn& signin);

std::filesystem::path desktop_path(const std::filesystem::path& home);

// The whole file; none when it does not exist; "reading {path}" otherwise.
proto::Result<std::optional<std::string>> read_text_file(const std::filesystem::path& path);

// Fills a lone `signin` table that has no `server` from the top level.
void apply_legacy_step(core::toml::Table& top);
core::toml::Result<Identity> read_identity(const core::toml::Table& top);
std::string write_identity(const Identity& identity);

// Reads config.toml and desktop.toml and fills the passwords in from the
// store. While the last load of a home failed, saves to it are refused.
proto::Result<DesktopSettings> load_settings(const std::filesystem::path& home);
proto::Result<DesktopSettings> load_settings(const std::filesystem::path& home, const core::SecretStore& store);
// Replaces desktop.toml (0600, its directory created 0700) after putting the
// passwords into the store.
proto::Status save_identity(const std::filesystem::path& home, const Identity& identity);
proto::Status save_identity(const std::filesystem::path& home, const Identity& identity, core::SecretStore& store);

std::string to_debug(const Identity& identity);
std::string to_debug(const DesktopSettings& settings);
void PrintTo(const Identity& identity, std::ostream* os);
void PrintTo(const DesktopSettings& settings, std::ostream* os);

}  // namespace velk::desktop
