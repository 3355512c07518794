/*
 * Builds moderation actions against guests as values for the caller to send: either an HTTP
 * request description or an IRC line. Ban, unban and invite share one builder and differ only in
 * method and path suffix; it yields nothing unless `admin` is set and the name is a guest. Kick
 * can also be expressed as a KICK line.
 */
#include "velk/chat/chat.hpp"
#include "velk/proto/url.hpp"

namespace velk::chat {

std::optional<AdminRequest> Chat::admin_request(std::string_view organisation, std::string_view guest,
                                                std::string_view method, std::string_view suffix) const {
  if (!admin || !is_guest(guest)) return std::nullopt;
  std::string path = "/api/organisations/";
  proto::append_path_segment(path, organisation);
  path += "/guests/";
  proto::append_path_segment(path, guest);
  path += suffix;
  return AdminRequest{std::move(path), std::string(method)};
}

std::optional<AdminRequest> Chat::ban(std::string_view organisation, std::string_view guest) const {
  return admin_request(organisation, guest, "POST", "/ban");
}

std::optional<AdminRequest> Chat::unban(std::string_view organisation, std::string_view guest) const {
  return admin_request(organisation, guest, "DELETE", "/ban");
}

std::optional<AdminRequest> Chat::invite(std::string_view organisation, std::string_view guest) const {
  return admin_request(organisation, guest, "POST", "/invite");
}

std::optional<GuestRemoval> Chat::kick(std::string_view organisation, std::string_view guest) const {
  auto channel = guest_channel(guest);
  if (!channel || !is_guest(guest)) return std::nullopt;
  // Operator status is tested first, so an operator can kick even when `admin` is unset. The
  // request is only the fallback.
  if (user_is_operator(*channel))
    return GuestRemoval{GuestRemoval::Lines{{Line::make("KICK", *channel, std::string(guest))}}};
  if (auto request = admin_request(organisation, guest, "POST", "/kick")) return GuestRemoval{GuestRemoval::Request{*request}};
  return std::nullopt;
}

}  // namespace velk::chat
