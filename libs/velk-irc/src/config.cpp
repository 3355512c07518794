/*
 * Builds the connection settings from a few required values and prints them for debugging. make()
 * fills in what can be derived from its arguments and leaves the other fields at their defaults.
 * debug() writes the settings out as one line with the secrets masked.
 */
#include "velk/irc/config.hpp"

#include "velk/irc/duration.hpp"
#include "velk/irc/line.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::irc {

std::vector<std::string> requested_caps() { return {"echo-message", "extended-join", "draft/metadata-2", "setname"}; }

Config Config::make(std::string host, std::uint16_t port, std::string nick) {
  Config c;
  c.host = std::move(host);
  c.port = port;
  // The nick is copied into user and realname first, because the move below empties it.
  c.user = nick;
  c.realname = nick;
  c.nick = std::move(nick);
  c.caps.assign(BASE_CAPS.begin(), BASE_CAPS.end());
  return c;
}

std::string Config::debug() const {
  using proto::unicode::quote_debug;
  std::string caps_text = "[";
  for (std::size_t i = 0; i < caps.size(); ++i) {
    if (i) caps_text += ", ";
    caps_text += quote_debug(caps[i]);
  }
  caps_text += ']';
  // Only whether a password is set shows up here; the text itself is replaced by kHidden. The SASL
  // account name stays readable, its password does not.
  std::string password = server_password ? fmt::format("Some(\"{}\")", kHidden) : "None";
  std::string credentials =
      sasl ? fmt::format("Some(Credentials {{ account: {}, password: \"{}\" }})", quote_debug(sasl->account), kHidden)
           : "None";
  return fmt::format(
      "Config {{ host: {}, port: {}, tls: {}, nick: {}, user: {}, realname: {}, server_password: {}, sasl: {}, "
      "caps: {}, keepalive: {}, answer_within: {} }}",
      quote_debug(host), port, tls, quote_debug(nick), quote_debug(user), quote_debug(realname), password,
      credentials, caps_text, short_duration(keepalive), short_duration(answer_within));
}

}  // namespace velk::irc
