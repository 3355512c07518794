/*
 * Rebuilds the open conversation's rows and works out the smallest set of list updates it can
 * express: a full reset, or one splice from the first differing row plus remeasures. TimelineState
 * carries the rows, their source counters and spare buffers from one refresh to the next. Updates
 * apply in the order given to a list showing the previous rows, because remeasure indices count
 * rows after the splice. The composer's placeholder text is chosen here as well.
 */
#include "velk/desktop/timeline/refresh.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "velk/proto/unicode.hpp"

namespace velk::desktop {
namespace {

constexpr std::size_t NO_ROW = std::numeric_limits<std::size_t>::max();

// Null both when nothing is selected and for a server conversation; refresh_timeline then produces
// no rows.
const chat::Conversation* open_conversation(const chat::Chat& chat) {
  if (chat.current >= chat.conversations.size()) return nullptr;
  const chat::Conversation& current = chat.conversations[chat.current];
  return current.kind == chat::ConversationKind::Server ? nullptr : &current;
}

std::size_t message_rows(const std::vector<TimelineRow>& rows) {
  return static_cast<std::size_t>(std::ranges::count_if(rows, [](const TimelineRow& r) { return r.is_message_row(); }));
}

void insert_divider(std::vector<TimelineRow>& rows, const chat::Conversation& conversation,
                    const std::optional<UnreadAnchor>& anchor) {
  // Only the conversation's name is lowered here, so the anchor must already hold its name in
  // lower case.
  if (!anchor || anchor->conversation != proto::unicode::ascii_lower(conversation.name)) return;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::optional<std::size_t> m = rows[i].message();
    // The first row of the anchored message gets the divider above it. If no row carries that
    // message, for instance inside a collapsed run, none is placed.
    if (m && *m < conversation.messages.size() && conversation.messages[*m].msgid == anchor->msgid) {
      rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i), TimelineRow::NewLine{});
      return;
    }
  }
}

// One Remeasure for each changed message's first row, unless the splice
// brought that row in fresh.
void add_remeasures(std::vector<ListUpdate>& updates, const std::vector<TimelineRow>& rows,
                    const std::vector<std::size_t>& changed, std::size_t messages, std::size_t fresh_from,
                    std::size_t fresh_to) {
  if (changed.empty()) return;
  // One pass maps each message to its first row, so the rows are not searched again for every
  // change. Rows of a day, message 0 and message 1 give 1 and 2.
  std::vector<std::size_t> first_row(messages, NO_ROW);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::optional<std::size_t> m = rows[i].message();
    if (m && *m < messages && first_row[*m] == NO_ROW) first_row[*m] = i;
  }
  std::vector<std::size_t> done;
  for (std::size_t position : changed) {
    // Positions past the current message count have no row and are ignored.
    if (position >= messages) continue;
    const std::size_t row = first_row[position];
    if (row == NO_ROW || (row >= fresh_from && row < fresh_to)) continue;
    // A position listed twice in changed yields a single update.
    if (std::ranges::find(done, row) != done.end()) continue;
    done.push_back(row);
    updates.emplace_back(ListUpdate::Remeasure{row});
  }
}

}  // namespace

// A key in the set means the run is expanded, so toggling adds or removes it. Keys come from
// run_key.
void toggle_run(RunKeys& keys, std::string_view key) {
  if (auto it = keys.find(key); it != keys.end()) {
    keys.erase(it);
  } else {
    keys.emplace(key);
  }
}

std::vector<TimelineRow> conversation_rows(const chat::Chat& chat, const chat::Conversation& conversation,
                                           const RunKeys& expanded_runs,
                                           const std::optional<UnreadAnchor>& unread_anchor,
                                           const chat::DayOf& day_of) {
  std::vector<TimelineEntry> entries;
  std::vector<TimelineRow> rows;
  conversation_rows(chat, conversation, expanded_runs, unread_anchor, day_of, entries, rows);
  return rows;
}

void conversation_rows(const chat::Chat& chat, const chat::Conversation& conversation, const RunKeys& expanded_runs,
                       const std::optional<UnreadAnchor>& unread_anchor, const chat::DayOf& day_of,
                       std::vector<TimelineEntry>& entries, std::vector<TimelineRow>& rows) {
  group_timeline(conversation, day_of, entries);
  rows.clear();
  // The extra slot leaves room for the divider; expanded runs may still grow the vector.
  rows.reserve(entries.size() + 1);
  // One cursor serves the whole pass, expanded runs included, because sender labels depend on the
  // rows built before. Entries in a collapsed run do not advance it.
  RowCursor cursor;
  for (const TimelineEntry& entry : entries) {
    if (const auto* run = entry.get<chat::ViewRow::Group>()) {
      // The lookup below must come before the key is moved into the row.
      std::string key = run_key(*run);
      const bool expanded = expanded_runs.contains(key);
      rows.emplace_back(TimelineRow::Events{chat::group_item(*run), std::move(key), expanded});
      if (!expanded) continue;
      for (const TimelineEntry& inner : run->rows) {
        if (auto row = build_timeline_row(inner, chat, cursor)) rows.push_back(std::move(*row));
      }
      continue;
    }
    if (auto row = build_timeline_row(entry, chat, cursor)) rows.push_back(std::move(*row));
  }
  // Clearing keeps the capacity, which the next refresh reuses.
  entries.clear();
  // Comes last because it searches the finished rows and shifts those after the divider.
  insert_divider(rows, conversation, unread_anchor);
}

TimelineRefresh refresh_timeline(TimelineState& state, const TimelineInput& input) {
  const chat::Conversation* conversation = open_conversation(input.chat);
  // Built into the spare buffers, so a refresh reuses the last one's storage.
  std::vector<TimelineRow>& rows = state.spare;
  rows.clear();
  RowsSource source;
  if (conversation) {
    conversation_rows(input.chat, *conversation, input.expanded_runs, input.unread_anchor, input.day_of,
                      state.entries, rows);
    source = {conversation->name, conversation->messages.size(), conversation->changes, conversation->trimmed,
              conversation->reshuffles};
  }

  TimelineRefresh out;
  const std::optional<RowsSource>& old = state.source;
  std::size_t fresh_from = 0;
  std::size_t fresh_to = 0;
  bool reset = false;
  if (!old || old->name != source.name) {
    reset = true;
    out.conversation_changed = true;
  } else if (old->trimmed != source.trimmed || old->reshuffles != source.reshuffles) {
    reset = true;
  }
  if (reset) {
    out.updates.emplace_back(ListUpdate::Reset{rows.size()});
  } else {
    // Rows also change without a change counter moving (a run expanded, the
    // divider placed), so the rows decide whether anything is spliced.
    const std::vector<TimelineRow>& before = state.rows;
    // Only the common start is kept; everything after the first difference is replaced. With 5 old
    // and 7 new rows that differ from index 4, the splice removes 1 row and inserts 3.
    const auto [a, b] = std::ranges::mismatch(before, rows);
    const auto at = static_cast<std::size_t>(a - before.begin());
    // Identical lists put the mismatch at both ends, so no splice is sent and the fresh range
    // stays empty.
    if (at < before.size() || at < rows.size()) {
      if (!input.at_end) {
        const std::size_t now = message_rows(rows);
        const std::size_t then = message_rows(before);
        // Counts growth in Chat and Post rows only, so a new day row or divider adds nothing. The
        // comparison also keeps the unsigned subtraction from wrapping.
        if (now > then) out.new_below = now - then;
      }
      out.updates.emplace_back(ListUpdate::Splice{at, before.size() - at, rows.size() - at});
      fresh_from = at;
      fresh_to = rows.size();
    }
    if (conversation) {
      add_remeasures(out.updates, rows, input.changed, conversation->messages.size(), fresh_from, fresh_to);
    }
  }

  // The old rows and source are still read through references above, so the swap has to wait until
  // all updates are built. The old rows' storage then becomes the next spare buffer.
  std::swap(state.rows, state.spare);
  state.spare.clear();
  state.source = std::move(source);
  return out;
}

// The checks run from the broadest obstacle to the narrowest: no status, not registered, no usable
// conversation. Only then is the current conversation addressed, by its agent's name if it has one
// and otherwise by its title.
std::string composer_placeholder(const chat::Chat& chat, std::optional<std::string_view> status) {
  if (!status) return "Choose a server in Settings to start";
  if (!chat.connection.is_registered()) return std::string(*status);
  if (chat.current >= chat.conversations.size()) return "Pick a channel";
  const chat::Conversation& current = chat.conversations[chat.current];
  if (current.kind == chat::ConversationKind::Server) return "Pick a channel";
  if (auto agent = chat.agent_info(current.name)) return fmt::format("Message {}", agent->name);
  return fmt::format("Message {}", chat.title(current.name));
}

}  // namespace velk::desktop
