/*
 * Decides whether an address may be handed to the system's opener, and shortens addresses for
 * display and logs. A Service address must be https, while other kinds follow the chat's own rule.
 * A refused address is logged through address_for_log, so its query and fragment stay out of the
 * log.
 */
#include "velk/desktop/app/open_address.hpp"

#include "velk/chat/rich/words.hpp"
#include "velk/core/logging.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/proto/unicode.hpp"
#include "velk/proto/url.hpp"

namespace velk::desktop {

std::string address_for_log(std::string_view address) {
  // With neither character present the search gives npos and the whole address is kept;
  // "host/x?k=1" becomes "host/x".
  address = address.substr(0, address.find_first_of("?#"));
  return proto::unicode::escape_debug(address);
}

std::string address_origin(std::string_view address) {
  const std::size_t scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos) return proto::unicode::escape_debug(address.substr(0, address.find_first_of("/?#")));
  std::string_view authority = address.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string out(address.substr(0, scheme_end + 3));
  out += authority;
  return proto::unicode::escape_debug(out);
}

// True means the address was passed to the opener, not that anything opened. A missing opener is
// treated like a refused address.
bool open_address(UrlOpener* opener, AddressKind kind, std::string_view address) {
  const bool passes =
      kind == AddressKind::Service ? proto::is_https_url(address) : chat::openable_address(address);
  if (!passes || !opener) {
    core::logger(APP_TARGET)->info("not opening {}", address_for_log(address));
    return false;
  }
  opener->open_url(std::string(address));
  return true;
}

}  // namespace velk::desktop
