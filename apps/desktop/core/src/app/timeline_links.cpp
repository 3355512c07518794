/*
 * Passes a link's target to open_address as a message address and returns its answer.
 */
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/app/open_address.hpp"

namespace velk::desktop {

bool AppView::open_link(std::string_view target) { return open_address(ports_.opener, AddressKind::Message, target); }

}  // namespace velk::desktop
