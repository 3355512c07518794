#pragma once

// The client's one way to the desktop's address opener: an address goes
// out only when it passes the check of where it came from.

#include <string>
#include <string_view>

#include "velk/desktop/app/ports.hpp"

namespace velk::desktop {

enum class AddressKind : std::uint8_t {
  // From the web service or the release feed: https only.
  Service,
  // From message text and shared files: http(s) with a host.
  Message,
};

// False (and logged at INFO as "not opening …") when the address fails its
// check or there is no opener.
bool open_address(UrlOpener* opener, AddressKind kind, std::string_view address);

// The address without its query and fragment, control characters escaped.
std::string address_for_log(std::string_view address);
// "scheme://host[:port]" of an address; its path, query and user part left out.
std::string address_origin(std::string_view address);

}  // namespace velk::desktop
