#pragma once

// Lookups that one sidebar call makes many times, built once per call and
// dropped with it: conversations by folded name, and the latest claim of each
// agent session. Each answers as the linear walk of the Chat it stands for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/chat/chat.hpp"

namespace velk::chat::detail {

class NameIndex {
 public:
  explicit NameIndex(const Chat& chat);

  // The first conversation of that name, ASCII case-insensitively.
  [[nodiscard]] const Conversation* find(std::string_view name) const;
  // Chat::last_activity.
  [[nodiscard]] std::optional<UtcTime> last_activity(std::string_view name) const;
  // Chat::last_activity of the name of conversations[index].
  [[nodiscard]] const std::optional<UtcTime>& activity_at(std::size_t index) const {
    return activity_[first_of_[index]];
  }
  // Chat::unread and Chat::has_unread of the names.
  [[nodiscard]] std::pair<std::uint64_t, bool> unread_figures(const std::vector<std::string>& names) const;

  const Chat& chat;

 private:
  HashMap<std::size_t> first_;
  std::vector<std::size_t> first_of_;              // per conversation: the first of its name
  std::vector<std::optional<UtcTime>> activity_;  // per conversation
};

// The claims of every channel by (folded nick, session): of claims for the
// same key, the latest `since`, the later one in the channels' order on a tie.
class ClaimIndex {
 public:
  explicit ClaimIndex(const Chat& chat);
  [[nodiscard]] const Claim* latest(std::string_view nick, std::string_view session) const;

 private:
  PairHashMap<const Claim*> latest_;
};

// Chat::agent_record and Chat::agent_info over the two indexes.
AgentRecord agent_record(const NameIndex& names, const ClaimIndex& claims, std::string_view machine,
                         std::string_view session, std::string_view name);
std::optional<AgentRecord> agent_info(const NameIndex& names, const ClaimIndex& claims, std::string_view name);

// Chat::guest_entries over the name index.
std::vector<GuestEntry> guest_entries(const NameIndex& names);

}  // namespace velk::chat::detail
