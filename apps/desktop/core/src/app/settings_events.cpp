// What the settings window reports to the main window: a save, a close, and
// the sign-in, sign-out and profile-name requests of its pages.

#include <optional>
#include <string>

#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/irc_config.hpp"

namespace velk::desktop {
namespace {

// The configuration's record form, passwords shown only as present.
std::optional<std::string> config_text(const DesktopSettings& settings) {
  std::optional<irc::Config> config = irc_config_from_settings(settings);
  if (!config) return std::nullopt;
  return config->debug();
}

// The server password the connection would log in with: the identity's
// server's, else config.toml's.
std::optional<std::string> effective_server_password(const DesktopSettings& settings) {
  if (settings.identity.server) return settings.identity.server->password;
  if (settings.settings) return settings.settings->server.password;
  return std::nullopt;
}

// Whether a save moved the connection: its configuration, the account entry
// or the server password.
bool connection_changed(const DesktopSettings& before, const DesktopSettings& after) {
  if (config_text(before) != config_text(after)) return true;
  if (before.identity.account != after.identity.account) return true;
  return effective_server_password(before) != effective_server_password(after);
}

}  // namespace

void AppView::close_settings() {
  settings_events_.cancel();
  settings_view.reset();
  // Its own event delivery may still be on the stack.
  ports_.executor.post([gone = std::move(settings_window)] {});
}

void AppView::on_settings_event(const settings::SettingsEvent& event) {
  using Event = settings::SettingsEvent;
  if (const auto* saved = std::get_if<Event::Saved>(&event.value)) {
    // Compared with its passphrase attached, as the window holds its own.
    DesktopSettings next = attach_passphrase(*saved->settings);
    const bool changed = connection_changed(settings, next);
    settings = std::move(next);
    if (changed) connect();
  } else if (std::holds_alternative<Event::TurnOnNotifications>(event.value)) {
    // A closed channel drops it.
    (void)clicks.send(NotifyMessage{NotifyMessage::Permission{NotifyPermission::Granted}});
    return;
  } else if (std::holds_alternative<Event::StartSignIn>(event.value)) {
    start_signin();
    return;
  } else if (std::holds_alternative<Event::CancelSignIn>(event.value)) {
    pending_signin.close();
    tell_settings({SettingsMessage::Idle{}});
    return;
  } else if (const auto* out = std::get_if<Event::SignOut>(&event.value)) {
    sign_out(out->organisation);
    return;
  } else if (const auto* name = std::get_if<Event::SetRealName>(&event.value)) {
    set_real_name(name->name, name->just_here);
    return;
  }
  // Saved and Closed.
  close_settings();
  focus_composer();
  redraw();
}

}  // namespace velk::desktop
