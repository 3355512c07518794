#pragma once

// Bringing the open conversation's rows up to date after the chat model
// changed: the rows with their run headers and unread divider, the list
// updates that carry the drawn list from the old rows to the new ones while
// it keeps its scroll position, and the composer's placeholder.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/chat/chat.hpp"
#include "velk/desktop/timeline/rows.hpp"

namespace velk::desktop {

struct ListUpdate {
  // The whole list again, with this many rows.
  struct Reset {
    std::size_t count = 0;
    bool operator==(const Reset&) const = default;
  };
  // `removed` rows from `at` on give way to `inserted` new ones.
  struct Splice {
    std::size_t at = 0;
    std::size_t removed = 0;
    std::size_t inserted = 0;
    bool operator==(const Splice&) const = default;
  };
  // One row's message changed in place: measure it again.
  struct Remeasure {
    std::size_t row = 0;
    bool operator==(const Remeasure&) const = default;
  };
  using Variant = std::variant<Reset, Splice, Remeasure>;

  Variant value;

  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, ListUpdate>)
  ListUpdate(T&& v) : value(std::forward<T>(v)) {}  // NOLINT: implicit on purpose
  bool operator==(const ListUpdate&) const = default;
};

// The unread divider's place: a conversation name in ASCII lower case and
// the id of its first unread message.
struct UnreadAnchor {
  std::string conversation;
  std::string msgid;
  bool operator==(const UnreadAnchor&) const = default;
};

// The keys of the activity runs the user expanded.
using RunKeys = std::set<std::string, std::less<>>;
// Adds the key when absent, removes it when present.
void toggle_run(RunKeys& keys, std::string_view key);

// What a set of rows was built from: the conversation (none for the server
// pane), its message count and its three change counters at the time.
struct RowsSource {
  std::optional<std::string> name;
  std::uint64_t messages = 0;
  std::uint64_t changes = 0;
  std::uint64_t trimmed = 0;
  std::uint64_t reshuffles = 0;
  bool operator==(const RowsSource&) const = default;
};

// The open conversation's rows as the list shows them; the window owns one.
struct TimelineState {
  std::vector<TimelineRow> rows;
  // None once forgotten (a connect, an organisation switch): the next
  // refresh resets the list.
  std::optional<RowsSource> source;
  // Storage kept between refreshes; empty outside one.
  std::vector<TimelineRow> spare;
  std::vector<TimelineEntry> entries;
};

struct TimelineInput {
  const chat::Chat& chat;
  const RunKeys& expanded_runs;
  const std::optional<UnreadAnchor>& unread_anchor;
  // Positions of the open conversation's messages changed in place since
  // the last refresh (session::drain_changed_messages).
  const std::vector<std::size_t>& changed;
  // The list shows its end.
  bool at_end = true;
  chat::DayOf day_of = local_day;
};

struct TimelineRefresh {
  // In order: at most one Reset or Splice, then the Remeasures.
  std::vector<ListUpdate> updates;
  // Message rows added while the list was away from its end.
  std::uint64_t new_below = 0;
  // The rows are another conversation's now: the highlight goes.
  bool conversation_changed = false;
};

// Rebuilds the rows of the chat model's current conversation into `state`
// and says how the list follows.
TimelineRefresh refresh_timeline(TimelineState& state, const TimelineInput& input);

// The rows of a conversation: its grouped timeline, each run as its header
// (followed by its rows when expanded), the unread divider before the
// anchor's message.
std::vector<TimelineRow> conversation_rows(const chat::Chat& chat, const chat::Conversation& conversation,
                                           const RunKeys& expanded_runs,
                                           const std::optional<UnreadAnchor>& unread_anchor,
                                           const chat::DayOf& day_of = local_day);
// The same into `rows`, reusing its storage and that of `entries`.
void conversation_rows(const chat::Chat& chat, const chat::Conversation& conversation, const RunKeys& expanded_runs,
                       const std::optional<UnreadAnchor>& unread_anchor, const chat::DayOf& day_of,
                       std::vector<TimelineEntry>& entries, std::vector<TimelineRow>& rows);

// The composer's placeholder. `status` is the connection's status line, none
// without a connection.
std::string composer_placeholder(const chat::Chat& chat, std::optional<std::string_view> status);

}  // namespace velk::desktop
