#pragma once

// People, their machines and the agent sessions on those machines, as the
// lists and profile cards show them.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/chat/presence.hpp"
#include "velk/proto/time.hpp"

namespace velk::chat {

using proto::UtcTime;

struct AgentPart {
  std::string owner;
  std::string name;
  bool operator==(const AgentPart&) const = default;
};

// One member as the lists show it.
struct PersonEntry {
  std::string nick;
  std::optional<AgentPart> agent;  // present for a machine's nick
  std::optional<std::string> away;
  std::optional<std::string> service_label;
  bool is_operator = false;  // prefix "~", "&" or "@"
  bool is_self = false;
  bool is_guest = false;

  // "@" for an operator, then the nick, or "owner · name" for a machine.
  [[nodiscard]] std::string label() const;
  bool operator==(const PersonEntry&) const = default;
};

// One agent session.
struct AgentRecord {
  std::string key;  // nick "/" session
  std::string nick;
  std::string name;
  std::string session;
  std::optional<std::string> task;
  std::optional<UtcTime> active_at;
  bool operator==(const AgentRecord&) const = default;
};

struct Machine {
  PersonEntry entry;
  std::vector<AgentRecord> agents;
  bool operator==(const Machine&) const = default;
};

struct Person {
  PersonEntry entry;
  std::vector<Machine> machines;
  bool member = false;  // false for an owner only its machines brought in
  bool operator==(const Person&) const = default;
};

struct PersonDetails {
  std::string nick;
  std::vector<std::string> machines;
  std::vector<std::string> channels;
  std::vector<std::pair<std::string, Member>> working;
  std::vector<std::pair<std::string, Intent>> intents;
  std::vector<std::pair<std::string, Claim>> claims;
  std::optional<std::string> realname;
  std::optional<AgentPart> agent;
  std::optional<std::string> away;
  std::optional<std::string> last_said_in;
  std::optional<UtcTime> last_said_at;
  std::optional<std::string> account;
  std::optional<UtcTime> last_active;
  std::optional<UtcTime> signed_on;
  bool operator==(const PersonDetails&) const = default;
};

// A person's presence as the lists word it.
struct PresenceState {
  struct Unknown {
    bool operator==(const Unknown&) const = default;
  };
  struct Here {
    bool operator==(const Here&) const = default;
  };
  struct Away {
    std::optional<std::string> message;
    bool operator==(const Away&) const = default;
  };
  std::variant<Unknown, Here, Away> value;
  bool operator==(const PresenceState&) const = default;
};

// "here", "away", "away: message", or empty when unknown.
std::string presence_word(const PresenceState& presence);

}  // namespace velk::chat
