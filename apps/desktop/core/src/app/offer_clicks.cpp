// The file boxes' clicks and the notification offer's two buttons.

#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/app/open_address.hpp"

namespace velk::desktop {

void AppView::click_file(std::string_view url) { open_address(ports_.opener, AddressKind::Message, url); }

bool AppView::click_notify_offer(std::string_view id) {
  if (id == "notify:later") {
    click_notify_later();
  } else if (id == "notify:enable") {
    click_notify_enable();
  } else {
    return false;
  }
  return true;
}

}  // namespace velk::desktop
