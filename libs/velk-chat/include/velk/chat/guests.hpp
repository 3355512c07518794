#pragma once

// Guests' support conversations as the sidebar and the conversation header
// show them, and the requests that administer guests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/irc/line.hpp"
#include "velk/proto/names.hpp"
#include "velk/proto/time.hpp"

namespace velk::chat {

// One row of the sidebar's guests section.
struct GuestEntry {
  std::string nick;
  std::string label;
  std::optional<std::string> preview;
  std::optional<std::string> assignee;
  std::optional<proto::UtcTime> last_activity;
  bool waiting = false;  // the guest waits for an answer
  bool mine = false;
  bool closed = false;
  bool operator==(const GuestEntry&) const = default;
};

// The conversation header of a guest conversation.
struct GuestInfo {
  std::string nick;
  std::string label;
  std::optional<std::string> channel;
  std::optional<std::string> assignee;
  std::optional<std::string> opened_by;
  std::optional<std::string> email;
  bool can_remove = false;
  bool closed = false;
  std::uint8_t signed_in = 2;  // 0 no, 1 yes, 2 unknown
  bool operator==(const GuestInfo&) const = default;
};

enum class GuestAction : std::uint8_t { Assign = 0, Close = 1, Remove = 2, Ban = 3 };

// A web-service call the window runs; it has no body.
struct AdminRequest {
  std::string path;
  std::string method;
  bool operator==(const AdminRequest&) const = default;
};

struct GuestRemoval {
  struct Lines {
    std::vector<irc::Line> lines;
    bool operator==(const Lines&) const = default;
  };
  struct Request {
    AdminRequest request;
    bool operator==(const Request&) const = default;
  };
  std::variant<Lines, Request> value;
  bool operator==(const GuestRemoval&) const = default;
};

// TAGMSG <target> with the support tag and nothing else.
irc::Line support_line(std::string_view target, const proto::SupportTag& tag);

}  // namespace velk::chat
