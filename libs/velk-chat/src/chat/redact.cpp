// REDACT from the server: a message removed where the line points, by whoever
// may remove it.

#include <algorithm>

#include "velk/chat/chat.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/unicode.hpp"
#include "chat/helpers.hpp"

namespace velk::chat {
namespace {

using detail::eq_ci;

// The author, a channel operator or above, or the server.
bool may_redact(const Conversation& c, const ChatMessage& message, std::string_view sender, bool from_server) {
  if (from_server || eq_ci(sender, message.sender)) return true;
  // The sender must be a current member here with one of these prefixes. Someone who has left, or
  // holds a lesser prefix such as "+", may remove just their own messages.
  auto member = c.members.find(irc::to_ascii_lowercase(sender));
  return member != c.members.end() && member->second.prefix &&
         std::string_view("~&@").find(*member->second.prefix) != std::string_view::npos;
}

}  // namespace

std::optional<RedactionRecord> parse_redaction(const Line& line) {
  const auto& p = line.params;
  if (line.command == "REDACT" && p.size() >= 2) {
    return RedactionRecord{RedactionRecord::Redact{p[0], p[1], std::string(source_nick(line.source))}};
  }
  // The description is the last parameter, so the optional one before it is present only from five
  // parameters on; with four, p[3] is already the description.
  if (line.command == "FAIL" && p.size() >= 4 && p[0] == "REDACT") {
    return RedactionRecord{RedactionRecord::Failed{
        p[1], p[2], p.size() >= 5 ? std::optional<std::string>(p[3]) : std::nullopt, p.back()}};
  }
  return std::nullopt;
}

// Removes the queued notifications of the message, so that its text is not announced after it is
// gone.
void drop_pending_notifications(std::deque<Notification>& notifications, std::string_view msgid) {
  std::erase_if(notifications, [&](const Notification& n) { return n.message.msgid == msgid; });
}

void Chat::handle_redact(const RedactionRecord::Redact& redaction, bool from_server) {
  // A direct redaction from a peer has the user's own nick as target, so the conversation is the
  // one named after the sender. In a channel, or when the user is the sender, the target names it.
  const std::string_view named = irc::is_channel_name(redaction.target) || eq_ci(redaction.sender, nick)
                                     ? std::string_view(redaction.target)
                                     : std::string_view(redaction.sender);
  const std::string& msgid = redaction.msgid;
  // The named conversation, and a direct peer's agent sub-conversations.
  std::vector<std::size_t> candidates;
  const std::optional<std::size_t> named_index = conversation_index(named);
  if (named_index) candidates.push_back(*named_index);
  if (!irc::is_channel_name(named)) {
    // An agent's messages may lie in a "nick/session" conversation while the line names just the
    // nick, so those are searched as well.
    for (std::size_t i = 0; i < conversations.size(); ++i) {
      const auto split = irc::split_session_name(conversations[i].name);
      if (split && eq_ci(split->first, named)) candidates.push_back(i);
    }
  }

  bool held = false;
  bool applied = false;
  for (std::size_t i : candidates) {
    Conversation& c = conversations[i];
    auto it = std::ranges::find_if(c.messages, [&](const ChatMessage& m) { return m.msgid == msgid; });
    if (it == c.messages.end()) continue;
    // Set before the permission check, so a refused redaction of a message held here does not go
    // on to the step below.
    held = true;
    if (may_redact(c, *it, redaction.sender, from_server)) {
      c.redact(msgid, nick);
      applied = true;
    }
  }
  // Not held: remember the msgid, so that a later copy stays out.
  if (!held) {
    for (std::size_t i : candidates) {
      if (conversations[i].has_msgid(msgid)) {
        conversations[i].redact(msgid, nick);
        applied = true;
      }
    }
    // When no candidate knows the msgid, it is recorded in the named conversation alone.
    if (!applied && named_index) {
      conversations[*named_index].redact(msgid, nick);
      applied = true;
    }
  }
  if (applied) drop_pending_notifications(notifications, msgid);
}

}  // namespace velk::chat
