/*
 * Builds name lookups over one Chat so that a sidebar pass need not walk the conversations for
 * each name. The constructor fills three tables in conversation order, and the queries then answer
 * from them by lower-cased name. The index holds a reference and positions, not copies, so the
 * conversations must not be added to, removed or reordered while it is in use.
 */
#include "chat/list/lookup.hpp"

#include <algorithm>

#include "velk/irc/names.hpp"

namespace velk::chat::detail {

using irc::to_ascii_lowercase;

NameIndex::NameIndex(const Chat& of) : chat(of) {
  const std::size_t n = chat.conversations.size();
  first_.reserve(n);
  first_of_.reserve(n);
  activity_.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Conversation& c = chat.conversations[i];
    std::string folded = to_ascii_lowercase(c.name);
    std::optional<UtcTime> latest = c.last_message_time();
    // The later of the last message and the server's reported activity counts; either one may be
    // absent.
    if (!chat.target_activity.empty()) {
      if (auto t = chat.target_activity.find(folded); t != chat.target_activity.end() && (!latest || t->second > *latest))
        latest = t->second;
    }
    activity_.push_back(latest);
    // Chat::conversation_index: the server conversation only for a name no
    // other conversation has.
    first_of_.push_back(c.kind == ConversationKind::Server ? i : first_.try_emplace(std::move(folded), i).first->second);
  }
  // A second pass, so that a server conversation gets a name only after all others had their
  // chance, even if it stands first in the list.
  for (std::size_t i = 0; i < n; ++i)
    if (chat.conversations[i].kind == ConversationKind::Server)
      first_.try_emplace(to_ascii_lowercase(chat.conversations[i].name), i);
}

const Conversation* NameIndex::find(std::string_view name) const {
  auto it = first_.find(to_ascii_lowercase(name));
  return it == first_.end() ? nullptr : &chat.conversations[it->second];
}

std::optional<UtcTime> NameIndex::last_activity(std::string_view name) const {
  const std::string folded = to_ascii_lowercase(name);
  if (auto at = first_.find(folded); at != first_.end()) return activity_[at->second];
  if (auto it = chat.target_activity.find(folded); it != chat.target_activity.end()) return it->second;
  return std::nullopt;
}

std::pair<std::uint64_t, bool> NameIndex::unread_figures(const std::vector<std::string>& names) const {
  std::uint64_t unread = 0;
  bool has_unread = false;
  for (const std::string& n : names) {
    const Conversation* c = find(n);
    if (!c) continue;
    // Chat::unread_count: nothing for a muted name.
    if (chat.notify_levels.empty() || chat.notify_level(n) != NotifyLevel::Mute) unread += c->shown_unread();
    // Works on the raw `unread`, not on shown_unread, and doesn't look at mute: a muted name adds
    // nothing to the sum yet can still set the flag. Only snoozing holds it back.
    if (!has_unread && c->unread > 0 && (chat.snoozed.empty() || !chat.is_snoozed(n))) has_unread = true;
  }
  return {unread, has_unread};
}

}  // namespace velk::chat::detail
