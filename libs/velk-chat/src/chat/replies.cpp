/*
 * Applies server replies and state changes to the chat: away states, real names, accounts, member
 * lists, topics, metadata, read marks and the channel list. handle_reply dispatches on the
 * command, and the lines it returns are to be sent; just the end of a channel list yields any.
 * Replies that come in several lines build up state until their closing numeric, 353 until 366 and
 * 322 until 323. Error numerics without a branch of their own are shown to the user as
 * information.
 */
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "velk/chat/body.hpp"
#include "chat/handlers.hpp"
#include "velk/chat/chat.hpp"
#include "velk/chat/vendor.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/unicode.hpp"
#include "chat/helpers.hpp"

namespace velk::chat {
namespace {

using irc::to_ascii_lowercase;
using proto::unicode::eq_ignore_ascii_case;

using detail::param;

std::string join_params(const Line& line, std::size_t from) {
  std::string out;
  for (std::size_t k = from; k < line.params.size(); ++k) {
    if (k > from) out += ' ';
    out += line.params[k];
  }
  return out;
}

}  // namespace

// Accepts exactly three characters, "400" to "599", so command words and longer numbers are not
// taken for errors.
bool is_error_numeric(std::string_view command) {
  return command.size() == 3 && (command[0] == '4' || command[0] == '5') && command[1] >= '0' && command[1] <= '9' &&
         command[2] >= '0' && command[2] <= '9';
}

void Chat::apply_who_flags(std::string_view who, std::optional<std::string_view> flags) {
  if (!flags || flags->empty()) return;
  if (flags->front() == 'H') away.erase(to_ascii_lowercase(who));
  // "G" says that someone is away but not why, so try_emplace keeps a message already known and
  // otherwise stores an empty one. Flags that are absent or start with another letter change
  // nothing.
  if (flags->front() == 'G') away.try_emplace(to_ascii_lowercase(who), std::string());
}

std::vector<Line> Chat::handle_reply(const Line& line, bool history) {
  const std::string_view cmd = line.command;
  const std::string actor(source_nick(line.source));
  if (cmd == "AWAY") {
    // AWAY with a text sets the state; without one it means the person is back.
    if (std::string_view text = param(line, 0); !text.empty())
      away.insert_or_assign(to_ascii_lowercase(actor), std::string(text));
    else
      away.erase(to_ascii_lowercase(actor));
  } else if (cmd == "SETNAME") {
    realnames.insert_or_assign(to_ascii_lowercase(actor), std::string(param(line, 0)));
  } else if (cmd == "301") {
    away.insert_or_assign(to_ascii_lowercase(param(line, 1)), std::string(param(line, 2)));
  } else if (cmd == "305" || cmd == "306") {
    apply_own_away(cmd == "306");
  } else if (cmd == "311" || cmd == "317" || cmd == "330") {
    apply_profile(line);
  } else if (cmd == "352") {
    // The last parameter of a 352 holds the hop count and then the real name: "0 Bob Smith" gives
    // "Bob Smith". Without a space the real name is stored as empty.
    std::string_view rest = param(line, 7);
    std::size_t space = rest.find(' ');
    realnames.insert_or_assign(to_ascii_lowercase(param(line, 5)),
                               std::string(space == rest.npos ? std::string_view() : rest.substr(space + 1)));
    apply_who_flags(param(line, 5), line.params.size() > 6 ? std::optional(param(line, 6)) : std::nullopt);
  } else if (cmd == "354") {
    // Replies carrying another value here are ignored, as their fields may be laid out differently
    // from those read below.
    if (param(line, 1) != "42") return {};
    const std::string key = to_ascii_lowercase(param(line, 2));
    realnames.insert_or_assign(key, std::string(param(line, 5)));
    std::string_view account = param(line, 4);
    // "0" means not logged in. It is stored as nullopt, which differs from having no entry at all.
    accounts.insert_or_assign(key, account == "0" ? std::nullopt : std::optional<std::string>(account));
    apply_who_flags(param(line, 2), line.params.size() > 3 ? std::optional(param(line, 3)) : std::nullopt);
  } else if (cmd == "353") {
    if (Conversation* c = conversation(param(line, 2))) {
      // The first 353 after a finished list starts a new one, so members who have gone do not
      // linger. Further 353 lines add to it until 366 sets the flag again.
      if (c->names_complete) {
        c->members.clear();
        c->names_complete = false;
      }
      std::string_view names = param(line, 3);
      while (!names.empty()) {
        std::size_t space = names.find(' ');
        std::string_view item = names.substr(0, space);
        if (!item.empty()) c->apply_prefixes(item);
        // Without a space the rest is consumed whole, which ends the loop.
        names.remove_prefix(space == names.npos ? names.size() : space + 1);
      }
    }
  } else if (cmd == "366") {
    if (Conversation* c = conversation(param(line, 1))) c->names_complete = true;
  } else if (cmd == "322") {
    std::string_view users = param(line, 2);
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(users.data(), users.data() + users.size(), n);
    // An unreadable user count lists the channel with 0 users instead of leaving it out.
    if (ec != std::errc() || end != users.data() + users.size()) n = 0;
    listing.push_back({std::string(param(line, 1)), n});
  } else if (cmd == "323") {
    return detail::list_end_joins(*this);
  } else if (cmd == "METADATA" || cmd == "761") {
    // A 761 has the client's nick in front, so its fields start one parameter later.
    detail::apply_metadata(*this, line, cmd == "761" ? 1 : 0);
  } else if (cmd == "MARKREAD") {
    std::string_view stamp = param(line, 1);
    if (!stamp.starts_with("timestamp=")) return {};
    // The prefix "timestamp=" is 10 characters long. A mark without a valid time leaves the read
    // position alone.
    auto time = proto::parse_rfc3339(stamp.substr(10));
    if (!time) return {};
    if (Conversation* c = conversation(param(line, 0))) c->mark_read_to(*time, nick);
  } else if (cmd == "TOPIC" || cmd == "332") {
    // A TOPIC replayed from history is old and must not replace the current topic.
    if (history && cmd == "TOPIC") return {};
    const bool numeric = cmd == "332";
    auto index = conversation_index(param(line, numeric ? 1 : 0));
    if (!index) return {};
    std::string text = strip_formatting(param(line, numeric ? 2 : 1));
    conversations[*index].topic = text.empty() ? std::nullopt : std::optional(text);
    // A 332 merely reports the topic, so no message is added. A TOPIC is a change made by someone
    // and appears in the conversation, even when it clears the topic.
    if (!numeric) {
      ChatMessage m;
      m.sender = actor;
      if (auto msgid = line.tag("msgid")) m.msgid = std::string(*msgid);
      m.kind = MessageKind::Topic{std::move(text)};
      m.time = line_time(line);
      insert_at(*index, std::move(m));
    }
  } else if (cmd == "FAIL") {
    std::string description = line.params.empty() ? std::string() : line.params.back();
    if (param(line, 0) == "REDACT")
      push_info(fmt::format("couldn't trim the message: {}", description));
    else
      push_info(fmt::format("{}: {}", param(line, 0), description));
  } else if (cmd == "ERROR") {
    record_event(line_time(line), std::string(), strip_formatting(join_params(line, 0)));
  } else if (cmd == "372") {
    proto::DebugLogging found = proto::debug_logging_notice(param(line, 1));
    // Other lines of the message of the day find nothing and must not reset an earlier result.
    if (found != proto::DebugLogging::none) debug_logging = found;
  } else if (cmd == "422") {
  } else if (is_error_numeric(cmd)) {
    // Parameter 0 is the client's nick and is left out. The empty branch for 422 above keeps a
    // missing message of the day from being shown as an error.
    push_info(join_params(line, 1));
  }
  return {};
}

void detail::apply_metadata(Chat& chat, const Line& line, std::size_t skip) {
  // Target, key and visibility are required; the value may be missing.
  if (line.params.size() < skip + 3) return;
  const std::string_view target = line.params[skip];
  const std::string_view key = line.params[skip + 1];
  std::optional<std::string> value;
  if (line.params.size() > skip + 3) value = line.params[skip + 3];
  if (key == "avatar" || key == "display-name") {
    const std::string who = to_ascii_lowercase(target);
    MetadataEntry& entry = chat.metadata[who];
    std::optional<std::string>& field = key == "avatar" ? entry.avatar : entry.display_name;
    // A missing or empty value clears the field, after which apply_profiles may fill it again.
    field = value && !value->empty() ? value : std::nullopt;
    chat.touch_person(who);
    chat.trim_people();
  } else if (key == vendor::SIGNED_IN_KEY) {
    // A missing value compares unequal to "1" and so counts as not signed in.
    chat.signed_in.insert_or_assign(to_ascii_lowercase(target), value == "1");
  }
}

// Publishes the finished channel list and returns the joins that follow from it. Listed channels
// come first, then the autojoin names, then channels already known as conversations.
std::vector<Line> detail::list_end_joins(Chat& chat) {
  chat.channel_list = std::move(chat.listing);
  // A moved-from vector has no guaranteed content, so it is cleared before the next list is
  // gathered.
  chat.listing.clear();
  std::vector<std::string> candidates;
  // Passes over channels already joined, those in the left set, and names already chosen in
  // another case, so "#Dev" and "#dev" give one join.
  auto consider = [&](std::string_view name) {
    const Conversation* c = chat.conversation(name);
    if (c && c->joined) return;
    if (chat.left.contains(to_ascii_lowercase(name))) return;
    for (const std::string& seen : candidates)
      if (eq_ignore_ascii_case(seen, name)) return;
    candidates.emplace_back(name);
  };
  for (const ListedChannel& l : chat.channel_list) consider(l.name);
  for (const std::string& name : chat.autojoin) consider(name);
  for (const Conversation& c : chat.conversations) {
    if (c.kind != ConversationKind::Channel) continue;
    // A known channel with a "/" in its name is joined again only if the server still lists it.
    if (c.name.find('/') != std::string::npos &&
        std::ranges::none_of(chat.channel_list, [&](const ListedChannel& l) { return eq_ignore_ascii_case(l.name, c.name); }))
      continue;
    consider(c.name);
  }
  return chat.join_lines(candidates);
}

}  // namespace velk::chat
