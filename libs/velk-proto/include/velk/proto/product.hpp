#pragma once

#include <string_view>

namespace velk::proto::product {

inline constexpr std::string_view VERSION = "0.4.2";
inline constexpr std::string_view NAME = "velk";
inline constexpr std::string_view CLIENT_NAME = "velk-desktop";
// The web domain; the application identifier is its labels reversed.
inline constexpr std::string_view WEB_DOMAIN = "velk.chat";
inline constexpr std::string_view APP_ID = "chat.velk";
// The public IRC host, and the example host shown in the settings form.
inline constexpr std::string_view PUBLIC_IRC_HOST = "irc.velk.chat";
inline constexpr std::string_view EXAMPLE_IRC_HOST = "acme.irc.velk.chat";
// The web service's name, as sign-in texts give it.
inline constexpr std::string_view WEB_SERVICE_NAME = "Velk";

}  // namespace velk::proto::product
