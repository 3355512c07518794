#pragma once

// Agent messages and the CTCP ACTION text that carries them on IRC:
// 0x01 "ACTION VELK " base64(JSON) " :" readable line 0x01.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "velk/proto/base64.hpp"
#include "velk/proto/error.hpp"
#include "velk/proto/event.hpp"
#include "velk/proto/json.hpp"

namespace velk::proto {

// The 13 bytes every agent message's action text begins with.
inline constexpr std::string_view ACTION_MARKER{"\x01" "ACTION VELK ", 13};
// The limit of Message::to_action, in bytes of the whole action text.
inline constexpr std::size_t ACTION_LIMIT = 400;

struct ActionError {
  // The action text would be longer than the limit; its length in bytes.
  struct TooLong {
    std::size_t length = 0;
    bool operator==(const TooLong&) const = default;
  };
  struct Json {
    json::ReadError error;
    bool operator==(const Json& o) const { return error.message == o.error.message; }
  };
  struct Base64 {
    base64::DecodeError error{};
    bool operator==(const Base64&) const = default;
  };
  // A message format newer than this client reads.
  struct Version {
    std::uint32_t v = 0;
    bool operator==(const Version&) const = default;
  };

  std::variant<TooLong, Json, Base64, Version> value;

  [[nodiscard]] std::string display() const;
  [[nodiscard]] Error to_error() const { return Error(display()); }
  bool operator==(const ActionError&) const = default;
};

struct Message;
using ActionResult = std::expected<std::string, ActionError>;
// None for a text that is not an agent message.
using ActionRead = std::optional<std::expected<Message, ActionError>>;

struct Message {
  std::uint32_t v = 1;
  std::string session;
  Event event;
  std::optional<std::string> app;
  std::optional<std::string> name;
  std::optional<std::string> tool;

  void to_json(std::string& out) const;
  [[nodiscard]] std::string to_json() const;
  // An object in any key order, or an array of three to six values in key order.
  static json::ReadResult<Message> from_json(std::string_view text);

  // The action text within ACTION_LIMIT bytes, or within `limit`.
  [[nodiscard]] ActionResult to_action() const;
  [[nodiscard]] ActionResult to_action_within(std::size_t limit) const;

  // Runs on every inbound message: a text without the marker is turned away
  // by the inline check, without a call or an allocation.
  static ActionRead from_action(std::string_view text) {
    if (text.size() < ACTION_MARKER.size() ||
        std::memcmp(text.data(), ACTION_MARKER.data(), ACTION_MARKER.size()) != 0) {
      return std::nullopt;
    }
    return from_marked_action(text);
  }
  // from_action for a text known to begin with the marker.
  static ActionRead from_marked_action(std::string_view text);

  bool operator==(const Message&) const = default;
};

json::ReadStatus read_value(const json::Value& v, Message& out);

// The action text of a message, refused when longer than `limit` bytes.
ActionResult encode_action(const Message& message, std::size_t limit);

// The readable part of an event's action text: Event::text with NUL, 0x01,
// CR and LF each replaced by a space.
std::string readable_line(const Event& event);

// `Message { v: 1, session: "…", event: Text { body: "…" }, app: None, … }`.
std::string to_debug(const Message& message);
void PrintTo(const Message& message, std::ostream* os);

}  // namespace velk::proto

VELK_PROTO_DEBUG_FORMATTER(velk::proto::Message);
