// The chat model's notification filter: the switches as they are when a
// message arrives.

#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/session/notices.hpp"

namespace velk::desktop {

void AppView::filter_notifications(chat::Chat& target) {
  if (target.notify_filter) return;
  std::weak_ptr<AppView> weak = weak_from_this();
  target.notify_filter = [weak](std::string_view conversation, const chat::ChatMessage& message) {
    const std::shared_ptr<AppView> v = weak.lock();
    return !v || session::may_notify(conversation, message, v->settings.identity.notifications);
  };
}

}  // namespace velk::desktop
