/*
 * Builds the IRC connection settings from the desktop settings: it picks a server, settles on a
 * nick, then adds credentials, real name and capabilities. Without a configured server there is no
 * config at all.
 */
#include "velk/desktop/irc_config.hpp"

#include "velk/proto/names.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop {

irc::Config connection_config_from_server(const proto::Server& server, std::string nick) {
  // Port and TLS default together: 6697 is the usual port for IRC over TLS, so a server that names
  // neither gets an encrypted connection.
  irc::Config config = irc::Config::make(server.host, server.port.value_or(6697), std::move(nick));
  config.tls = server.tls.value_or(true);
  config.server_password = server.password;
  return config;
}

// The identity's own server wins over the one in the general settings. The result points into
// `settings` and must not outlive it.
const proto::Server* configured_server(const DesktopSettings& settings) {
  if (settings.identity.server) return &*settings.identity.server;
  if (settings.settings) return &settings.settings->server;
  return nullptr;
}

std::optional<irc::Config> irc_config_from_settings(const DesktopSettings& settings) {
  const Identity& identity = settings.identity;
  const proto::Server* server = configured_server(settings);
  if (server == nullptr) return std::nullopt;

  // An empty nick would only be refused by the server: derive one instead.
  std::string nick = identity.nick && !proto::unicode::trim(*identity.nick).empty()
                         ? *identity.nick
                         : proto::nick_from_name(settings.user);
  irc::Config config = connection_config_from_server(*server, std::move(nick));

  // Only the first sign-in counts. Its handle and the passphrase take precedence as SASL
  // credentials; if it has no account, or the passphrase is missing or empty, the identity's
  // account is used, and failing that no credentials are set here.
  const SignIn* first = identity.signin.empty() ? nullptr : &identity.signin.front();
  if (first && first->account && settings.passphrase && !settings.passphrase->empty())
    config.sasl = irc::SaslCredentials{first->handle, *settings.passphrase};
  else if (identity.account)
    config.sasl = irc::SaslCredentials{identity.account->name, identity.account->password};
  if (first && first->realname) config.realname = *first->realname;

  for (std::string& cap : irc::requested_caps()) config.caps.push_back(std::move(cap));
  return config;
}

}  // namespace velk::desktop
