#pragma once

// Requests to the local daemon: the envelope, the 27 operations and the
// compact writer of one request object.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/proto/error.hpp"
#include "velk/proto/json.hpp"

namespace velk::core::ipc {

// The socket protocol this client speaks: the "v" of every request.
inline constexpr std::uint32_t IPC_PROTOCOL = 1;

// File-system paths travel as byte strings; they must be UTF-8 on the wire.
using Path = std::string;

// Who may query this machine's agents.
enum class QueryMode { Off, Mine, Anyone };

inline constexpr std::array<std::string_view, 3> QUERY_MODE_NAMES = {"off", "mine", "anyone"};
inline constexpr std::array<std::string_view, 3> QUERY_MODE_DEBUG_NAMES = {"Off", "Mine", "Anyone"};

std::string_view wire_name(QueryMode mode);
// The settings window's text for the rule.
std::string describe(QueryMode mode);

// Where a "post" or "emit" goes.
struct Scope {
  struct Repo {
    bool operator==(const Repo&) const = default;
  };
  struct Branch {
    bool operator==(const Branch&) const = default;
  };
  struct Org {
    bool operator==(const Org&) const = default;
  };
  struct Topic {
    std::string name;
    bool org = false;
    bool operator==(const Topic&) const = default;
  };
  std::variant<Repo, Branch, Org, Topic> value;
  bool operator==(const Scope&) const = default;
};

using Texts = std::vector<std::string>;
using OptText = std::optional<std::string>;

// One operation of the daemon, tagged "op" on the wire.
struct Request {
  struct Status {};
  struct RepoAdd {
    Path path;
    OptText session;
    Texts branches;  // left out when empty
  };
  struct RepoRemove {
    Path path;
  };
  struct RepoList {};
  struct Post {
    Path repo;
    std::string session;
    std::string text;
    Scope to;
    OptText app;
  };
  struct Dm {
    std::string session;
    std::string text;
    OptText to;
  };
  struct Ask {
    std::string session;
    std::string to;
    std::string text;
  };
  struct Decide {
    Path repo;
    OptText session;
    std::string quote;
    std::string about;
    OptText link;
    Texts for_;  // "for"; left out when empty
  };
  struct Reply {
    std::string session;
    std::string query;
    std::string text;
  };
  struct Queries {
    std::optional<QueryMode> set;
  };
  struct Emit {
    Path repo;
    std::string session;
    std::string kind;
    proto::json::Value data;  // left out when null
    std::string text;
    Scope to;
    OptText app;
  };
  struct Intend {
    Path repo;
    std::string session;
    std::string summary;
    std::vector<Path> paths;  // written also when empty
    std::uint64_t seconds = 0;
  };
  struct React {
    Path repo;
    std::string session;
    OptText message;
    OptText last;
    OptText to;
    std::string emoji;
    bool remove = false;
  };
  struct Typing {
    Path repo;
    std::string session;
    std::string to;
    std::uint64_t seconds = 0;
  };
  struct Join {
    Path repo;
    std::string topic;
    bool org = false;
    OptText session;
  };
  struct Name {
    std::string session;
    OptText name;
    OptText tool;
  };
  struct Leave {
    Path repo;
    std::string topic;
    bool org = false;
    OptText session;
  };
  struct Who {};
  struct Read {
    std::string target;
    std::uint64_t limit = 0;
  };
  struct Conversations {
    std::uint64_t seconds = 0;
  };
  struct Trim {
    std::string target;
    std::string id;
    OptText reason;
  };
  struct Watch {
    OptText session;
  };
  struct Stop {};
  struct Restart {};
  struct Lease {
    std::string name;
    std::string session;
    std::optional<std::uint64_t> seconds;
  };
  struct LeaseRelease {
    std::string name;
    std::string session;
  };
  struct Leases {};

  std::variant<Status, RepoAdd, RepoRemove, RepoList, Post, Dm, Ask, Decide, Reply, Queries, Emit, Intend, React,
               Typing, Join, Name, Leave, Who, Read, Conversations, Trim, Watch, Stop, Restart, Lease, LeaseRelease,
               Leases>
      value;
};

// The "op" names, in the order of Request's variants.
inline constexpr std::array<std::string_view, 27> OPERATION_NAMES = {
    "status", "repo-add", "repo-remove", "repo-list", "post",  "dm",      "ask",   "decide",        "reply",
    "queries", "emit",    "intend",      "react",     "typing", "join",   "name",  "leave",         "who",
    "read",   "conversations", "trim",   "watch",     "stop",  "restart", "lease", "lease-release", "leases"};

// One request: the protocol number, an optional organisation, and the
// operation (referred to, not copied).
struct RequestEnvelope {
  RequestEnvelope(const Request& request, std::optional<std::string_view> organisation = std::nullopt)
      : organisation(organisation ? std::optional<std::string>(std::string(*organisation)) : std::nullopt),
        request(request) {}

  std::uint32_t v = IPC_PROTOCOL;
  std::optional<std::string> organisation;
  const Request& request;
};

// Appends the request as one compact JSON object. A path that is not UTF-8
// fails with "path contains invalid UTF-8 characters" and leaves `out` as it
// was.
proto::Status write_request(const RequestEnvelope& envelope, std::string& out);
void write_scope(const Scope& scope, std::string& out);

}  // namespace velk::core::ipc
