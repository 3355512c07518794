#pragma once

// What one IRC connection needs: where to connect, who to be, how to log in,
// which capabilities to ask for and how to watch the link.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace velk::irc {

// The capabilities every configuration requests, in request order.
inline constexpr std::array<std::string_view, 10> BASE_CAPS = {
    "account-tag",       "away-notify",   "batch",        "draft/chathistory", "draft/event-playback",
    "draft/message-redaction", "draft/multiline", "draft/read-marker", "message-tags", "server-time",
};

// The four capabilities the desktop adds to BASE_CAPS.
std::vector<std::string> requested_caps();

struct SaslCredentials {
  std::string account;
  std::string password;

  bool operator==(const SaslCredentials&) const = default;
};

struct Config {
  std::string host;
  std::uint16_t port = 6697;
  bool tls = true;
  std::string nick;
  std::string user;
  std::string realname;
  std::optional<std::string> server_password;
  std::optional<SaslCredentials> sasl;
  std::vector<std::string> caps;
  std::chrono::nanoseconds keepalive = std::chrono::seconds(60);
  std::chrono::nanoseconds answer_within = std::chrono::seconds(30);

  // TLS on, user and real name the nick, the base capabilities, keepalive
  // 60 s, answer_within 30 s, no passwords.
  static Config make(std::string host, std::uint16_t port, std::string nick);

  // The record form, with both passwords shown as "…".
  [[nodiscard]] std::string debug() const;

  // Every field, passwords included.
  bool operator==(const Config&) const = default;
};

}  // namespace velk::irc

template <>
struct fmt::formatter<velk::irc::Config> : fmt::formatter<std::string_view> {
  auto format(const velk::irc::Config& c, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(c.debug(), ctx);
  }
};
