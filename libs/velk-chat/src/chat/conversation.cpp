#include "velk/chat/conversation.hpp"

#include <algorithm>
#include <limits>

#include "velk/irc/names.hpp"
#include "velk/proto/targets.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::chat {
namespace {

namespace unicode = proto::unicode;
using irc::to_ascii_lowercase;

const std::vector<Reaction> kNoReactions;

bool same_session_working(const ChatMessage& a, const ChatMessage& b) {
  return a.sender == b.sender && a.working() && a.kind.agent()->session == b.kind.agent()->session;
}

}  // namespace

bool Reaction::has_nick(std::string_view nick) const {
  return std::ranges::any_of(nicks, [&](const std::string& n) { return unicode::eq_ignore_ascii_case(n, nick); });
}

void remove_name(std::vector<std::string>& list, std::string_view name) {
  std::erase_if(list, [&](const std::string& n) { return unicode::eq_ignore_ascii_case(n, name); });
}

const std::string* MessageKind::text() const {
  switch (value.index()) {
    case 0: return &std::get<Text>(value).text;
    case 1: return &std::get<Action>(value).text;
    case 2: return &std::get<Notice>(value).text;
    default: return nullptr;
  }
}

const proto::Message* MessageKind::agent() const {
  const Agent* a = std::get_if<Agent>(&value);
  return a ? &*a->message : nullptr;
}

const proto::Event::Working* ChatMessage::working() const {
  const proto::Message* m = kind.agent();
  return m ? m->event.get<proto::Event::Working>() : nullptr;
}

const RichText& ChatMessage::rich_text() const {
  static const RichText none;
  const std::string* plain = kind.text();
  if (!plain) return none;
  return rich.get(formatted ? *formatted : *plain);
}

bool is_unread_candidate(const ChatMessage& message, std::string_view own_nick) {
  return message.kind.is_message() && !message.sender.empty() &&
         !unicode::eq_ignore_ascii_case(message.sender, own_nick);
}

Conversation::Conversation(std::string name_, ConversationKind kind_)
    : name(std::move(name_)), joined(kind_ != ConversationKind::Channel), kind(kind_) {}

bool Conversation::counts_unread(const ChatMessage& message, std::string_view own_nick) const {
  if (!is_unread_candidate(message, own_nick)) return false;
  return read_marker ? message.time > *read_marker : !message.history;
}

std::size_t Conversation::insert_position(const UtcTime& time) const {
  auto it = std::upper_bound(messages.begin(), messages.end(), time,
                             [](const UtcTime& t, const ChatMessage& m) { return t < m.time; });
  return static_cast<std::size_t>(it - messages.begin());
}

bool SeenIds::contains_hash(std::uint64_t hash) const {
  if (table_.empty()) return false;
  const std::uint64_t h = stored(hash);
  for (std::size_t i = slot_of(h);; i = (i + 1) & (table_.size() - 1)) {
    if (table_[i] == h) return true;
    if (table_[i] == 0) return false;
  }
}

void SeenIds::place(std::uint64_t h) {
  std::size_t i = slot_of(h);
  while (table_[i] != 0) i = (i + 1) & (table_.size() - 1);
  table_[i] = h;
}

void SeenIds::grow_table() {
  const std::size_t size = std::max<std::size_t>(16, table_.size() * 2);
  const std::vector<std::uint64_t> old = std::exchange(table_, std::vector<std::uint64_t>(size));
  for (std::uint64_t h : old)
    if (h != 0) place(h);
}

// Backward-shift deletion: the entries after the hole that probed past it
// move up, so no probe ever stops short.
void SeenIds::erase(std::uint64_t h) {
  const std::size_t mask = table_.size() - 1;
  std::size_t hole = slot_of(h);
  while (table_[hole] != h) {
    if (table_[hole] == 0) return;
    hole = (hole + 1) & mask;
  }
  for (std::size_t i = (hole + 1) & mask; table_[i] != 0; i = (i + 1) & mask) {
    const std::size_t home = slot_of(table_[i]);
    // Moves when its home is not within (hole, i], cyclically.
    if (((i - home) & mask) >= ((i - hole) & mask)) {
      table_[hole] = table_[i];
      hole = i;
    }
  }
  table_[hole] = 0;
}

void SeenIds::push_ring(std::uint64_t h, std::size_t bound) {
  if (count_ == ring_.size()) {
    // Full: grows up to the bound, unrolled from the head.
    std::vector<std::uint64_t> grown;
    grown.reserve(std::min(bound, std::max<std::size_t>(16, ring_.size() * 2)));
    for (std::size_t k = 0; k < count_; ++k) grown.push_back(ring_[(head_ + k) % ring_.size()]);
    grown.resize(grown.capacity());
    ring_ = std::move(grown);
    head_ = 0;
  }
  std::size_t tail = head_ + count_;
  if (tail >= ring_.size()) tail -= ring_.size();
  ring_[tail] = h;
  ++count_;
}

bool SeenIds::insert_hash(std::uint64_t hash, std::size_t bound) {
  bound = std::max<std::size_t>(bound, 1);
  const std::uint64_t h = stored(hash);
  if (contains_hash(h)) return false;
  // The oldest go first.
  while (count_ >= bound) {
    erase(ring_[head_]);
    if (++head_ == ring_.size()) head_ = 0;
    --count_;
    // The next to go sits anywhere in the table: fetched a line ahead.
    if (count_ + 1 == bound) __builtin_prefetch(&table_[slot_of(ring_[head_])], 1);
  }
  if ((count_ + 1) * 2 > table_.size()) grow_table();
  place(h);
  push_ring(h, bound);
  return true;
}

std::vector<std::uint64_t> SeenIds::order() const {
  std::vector<std::uint64_t> out;
  out.reserve(count_);
  for (std::size_t k = 0; k < count_; ++k) out.push_back(ring_[(head_ + k) % ring_.size()]);
  return out;
}

bool Conversation::note_msgid(std::string_view msgid, std::uint64_t cap) {
  cap_ = cap;
  return seen_msgids.insert(msgid, static_cast<std::size_t>(std::min<std::uint64_t>(
                                       cap * SEEN_MSGIDS_PER_MESSAGE, std::numeric_limits<std::size_t>::max())));
}

void Conversation::trim_to(std::uint64_t cap) {
  if (messages.size() <= cap) return;
  do {
    if (const auto& id = messages.front().msgid; id && !reactions.empty()) reactions.erase(*id);
    messages.pop_front();
    ++trimmed;
  } while (messages.size() > cap);
  // A full conversation trims one entry per insertion, the oldest, far back
  // in memory: the next two are fetched ahead, the entry after next and the
  // heap block of the next one's text, whose entry came a line ahead.
  if (messages.size() < 2) return;
  const char* after_next = reinterpret_cast<const char*>(&messages[1]);
  for (std::size_t at = 0; at < sizeof(ChatMessage); at += 64) __builtin_prefetch(after_next + at, 1);
  __builtin_prefetch(after_next + sizeof(ChatMessage) - 1, 1);
  if (const std::string* text = messages.front().kind.text(); text && text->capacity() > 15)
    __builtin_prefetch(text->data() - 16, 1);  // the allocator's header before it
}

bool Conversation::insert_message(ChatMessage&& message, std::uint64_t cap) {
  if (!held_history.empty()) merge_history(cap);
  if (message.msgid && !note_msgid(*message.msgid, cap)) return false;
  // A live message is usually the newest: appended without a search.
  const std::size_t pos =
      messages.empty() || !(message.time < messages.back().time) ? messages.size() : insert_position(message.time);
  if (pos < messages.size()) {
    ++reshuffles;
    messages.insert(messages.begin() + static_cast<std::ptrdiff_t>(pos), std::move(message));
  } else {
    messages.push_back(std::move(message));
  }
  trim_to(cap);
  ++changes;
  return true;
}

bool Conversation::hold_history(ChatMessage&& message, std::uint64_t cap) {
  if (message.msgid && !note_msgid(*message.msgid, cap)) return false;
  held_history.push_back(std::move(message));
  // A batch that never ends holds no more than the cap.
  if (held_history.size() >= cap) merge_history(cap);
  return true;
}

void Conversation::merge_history(std::uint64_t cap) {
  if (held_history.empty()) return;
  std::vector<ChatMessage> held = std::exchange(held_history, {});
  // Equal times keep their arrival order, the entries already held first.
  std::ranges::stable_sort(held, [](const ChatMessage& a, const ChatMessage& b) { return a.time < b.time; });
  changes += held.size();
  if (messages.empty() || !(held.front().time < messages.back().time)) {
    // All after what is held: appended as they come, the cap trimming as
    // they do, so the block grows no further than the cap.
    for (ChatMessage& m : held) {
      messages.push_back(std::move(m));
      trim_to(cap);
    }
    return;
  }
  const std::size_t total = messages.size() + held.size();
  std::size_t drop = total > cap ? total - cap : 0;
  Messages merged;
  merged.reserve(total - drop);
  auto take = [&](ChatMessage& m) {
    if (drop == 0) {
      merged.push_back(std::move(m));
      return;
    }
    --drop;
    ++trimmed;
    if (m.msgid && !reactions.empty()) reactions.erase(*m.msgid);
  };
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < messages.size() && j < held.size()) {
    if (held[j].time < messages[i].time) {
      ++reshuffles;
      take(held[j++]);
    } else {
      take(messages[i++]);
    }
  }
  for (; i < messages.size(); ++i) take(messages[i]);
  for (; j < held.size(); ++j) take(held[j]);
  messages = std::move(merged);
}

bool Conversation::merge_working(const ChatMessage& message) {
  const proto::Event::Working* report = message.working();
  merge_history(cap_);
  if (!report || messages.empty()) return false;
  // A copy already seen would be dropped by the insertion: fold nothing.
  if (message.msgid && seen_msgids.contains(*message.msgid)) return true;
  const std::size_t p = insert_position(message.time);
  if (report->continued) {
    if (p == 0 || report->worktree) return false;
    std::size_t i = p;
    while (i > 0 && !same_session_working(messages[i - 1], message)) --i;
    if (i == 0) return false;
    auto& found = std::get<proto::Event::Working>(
        std::get<MessageKind::Agent>(messages[i - 1].kind.value).message->event.value);
    found.paths.insert(found.paths.end(), report->paths.begin(), report->paths.end());
  } else {
    std::size_t r = 0;
    while (r < p && messages[p - 1 - r].sender == message.sender && messages[p - 1 - r].working()) ++r;
    if (r == 0) return false;
    messages[p - r] = message;
    if (r > 1) {
      const auto first = messages.begin() + static_cast<std::ptrdiff_t>(p - r + 1);
      messages.erase(first, first + static_cast<std::ptrdiff_t>(r - 1));
      ++reshuffles;
    }
  }
  if (message.msgid) note_msgid(*message.msgid, cap_);
  ++changes;
  return true;
}

bool Conversation::react(std::string_view msgid, std::string_view nick, std::string_view emoji, bool add) {
  auto it = reactions.find(msgid);
  if (it == reactions.end()) {
    if (!add) return false;
    if (!has_msgid(msgid)) {
      unheld_reactions.emplace_back(msgid);
      if (unheld_reactions.size() > MAX_UNHELD_REACTIONS) {
        // Its message may have come since: then the reactions stay with it.
        const std::string& oldest = unheld_reactions.front();
        if (!has_msgid(oldest)) {
          reactions.erase(oldest);
          changed_msgids.erase(oldest);
        }
        unheld_reactions.pop_front();
      }
    }
    it = reactions.emplace(std::string(msgid), std::vector<Reaction>{}).first;
  }
  std::vector<Reaction>& list = it->second;
  auto found = std::ranges::find_if(list, [&](const Reaction& r) { return r.emoji == emoji; });
  if (add) {
    if (found != list.end()) {
      if (found->has_nick(nick)) return false;
      found->nicks.emplace_back(nick);
    } else {
      list.push_back(Reaction{std::string(emoji), {std::string(nick)}});
    }
  } else {
    if (found == list.end() || !found->has_nick(nick)) return false;
    remove_name(found->nicks, nick);
    if (found->nicks.empty()) list.erase(found);
    if (list.empty()) reactions.erase(it);
  }
  changed_msgids.emplace(msgid);
  return true;
}

bool Conversation::redact(std::string_view msgid, std::string_view own_nick) {
  merge_history(cap_);
  note_msgid(msgid, cap_);
  if (auto it = reactions.find(msgid); it != reactions.end()) reactions.erase(it);
  if (auto it = changed_msgids.find(std::string(msgid)); it != changed_msgids.end()) changed_msgids.erase(it);
  auto it = std::ranges::find_if(messages, [&](const ChatMessage& m) { return m.msgid && *m.msgid == msgid; });
  if (it == messages.end()) return false;
  if (counts_unread(*it, own_nick)) {
    if (unread > 0) --unread;
    if (it->mention && unread_mentions > 0) --unread_mentions;
  }
  messages.erase(it);
  ++changes;
  ++reshuffles;
  return true;
}

bool Conversation::mark_read_to(const UtcTime& time, std::string_view own_nick) {
  if (read_marker && *read_marker >= time) return false;
  read_marker = time;
  const std::vector<const ChatMessage*> later = unread_messages(time, own_nick);
  unread = later.size();
  unread_mentions = static_cast<std::uint64_t>(std::ranges::count_if(later, [](auto* m) { return m->mention; }));
  return true;
}

std::vector<const ChatMessage*> Conversation::unread_messages(const UtcTime& after, std::string_view own_nick) const {
  std::vector<const ChatMessage*> out;
  // Messages not later than `after` form a prefix of the time order.
  for (std::size_t i = insert_position(after); i < messages.size(); ++i) {
    if (is_unread_candidate(messages[i], own_nick)) out.push_back(&messages[i]);
  }
  return out;
}

const std::vector<Reaction>& Conversation::reactions_of(std::string_view msgid) const {
  auto it = reactions.find(msgid);
  return it == reactions.end() ? kNoReactions : it->second;
}

std::optional<ReplyPreview> Conversation::replied_message(const ChatMessage& message) const {
  if (!message.reply_to) return std::nullopt;
  const std::string& id = *message.reply_to;
  auto it = std::find_if(messages.rbegin(), messages.rend(),
                         [&](const ChatMessage& m) { return m.msgid && *m.msgid == id; });
  if (it == messages.rend()) return std::nullopt;
  const std::string* text = it->kind.text();
  std::string_view line = text ? std::string_view(*text) : std::string_view();
  if (std::size_t nl = line.find('\n'); nl != line.npos) {
    line = line.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  std::string shown(line);
  if (unicode::count_scalars(line) > 80) {
    std::size_t pos = 0;
    for (int n = 0; n < 79; ++n) unicode::next_scalar(line, pos);
    shown = std::string(unicode::trim_end(line.substr(0, pos)));
    shown += "\u2026";
  }
  return ReplyPreview{id, it->sender, std::move(shown)};
}

bool Conversation::is_named(std::string_view other) const {
  // Usually the very name.
  return name == other || unicode::eq_ignore_ascii_case(name, other);
}

void Conversation::apply_prefixes(std::string_view word) {
  if (word.empty()) return;
  std::optional<char> prefix;
  if (std::string_view("~&@%+").find(word.front()) != std::string_view::npos) {
    prefix = word.front();
    word.remove_prefix(1);
  }
  if (word.empty()) return;
  members.insert_or_assign(to_ascii_lowercase(word), ChannelMember{std::string(word), prefix});
}

bool Conversation::has_member(std::string_view nick) const { return members.contains(to_ascii_lowercase(nick)); }

bool Conversation::remove_member(std::string_view nick) { return members.erase(to_ascii_lowercase(nick)) > 0; }

std::pair<ConversationKind, std::string> Conversation::sort_key() const { return {kind, to_ascii_lowercase(name)}; }

std::optional<UtcTime> Conversation::last_message_time() const {
  auto it = std::find_if(messages.rbegin(), messages.rend(), [](const ChatMessage& m) { return m.kind.is_message(); });
  if (it == messages.rend()) return std::nullopt;
  return it->time;
}

std::uint64_t Conversation::shown_unread() const {
  switch (kind) {
    case ConversationKind::Server: return 0;
    case ConversationKind::Channel: return proto::is_group_name(name) ? unread : unread_mentions;
    case ConversationKind::Direct: return unread;
  }
  return 0;
}

}  // namespace velk::chat
