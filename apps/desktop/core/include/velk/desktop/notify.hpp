#pragma once

// Desktop notifications as the main window asks for them, what comes back
// on its click channel, and the port a platform notifier implements.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "velk/desktop/ui_channel.hpp"

namespace velk::desktop {

struct NotifyRequest {
  std::string key;
  std::string title;
  std::string body;
  std::optional<std::string> extra;
};

enum class NotifyPermission : std::uint8_t { Undetermined = 0, Granted = 1, Denied = 2, Unavailable = 3 };

// The log form: the variant's name.
std::string_view log_name(NotifyPermission p);

struct NotifyMessage {
  struct Clicked {
    std::string key;
    std::optional<std::string> extra;
    bool operator==(const Clicked&) const = default;
  };
  struct Permission {
    NotifyPermission value;
    bool operator==(const Permission&) const = default;
  };
  std::variant<Clicked, Permission> value;
  bool operator==(const NotifyMessage&) const = default;
};

using NotifySender = UiSender<NotifyMessage>;

// Shows notifications; never blocks and never fails towards the caller.
class Notifier {
 public:
  virtual ~Notifier() = default;
  // A notifier that answers later keeps its own copy of `clicks`.
  virtual void show(const NotifySender& clicks, NotifyRequest request) = 0;
};

namespace notify {

// Logs "notifying: {title} | {body}" (debug) and hands the request on.
void show(Notifier& notifier, const NotifySender& clicks, NotifyRequest&& request);

// "&", "<" and ">" as entities, for services that read the body as markup.
std::string escape_body(std::string_view body);

// What a shown notification needs when its answer comes: bounded, the
// oldest entry dropped first, each entry taken by its first answer.
class IdTable {
 public:
  struct Entry {
    std::string key;
    std::optional<std::string> extra;
    NotifySender clicks;
  };

  explicit IdTable(std::size_t bound = 256) : bound_(bound) {}

  void insert(std::uint32_t id, Entry entry);
  std::optional<Entry> take(std::uint32_t id);
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

 private:
  std::size_t bound_;
  std::deque<std::pair<std::uint32_t, Entry>> entries_;
};

// An answer about notification `id`: the "default" action sends a click,
// anything else only drops the entry. False when the id is unknown.
bool on_action(IdTable& table, std::uint32_t id, std::string_view action);
bool on_closed(IdTable& table, std::uint32_t id);

}  // namespace notify
}  // namespace velk::desktop
