#pragma once

// Replies of the local daemon: one JSON object per line, tagged by "kind".

#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/core/ipc/delivery.hpp"
#include "velk/core/ipc/records.hpp"

namespace velk::core::ipc {

struct Response {
  struct Status {
    ipc::Status status;
    bool operator==(const Status&) const = default;
  };
  struct Repos {
    std::vector<Repo> repos;
    bool operator==(const Repos&) const = default;
  };
  struct Done {
    bool operator==(const Done&) const = default;
  };
  struct Channel {
    std::string channel;
    bool operator==(const Channel&) const = default;
  };
  struct Who {
    std::vector<ChannelPresence> channels;
    bool operator==(const Who&) const = default;
  };
  struct Messages {
    std::vector<ipc::Delivery> messages;
    bool operator==(const Messages&) const = default;
  };
  struct Conversations {
    Texts targets;
    bool operator==(const Conversations&) const = default;
  };
  struct Delivery {
    ipc::Delivery delivery;
    bool operator==(const Delivery&) const = default;
  };
  struct Direct {
    ipc::Direct direct;
    bool operator==(const Direct&) const = default;
  };
  struct Decided {
    Texts channels;
    bool operator==(const Decided&) const = default;
  };
  struct Asked {
    std::string id;
    Texts to;
    bool operator==(const Asked&) const = default;
  };
  struct Queries {
    QueryMode queries = QueryMode::Off;
    bool operator==(const Queries&) const = default;
  };
  struct Overlap {
    ipc::Overlap overlap;
    bool operator==(const Overlap&) const = default;
  };
  struct LocalOverlap {
    ipc::LocalOverlap local_overlap;
    bool operator==(const LocalOverlap&) const = default;
  };
  struct Conflict {
    ipc::Conflict conflict;
    bool operator==(const Conflict&) const = default;
  };
  struct Leases {
    std::vector<Lease> leases;
    bool operator==(const Leases&) const = default;
  };
  struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
  };

  std::variant<Status, Repos, Done, Channel, Who, Messages, Conversations, Delivery, Direct, Decided, Asked, Queries,
               Overlap, LocalOverlap, Conflict, Leases, Error>
      value;

  // The wire name of this reply's kind.
  [[nodiscard]] std::string_view kind() const;
  template <class T>
  [[nodiscard]] const T* get() const {
    return std::get_if<T>(&value);
  }
  bool operator==(const Response&) const = default;
};

// The "kind" names, in the order of Response's variants.
inline constexpr std::array<std::string_view, 17> RESPONSE_KINDS = {
    "status",   "repos",  "done",    "channel", "who",           "messages", "conversations", "delivery", "direct",
    "decided",  "asked",  "queries", "overlap", "local-overlap", "conflict", "leases",        "error"};

// Reads one reply line (a final line feed may be there). Errors display as
// the reader's text followed by " at line L column C".
proto::json::ReadResult<Response> read_response(std::string_view line,
                                                std::size_t max_depth = proto::json::MAX_DEPTH);

// Daemon text made safe for a log line: control, format and separator
// characters escaped as in the debug form, without quotes.
std::string log_safe(std::string_view text);

void write_debug(std::string& out, const Response& response);
// "Status(Status { … })", "Done", "Error { message: \"x\" }", passed
// through log_safe: it goes into log lines and error texts.
std::string debug_form(const Response& response);

}  // namespace velk::core::ipc
