#pragma once

// The records the local daemon's replies carry: status and repositories,
// channel presence, overlaps and conflicts, leases, and the reason and
// provenance values. Each is read from a JSON value by read_value and shown
// by write_debug.

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velk/core/ipc/request.hpp"
#include "velk/proto/event.hpp"
#include "velk/proto/json.hpp"

namespace velk::core::ipc {

using proto::json::ReadStatus;
using proto::json::Value;

// Why the daemon passed an item on.
enum class Why { Overlap, Direct, Mention, Paths, Intent, Conflict, Topic, Landing, Channel, Decision };

inline constexpr std::array<std::string_view, 10> WHY_NAMES = {
    "overlap", "direct", "mention", "paths", "intent", "conflict", "topic", "landing", "channel", "decision"};

// Where a decision came from, as the daemon reports it.
struct Provenance {
  struct Own {
    bool operator==(const Own&) const = default;
  };
  struct Terminal {
    std::string machine;
    bool operator==(const Terminal&) const = default;
  };
  struct Relayed {
    std::string machine;
    std::string session;
    bool operator==(const Relayed&) const = default;
  };
  struct Unverified {
    bool operator==(const Unverified&) const = default;
  };
  std::variant<Own, Terminal, Relayed, Unverified> value;
  bool operator==(const Provenance&) const = default;
};

inline constexpr std::array<std::string_view, 4> PROVENANCE_NAMES = {"own", "terminal", "relayed", "unverified"};

// ---- status and repositories ---------------------------------------------

struct OrgStatus {
  std::string name;
  bool connected = false;
  std::string server;
  OptText nick;
  Texts channels;
  OptText problem;
  bool operator==(const OrgStatus&) const = default;
};

struct Status {
  bool connected = false;
  std::string server;
  OptText nick;
  Texts channels;
  OptText problem;
  std::vector<OptText> watching;
  std::uint32_t protocol = 0;
  OptText version;
  std::vector<OrgStatus> orgs;
  bool operator==(const Status&) const = default;
};

struct RepoSession {
  std::string session;
  Texts branches;
  bool operator==(const RepoSession&) const = default;
};

struct Repo {
  Path path;
  std::string channel;
  OptText session;
  std::vector<RepoSession> sessions;
  OptText org;
  bool operator==(const Repo&) const = default;
};

// ---- overlaps and conflicts -----------------------------------------------

// One working copy: its path and branch.
struct Worktree {
  Path path;
  OptText branch;
  bool operator==(const Worktree&) const = default;
};

// First and last line of a run of lines.
using LineRange = std::pair<std::uint32_t, std::uint32_t>;
// Path to the line runs both sides change, in byte order of the paths.
using SameLines = std::map<std::string, std::vector<LineRange>>;

struct Overlap {
  std::string channel;
  std::string nick;
  Texts paths;
  std::optional<Why> why;
  bool operator==(const Overlap&) const = default;
};

struct LocalOverlap {
  std::string channel;
  std::array<Worktree, 2> worktrees;
  Texts paths;
  SameLines same_lines;
  Texts apart;
  std::optional<Why> why;
  bool operator==(const LocalOverlap&) const = default;
};

struct Conflict {
  std::string channel;
  std::string nick;
  std::string branch;
  Worktree worktree;
  SameLines same_lines;
  std::optional<Why> why;
  bool operator==(const Conflict&) const = default;
};

// ---- channel presence -------------------------------------------------------

// Times are whole seconds since the Unix epoch (UTC).
using Time = std::uint64_t;

struct Member {
  std::string nick;
  std::optional<Worktree> worktree;
  OptText name;
  OptText branch;
  OptText session;
  OptText session_name;
  OptText session_tool;
  Texts paths;
  bool operator==(const Member&) const = default;
};

struct Claim {
  std::string nick;
  std::string session;
  OptText session_name;
  OptText session_tool;
  std::string task;
  Time since = 0;
  bool operator==(const Claim&) const = default;
};

struct Intent {
  std::string nick;
  std::string session;
  OptText session_name;
  OptText session_tool;
  std::string summary;
  Texts paths;
  std::optional<Time> expires;  // none: it never lapses
  bool operator==(const Intent&) const = default;
};

// When an intent announced at `time` for `lasts` seconds lapses; saturates
// at the largest time rather than wrapping into the past.
constexpr Time intent_expiry(Time time, std::uint64_t lasts) {
  return lasts > std::numeric_limits<Time>::max() - time ? std::numeric_limits<Time>::max() : time + lasts;
}

// Whether the intent still counts at `now`: until the second it expires.
constexpr bool intent_counts(const Intent& intent, Time now) { return !intent.expires || now < *intent.expires; }

// When an agent's intent, carried by a message of `time`, lapses: `lasts`
// seconds after it, else at `expires`, else never.
constexpr std::optional<Time> intent_expiry(const proto::Event::Intent& intent, Time time) {
  if (intent.lasts) return intent_expiry(time, *intent.lasts);
  return intent.expires;
}

struct Landing {
  std::string nick;
  std::string session;
  std::string branch;
  Texts subjects;
  Texts paths;
  Time at = 0;
  bool operator==(const Landing&) const = default;
};

struct ChannelPresence {
  std::string channel;
  OptText org;
  std::vector<Member> members;
  std::vector<Claim> claims;
  std::vector<Intent> intents;
  std::vector<Landing> landings;
  bool operator==(const ChannelPresence&) const = default;
};

// ---- leases -------------------------------------------------------------------

struct Holder {
  std::string nick;
  std::string session;
  std::uint64_t until = 0;
  bool mine = false;
  bool operator==(const Holder&) const = default;
};

struct Lease {
  std::string name;
  std::optional<Holder> holder;
  std::vector<Holder> waiting;
  bool operator==(const Lease&) const = default;
};

// ---- reading and debug forms ---------------------------------------------------

#define VELK_IPC_RECORD(T)                         \
  ReadStatus read_value(const Value& v, T& out);   \
  void write_debug(std::string& out, const T& value);

VELK_IPC_RECORD(QueryMode)
VELK_IPC_RECORD(Why)
VELK_IPC_RECORD(Provenance)
VELK_IPC_RECORD(OrgStatus)
VELK_IPC_RECORD(Status)
VELK_IPC_RECORD(RepoSession)
VELK_IPC_RECORD(Repo)
VELK_IPC_RECORD(Worktree)
VELK_IPC_RECORD(Overlap)
VELK_IPC_RECORD(LocalOverlap)
VELK_IPC_RECORD(Conflict)
VELK_IPC_RECORD(Member)
VELK_IPC_RECORD(Claim)
VELK_IPC_RECORD(Intent)
VELK_IPC_RECORD(Landing)
VELK_IPC_RECORD(ChannelPresence)
VELK_IPC_RECORD(Holder)
VELK_IPC_RECORD(Lease)

#undef VELK_IPC_RECORD

// Reads a path: a JSON string, else "invalid type: …, expected path string".
ReadStatus read_path(const Value& v, Path& out);

}  // namespace velk::core::ipc
