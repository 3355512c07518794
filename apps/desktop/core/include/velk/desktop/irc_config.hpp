#pragma once

// The IRC connection's configuration from the desktop's settings.

#include <optional>
#include <string>

#include "velk/desktop/settings.hpp"
#include "velk/irc/config.hpp"
#include "velk/proto/server.hpp"

namespace velk::desktop {

// Config::make with the server's host, its port (6697 when unset) and the
// nick; TLS unless the server turns it off; its password as the server
// password.
irc::Config connection_config_from_server(const proto::Server& server, std::string nick);

// The server to connect to: desktop.toml's, else config.toml's, else none.
const proto::Server* configured_server(const DesktopSettings& settings);

// None without a server in desktop.toml or config.toml. The nick is the
// identity's unless that is empty or white space, else one derived from the
// user name; SASL from the first sign-in with its passphrase, else the
// desktop.toml account; the first sign-in's real name; the base capabilities
// and the desktop's four extras.
std::optional<irc::Config> irc_config_from_settings(const DesktopSettings& settings);

}  // namespace velk::desktop
