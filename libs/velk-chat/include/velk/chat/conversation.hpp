#pragma once

// One timeline of the chat model and its entries.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "velk/chat/boxed.hpp"
#include "velk/chat/hash.hpp"
#include "velk/chat/ring.hpp"
#include "velk/chat/rich/rich_text.hpp"
#include "velk/proto/message.hpp"
#include "velk/proto/names.hpp"
#include "velk/proto/time.hpp"

namespace velk::chat {

using proto::UtcTime;

// The order in which conversations sort before their names.
enum class ConversationKind : std::uint8_t { Server = 0, Channel = 1, Direct = 2 };

struct ChannelMember {
  std::string nick;             // as the server gave it, without its prefix
  std::optional<char> prefix;   // one of ~ & @ % +
  bool operator==(const ChannelMember&) const = default;
};

struct Reaction {
  std::string emoji;
  std::vector<std::string> nicks;  // in arrival order, none equal ASCII case-insensitively

  [[nodiscard]] bool has_nick(std::string_view nick) const;
  bool operator==(const Reaction&) const = default;
};

// Removes every entry equal to `name` ASCII case-insensitively.
void remove_name(std::vector<std::string>& list, std::string_view name);

struct MessageKind {
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  struct Action {
    std::string text;
    bool operator==(const Action&) const = default;
  };
  struct Notice {
    std::string text;
    bool operator==(const Notice&) const = default;
  };
  struct Agent {
    Boxed<proto::Message> message;  // large and rare: out of line
    bool operator==(const Agent&) const = default;
  };
  struct Undecoded {
    std::string text;
    bool operator==(const Undecoded&) const = default;
  };
  struct Join {
    bool operator==(const Join&) const = default;
  };
  struct Part {
    RareText reason;
    bool operator==(const Part&) const = default;
  };
  struct Quit {
    RareText reason;
    bool operator==(const Quit&) const = default;
  };
  struct Kick {
    std::string nick;
    RareText reason;
    bool operator==(const Kick&) const = default;
  };
  struct Nick {
    std::string nick;
    bool operator==(const Nick&) const = default;
  };
  struct Topic {
    std::string text;
    bool operator==(const Topic&) const = default;
  };
  struct Overlap {
    std::vector<std::string> nicks;
    Boxed<std::vector<std::string>> paths;  // out of line: keeps every entry smaller
    bool operator==(const Overlap&) const = default;
  };
  struct Info {
    std::string text;
    bool operator==(const Info&) const = default;
  };
  struct Support {
    proto::SupportTag tag;
    bool operator==(const Support&) const = default;
  };
  using Variant = std::variant<Text, Action, Notice, Agent, Undecoded, Join, Part, Quit, Kick, Nick, Topic, Overlap,
                               Info, Support>;

  Variant value;

  MessageKind() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, MessageKind>)
  MessageKind(T&& v) : value(std::forward<T>(v)) {}

  // Text, Action, Notice, Agent and Undecoded: the kinds the unread rule counts.
  [[nodiscard]] bool is_message() const { return value.index() <= 4; }
  // The text of Text, Action and Notice; null for the other kinds.
  [[nodiscard]] const std::string* text() const;
  // The agent message of Agent; null for the other kinds.
  [[nodiscard]] const proto::Message* agent() const;
  template <class T>
  [[nodiscard]] const T* get() const {
    return std::get_if<T>(&value);
  }
  bool operator==(const MessageKind&) const = default;
};

struct ChatMessage {
  std::string sender;                    // empty for entries of the model itself
  std::optional<std::string> msgid;
  // Rare, so out of line.
  RareText client;     // the vendor client tag
  RareText reply_to;   // "+draft/reply"
  RareText formatted;  // the text with its formatting codes, when it has any
  MessageKind kind;
  UtcTime time;
  bool history = false;
  bool mention = false;
  // An own copy kept while offline: its lines never left.
  bool unsent = false;
  KeptRichText rich;

  // The Markdown rendering of Text, Action and Notice (the formatted text
  // when there is one), made on the first call and kept; empty for every
  // other kind.
  [[nodiscard]] const RichText& rich_text() const;
  // The agent message's working report, when it is one.
  [[nodiscard]] const proto::Event::Working* working() const;
  bool operator==(const ChatMessage&) const = default;
};

// A timeline's entries: history arrives at the front and the cap trims there.
using Messages = Ring<ChatMessage>;

struct ReplyPreview {
  std::string msgid;
  std::string sender;
  std::string text;  // one line of at most 80 characters
  bool operator==(const ReplyPreview&) const = default;
};

// Reactions kept for msgids a conversation does not hold (yet), the least
// recently added dropped first.
inline constexpr std::size_t MAX_UNHELD_REACTIONS = 1000;

// The msgids a conversation remembers for its duplicate check, as a multiple
// of its message cap, the oldest forgotten first: enough for every history
// page the model may ask for beside what it holds.
inline constexpr std::uint64_t SEEN_MSGIDS_PER_MESSAGE = 4;

// Msgids in the order first seen, the oldest forgotten past a bound. Each is
// kept as its keyed 64-bit hash: a peer cannot aim at a collision, and a
// chance one among a few thousand ids is far below one in a billion. The
// hashes sit in one open-addressed table (linear probing, at most half full)
// beside a ring of them in arrival order.
class SeenIds {
 public:
  // False when the msgid is known already.
  bool insert(std::string_view msgid, std::size_t bound) { return insert_hash(seeded_hash(msgid), bound); }
  bool insert_hash(std::uint64_t hash, std::size_t bound);
  [[nodiscard]] bool contains(std::string_view msgid) const { return contains_hash(seeded_hash(msgid)); }
  [[nodiscard]] bool contains_hash(std::uint64_t hash) const;
  [[nodiscard]] std::size_t size() const { return count_; }
  // The hashes, oldest first.
  [[nodiscard]] std::vector<std::uint64_t> order() const;

 private:
  // 0 marks an empty slot, so a hash of 0 is kept as 1.
  static std::uint64_t stored(std::uint64_t hash) { return hash == 0 ? 1 : hash; }
  [[nodiscard]] std::size_t slot_of(std::uint64_t h) const { return static_cast<std::size_t>(h) & (table_.size() - 1); }
  void place(std::uint64_t h);
  void erase(std::uint64_t h);
  void grow_table();
  void push_ring(std::uint64_t h, std::size_t bound);

  std::vector<std::uint64_t> table_;  // a power of two in size, or empty
  std::vector<std::uint64_t> ring_;   // arrival order from head_, count_ long
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

struct Conversation {
  std::string name;
  // Time order, oldest first; equal times in arrival order.
  Messages messages;
  std::optional<std::string> topic;
  SeenIds seen_msgids;
  // History entries of an open batch, merged into `messages` in one pass.
  std::vector<ChatMessage> held_history;
  HashMap<std::vector<Reaction>> reactions;
  // The msgids whose reactions came before their message, oldest first.
  std::deque<std::string> unheld_reactions;
  std::map<std::string, ChannelMember> members;  // by ASCII-lower-cased nick
  std::uint64_t unread = 0;
  std::uint64_t unread_mentions = 0;
  std::uint64_t changes = 0;
  std::uint64_t trimmed = 0;
  std::uint64_t reshuffles = 0;
  std::set<std::string> changed_msgids;
  std::map<std::string, std::set<std::string>> announced_overlaps;
  std::optional<UtcTime> read_marker;
  bool joined = true;
  bool names_complete = true;
  ConversationKind kind = ConversationKind::Direct;

  Conversation(std::string name, ConversationKind kind);
  Conversation(const Conversation&) = default;
  Conversation& operator=(const Conversation&) = default;
  // Declared noexcept so that the Chat's list moves conversations when it
  // grows instead of copying every message.
  Conversation(Conversation&&) noexcept = default;
  Conversation& operator=(Conversation&&) noexcept = default;

  // False when the msgid was seen before (nothing changes); true when
  // inserted, even if the cap dropped it again at once.
  bool insert_message(ChatMessage&& message, std::uint64_t cap);
  bool insert_message(const ChatMessage& message, std::uint64_t cap) {
    return insert_message(ChatMessage(message), cap);
  }
  // As insert_message for an entry of a history batch, held back until
  // merge_history.
  bool hold_history(ChatMessage&& message, std::uint64_t cap);
  // Merges the held history entries into the time order at once.
  void merge_history(std::uint64_t cap);
  // Remembers the msgid; false when it was seen before.
  bool note_msgid(std::string_view msgid, std::uint64_t cap);
  // True when an agent working report was folded into earlier entries and
  // must not be inserted.
  bool merge_working(const ChatMessage& message);
  bool react(std::string_view msgid, std::string_view nick, std::string_view emoji, bool add);
  bool redact(std::string_view msgid, std::string_view own_nick);
  bool mark_read_to(const UtcTime& time, std::string_view own_nick);
  // Messages later than `after` that count as unread for the own nick.
  [[nodiscard]] std::vector<const ChatMessage*> unread_messages(const UtcTime& after,
                                                                std::string_view own_nick) const;
  // The reactions of one msgid (the field `reactions` holds them all).
  [[nodiscard]] const std::vector<Reaction>& reactions_of(std::string_view msgid) const;
  [[nodiscard]] bool has_msgid(std::string_view msgid) const { return seen_msgids.contains(msgid); }
  // The time of the newest entry of a message kind.
  [[nodiscard]] std::optional<UtcTime> last_message_time() const;
  // The unread figure the lists show: every message in a direct conversation
  // or a group, mentions in any other channel, nothing for the server.
  [[nodiscard]] std::uint64_t shown_unread() const;
  [[nodiscard]] std::optional<ReplyPreview> replied_message(const ChatMessage& message) const;
  [[nodiscard]] bool is_named(std::string_view other) const;
  void apply_prefixes(std::string_view word);
  [[nodiscard]] bool has_member(std::string_view nick) const;
  bool remove_member(std::string_view nick);
  [[nodiscard]] std::pair<ConversationKind, std::string> sort_key() const;

  // Whether the message counts as unread for the own nick by the unread rule,
  // with this conversation's read marker.
  [[nodiscard]] bool counts_unread(const ChatMessage& message, std::string_view own_nick) const;

 private:
  [[nodiscard]] std::size_t insert_position(const UtcTime& time) const;
  void trim_to(std::uint64_t cap);
  // The cap of the latest insertion, for the calls that take none.
  std::uint64_t cap_ = 2000;
};

// A message of the five message kinds from someone other than the own nick.
bool is_unread_candidate(const ChatMessage& message, std::string_view own_nick);

}  // namespace velk::chat
