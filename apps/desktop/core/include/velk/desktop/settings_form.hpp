#pragma once

// The settings window's form: filled from the current settings, checked and
// turned into the Identity to save, or one error naming its input.

#include <expected>
#include <string>

#include "velk/desktop/settings.hpp"

namespace velk::desktop {

struct FormError {
  // "host", "port", "nick", "account", "account_password" or
  // "server_password".
  std::string field;
  std::string message;
  bool operator==(const FormError&) const = default;
};

struct SettingsForm {
  std::string host;
  std::string port;
  bool tls = true;
  std::string server_password;
  std::string nick;
  std::string account;
  std::string account_password;
  Prefs notifications;
  bool telemetry = true;
  bool compact = false;

  static SettingsForm from_settings(const DesktopSettings& current);
  // The first failing check wins.
  [[nodiscard]] std::expected<Identity, FormError> validate(const DesktopSettings& current) const;
};

}  // namespace velk::desktop
