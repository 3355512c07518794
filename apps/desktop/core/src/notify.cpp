/*
 * Shows desktop notifications and leads a click on one back to the app. IdTable remembers, for a
 * bounded number of notification ids, the key and the click sender that belong to each. An action
 * or a close takes the entry out, so an id is answered at most once, and false tells the caller
 * that the id isn't in the table.
 */
#include "velk/desktop/notify.hpp"

#include <algorithm>

#include "velk/core/logging.hpp"

namespace velk::desktop {

std::string_view log_name(NotifyPermission p) {
  switch (p) {
    case NotifyPermission::Undetermined: return "Undetermined";
    case NotifyPermission::Granted: return "Granted";
    case NotifyPermission::Denied: return "Denied";
    case NotifyPermission::Unavailable: return "Unavailable";
  }
  return "Undetermined";
}

namespace notify {

void show(Notifier& notifier, const NotifySender& clicks, NotifyRequest&& request) {
  // Loggers live as long as the process; the registry is asked once.
  static const std::shared_ptr<spdlog::logger> log = core::logger("velk_desktop::notify");
  log->debug("notifying: {} | {}", request.title, request.body);
  notifier.show(clicks, std::move(request));
}

std::string escape_body(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (char c : body) {
    switch (c) {
      case '&': out += "&amp;"; break;
      // One pass over the input, so the ampersands added here aren't escaped again: "a<b" becomes
      // "a&lt;b".
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// An id used again replaces its old entry and becomes the newest. When full, the oldest go first:
// with a bound of 2 holding 5 and 6, inserting 7 drops 5. A bound of 0 keeps nothing.
void IdTable::insert(std::uint32_t id, Entry entry) {
  std::erase_if(entries_, [id](const auto& e) { return e.first == id; });
  if (bound_ == 0) return;
  while (entries_.size() >= bound_) entries_.pop_front();
  entries_.emplace_back(id, std::move(entry));
}

std::optional<IdTable::Entry> IdTable::take(std::uint32_t id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [id](const auto& e) { return e.first == id; });
  if (it == entries_.end()) return std::nullopt;
  Entry entry = std::move(it->second);
  entries_.erase(it);
  return entry;
}

bool on_action(IdTable& table, std::uint32_t id, std::string_view action) {
  auto entry = table.take(id);
  if (!entry) return false;
  // Any other action still uses up the entry and returns true, but sends no click.
  if (action == "default") {
    entry->clicks.send(NotifyMessage{NotifyMessage::Clicked{std::move(entry->key), std::move(entry->extra)}});
  }
  return true;
}

bool on_closed(IdTable& table, std::uint32_t id) { return table.take(id).has_value(); }

}  // namespace notify
}  // namespace velk::desktop
