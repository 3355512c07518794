/*
 * Converts between stored settings and the plain text and switches of the settings form.
 * from_settings fills in defaults for display; validate goes the other way, trimming and checking
 * the fields and stopping at the first error with the name of the field it belongs to. TLS and
 * telemetry left on, and a server equal to the one in the settings, stay unset in the resulting
 * identity.
 */
#include "velk/desktop/settings_form.hpp"

#include "velk/proto/names.hpp"
#include "velk/proto/product.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop {

namespace unicode = proto::unicode;

namespace {

// next_scalar moves pos on and gives nothing for text it can't decode, which counts as bad.
// Refusing the colon keeps a port, as in irc.example:6697, out of the host field.
bool bad_host_character(std::string_view host) {
  std::size_t pos = 0;
  while (pos < host.size()) {
    auto c = unicode::next_scalar(host, pos);
    if (!c) return true;
    if (*c == '/' || *c == ':' || unicode::is_white_space(*c)) return true;
  }
  // With only the host filled in, a refusal here can only be about the host.
  proto::Server server;
  server.host = host;
  return proto::refusal(server).has_value();
}

// Decimal digits after an optional "+", 1 to 65535; leading zeros allowed.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so value can't wrap however long the text is: 65536 goes from 6553
    // to 65536 and is refused.
    if (value > 65535) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// An unset port means 6697 and unset TLS means on, so a server with neither equals one that spells
// out 6697 and true. Passwords have no such default and must match as they are.
bool same_server(const proto::Server& a, const proto::Server& b) {
  return a.host == b.host && a.port.value_or(6697) == b.port.value_or(6697) && a.tls.value_or(true) == b.tls.value_or(true) &&
         a.password == b.password;
}

std::unexpected<FormError> error(std::string field, std::string message) {
  return std::unexpected(FormError{std::move(field), std::move(message)});
}

constexpr std::string_view PASSWORD_MESSAGE = "Enter the password without line breaks.";

}  // namespace

SettingsForm SettingsForm::from_settings(const DesktopSettings& current) {
  SettingsForm form;
  const Identity& id = current.identity;
  const proto::Server* server = nullptr;
  // The identity's own server wins over the one in the settings.
  if (id.server)
    server = &*id.server;
  else if (current.settings)
    server = &current.settings->server;
  if (server != nullptr) {
    form.host = server->host;
    if (server->port) form.port = std::to_string(*server->port);
    form.tls = server->tls.value_or(true);
    form.server_password = server->password.value_or("");
  }
  form.nick = id.nick.value_or("");
  if (id.account) {
    form.account = id.account->name;
    form.account_password = id.account->password;
  }
  form.notifications = id.notifications;
  form.telemetry = id.telemetry.value_or(true);
  form.compact = id.compact;
  return form;
}

std::expected<Identity, FormError> SettingsForm::validate(const DesktopSettings& current) const {
  std::string trimmed_host(unicode::trim(host));
  if (trimmed_host.empty()) return error("host", "Enter the server's host name.");
  if (bad_host_character(trimmed_host)) {
    return error("host", "Enter a host name only, such as " + std::string(proto::product::EXAMPLE_IRC_HOST) + ".");
  }

  std::optional<std::uint16_t> port_value;
  std::string_view port_text = unicode::trim(port);
  if (!port_text.empty()) {
    port_value = parse_port(port_text);
    if (!port_value) return error("port", "Enter a port from 1 to 65535.");
  }

  std::optional<std::string> nick_value;
  std::string_view nick_text = unicode::trim(nick);
  if (!nick_text.empty()) {
    if (!proto::is_valid_nick(nick_text))
      return error("nick", "A nick starts with a letter and has only letters, digits, - and _, up to 30.");
    nick_value = std::string(nick_text);
  }

  std::optional<proto::Account> account_value;
  std::string_view account_name = unicode::trim(account);
  // Name and password come together or not at all. The name is trimmed first, so spaces alone
  // count as none; the password is taken as typed.
  if (!account_name.empty() && account_password.empty())
    return error("account_password", "Enter the account's password.");
  if (account_name.empty() && !account_password.empty())
    return error("account", "Enter the account the password is for.");
  if (!account_name.empty()) {
    account_value = proto::Account{std::string(account_name), account_password};
    if (auto refused = proto::refusal(*account_value)) {
      if (refused->key == "name") return error("account", "Enter the account name without tabs or control characters.");
      return error("account_password", std::string(PASSWORD_MESSAGE));
    }
  }

  proto::Server built;
  built.host = trimmed_host;
  built.port = port_value;
  if (!tls) built.tls = false;
  if (!server_password.empty()) built.password = server_password;
  // The host passed its own check, which refuses control characters too.
  if (proto::refusal(built)) return error("server_password", std::string(PASSWORD_MESSAGE));

  Identity id;
  // The form has no field for the sign-ins or the loaded passwords, so both are carried over;
  // otherwise the new identity would lack them.
  id.signin = current.identity.signin;
  id.nick = nick_value;
  id.account = account_value;
  // A server matching the settings is left out, so the identity goes on following the settings if
  // they change later.
  if (!current.settings || !same_server(built, current.settings->server)) id.server = built;
  id.notifications = notifications;
  if (!telemetry) id.telemetry = false;
  id.compact = compact;
  id.loaded_passwords = current.identity.loaded_passwords;
  return id;
}

}  // namespace velk::desktop
