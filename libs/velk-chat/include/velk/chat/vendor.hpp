#pragma once

// The tags and keys that carry the product's web domain as vendor prefix.
// Nothing else spells them.

#include <string_view>

#include "velk/proto/product.hpp"

namespace velk::chat::vendor {
namespace detail {

template <std::size_t N>
struct Text {
  char data[N + 1]{};
  [[nodiscard]] constexpr std::string_view view() const { return {data, N}; }
};

template <std::size_t A, std::size_t B, std::size_t C>
constexpr Text<A + B + C> join(std::string_view a, std::string_view b, std::string_view c) {
  Text<A + B + C> out;
  std::size_t i = 0;
  for (char ch : a) out.data[i++] = ch;
  for (char ch : b) out.data[i++] = ch;
  for (char ch : c) out.data[i++] = ch;
  return out;
}

inline constexpr std::string_view DOMAIN = proto::product::WEB_DOMAIN;
inline constexpr auto CLIENT = join<1, DOMAIN.size(), 7>("+", DOMAIN, "/client");
inline constexpr auto SESSION = join<1, DOMAIN.size(), 8>("+", DOMAIN, "/session");
inline constexpr auto SIGNED_IN = join<0, DOMAIN.size(), 10>("", DOMAIN, "/signed-in");
inline constexpr auto GUEST = join<0, DOMAIN.size(), 6>("", DOMAIN, " guest");

}  // namespace detail

// The client kind on every outgoing message: "+<domain>/client".
inline constexpr std::string_view CLIENT_TAG = detail::CLIENT.view();
// The agent session of a line: "+<domain>/session".
inline constexpr std::string_view SESSION_TAG = detail::SESSION.view();
// The METADATA key telling that a person is signed in: "<domain>/signed-in".
inline constexpr std::string_view SIGNED_IN_KEY = detail::SIGNED_IN.view();
// The realname of a guest who told no name: "<domain> guest".
inline constexpr std::string_view GUEST_REALNAME = detail::GUEST.view();
// The support-conversation tag keeps its fixed name.
inline constexpr std::string_view SUPPORT_TAG = "+velk/support";

}  // namespace velk::chat::vendor
