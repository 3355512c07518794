#pragma once

// Who is changing what in each channel, from the agents' reports: working
// reports, intents and claims, and the overlaps between nicks.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/core/ipc/records.hpp"
#include "velk/proto/message.hpp"

namespace velk::chat {

using Member = core::ipc::Member;
using Claim = core::ipc::Claim;
using Intent = core::ipc::Intent;

using OptText = std::optional<std::string>;
// (worktree, branch); an absent text sorts first.
using WorkKey = std::pair<OptText, OptText>;
// (nick, session)
using SessionKey = std::pair<std::string, std::string>;

struct WorkEntry {
  OptText worktree;
  OptText branch;
  OptText session;
  std::set<std::string> paths;
  bool operator==(const WorkEntry&) const = default;
};

// The header of one working report; the "watcher" session is kept as none.
struct WorkRecord {
  OptText worktree;
  OptText branch;
  OptText session;
  bool operator==(const WorkRecord&) const = default;
};

struct PartialReport {
  std::uint32_t last = 0;
  std::vector<std::pair<WorkRecord, std::vector<std::string>>> parts;
};

// A path and the nicks changing it.
using PathOverlap = std::pair<std::string, std::vector<std::string>>;

struct Presence {
  std::map<std::string, std::map<std::string, std::map<WorkKey, WorkEntry>, std::less<>>, std::less<>> changing;
  std::map<std::string, std::map<SessionKey, Claim>, std::less<>> claims;
  std::map<std::string, std::map<SessionKey, Intent>, std::less<>> intents;
  std::map<std::pair<std::string, std::string>, PartialReport> partial_reports;
  std::map<SessionKey, std::string> session_names;
  std::map<SessionKey, std::string> session_tools;

  // `now`: the carrying message's time in whole Unix seconds.
  void apply_message(std::string_view channel, std::string_view nick, const proto::Message& message,
                     std::uint64_t now);
  void apply_working(std::string_view channel, std::string_view nick, const WorkRecord& record,
                     const std::vector<std::string>& paths, bool continued);
  void apply_intent(std::string_view channel, Intent intent, std::uint64_t now);
  void apply_claim_text(std::string_view channel, std::string_view nick, std::string_view session,
                        std::string_view body, std::uint64_t now);
  void remove_member(std::string_view channel, std::string_view nick);
  void remove_nick(std::string_view nick);
  void rename(std::string_view old_nick, std::string_view new_nick);
  // Empties what a connection loss ends: changing, claims and intents.
  void go_offline();

  [[nodiscard]] std::vector<Member> members(std::string_view channel) const;
  [[nodiscard]] std::vector<Intent> intents_at(std::string_view channel, std::uint64_t now) const;
  [[nodiscard]] std::vector<Claim> claims_of(std::string_view channel) const;
  [[nodiscard]] std::vector<PathOverlap> overlaps(std::string_view channel) const;
  [[nodiscard]] OptText session_name(std::string_view nick, std::string_view session) const;
  [[nodiscard]] OptText session_tool(std::string_view nick, std::string_view session) const;
};

// Whether two repository paths overlap: equal, one inside the other, or
// either empty (the whole repository).
bool paths_overlap(std::string_view a, std::string_view b);
// The path without leading "./" and trailing "/"; "." is the empty path.
std::string_view normalise_path(std::string_view p);

}  // namespace velk::chat
