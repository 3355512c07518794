#pragma once

// The rows the window draws for the open conversation: the chat model's
// grouped timeline on local days, turned into `TimelineRow` values that own
// their texts and point at their messages by index.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "velk/chat/chat.hpp"
#include "velk/chat/rich/rich_text.hpp"
#include "velk/chat/timeline.hpp"
#include "velk/desktop/session/timeline_text.hpp"

namespace velk::desktop {

// One step of the grouped timeline; runs of agent activity are
// `chat::ViewRow::Group`.
using TimelineEntry = chat::ViewRow;
// An activity line of the timeline and its kind ("push", "commit", …).
using ActivityRecord = chat::EventItem;
using ActivityKind = chat::EntryKind;

struct TimelineRow {
  struct Day {
    std::chrono::year_month_day date;
    bool operator==(const Day&) const = default;
  };
  struct Chat {
    // The client label to show beside the sender.
    std::optional<std::string> sent_from;
    // None when the body is drawn from the message itself.
    std::optional<session::DisplayText> body;
    std::size_t message = 0;
    bool continues = false;
    bool operator==(const Chat&) const = default;
  };
  struct Action {
    std::size_t message = 0;
    bool operator==(const Action&) const = default;
  };
  struct Activity {
    ActivityRecord record;
    std::string text;  // the record as one plain line
    std::size_t message = 0;
    bool continues = false;
    bool operator==(const Activity&) const = default;
  };
  // The header of a run of agent activity.
  struct Events {
    ActivityRecord summary;
    std::string key;
    bool expanded = false;
    bool operator==(const Events&) const = default;
  };
  struct Post {
    std::string text;
    std::optional<std::string> actor;
    std::size_t message = 0;
    bool continues = false;
    // A landing's ActivityKind (5 landed, 6 failed, 7 conflict), or NO_STATE.
    std::uint8_t state = NO_STATE;
    static constexpr std::uint8_t NO_STATE = 255;
    bool operator==(const Post&) const = default;
  };
  struct Note {
    std::string text;
    bool operator==(const Note&) const = default;
  };
  // The unread divider "new-line".
  struct NewLine {
    bool operator==(const NewLine&) const = default;
  };
  using Variant = std::variant<Day, Chat, Action, Activity, Events, Post, Note, NewLine>;

  Variant value;

  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, TimelineRow>)
  TimelineRow(T&& v) : value(std::forward<T>(v)) {}  // NOLINT: implicit on purpose

  template <class T>
  [[nodiscard]] const T* get() const {
    return std::get_if<T>(&value);
  }
  // The index of the message a Chat, Action, Activity or Post row shows.
  [[nodiscard]] std::optional<std::size_t> message() const;
  // Chat and Post rows: the ones the new-below counter counts.
  [[nodiscard]] bool is_message_row() const;
  bool operator==(const TimelineRow&) const = default;
};

// The local calendar day of a message time.
std::chrono::year_month_day local_day(const chat::UtcTime& time);

// The conversation's messages grouped for the timeline, on local days.
std::vector<TimelineEntry> group_timeline(const chat::Conversation& conversation,
                                          const chat::DayOf& day_of = local_day);
// The same into `entries`, whose storage is reused.
void group_timeline(const chat::Conversation& conversation, const chat::DayOf& day_of,
                    std::vector<TimelineEntry>& entries);

// What one pass of build_timeline_row calls keeps between entries: the
// latest client label of each sender (by ASCII-lower-cased nick). Start a
// fresh one for each pass.
struct RowCursor {
  std::unordered_map<std::string, std::optional<std::string>> labels;
};

// The row of one entry, or none for a run (the caller makes its header).
// Entries must come in timeline order through one cursor.
std::optional<TimelineRow> build_timeline_row(const TimelineEntry& entry, const chat::Chat& chat, RowCursor& cursor);

// "→ ", the addressee as a handle and " " in front of the rendered text.
chat::RichText arrow_prefixed_text(std::string_view addressee, std::string_view text);

// A run's key: its first message's id, else its time and sender.
std::string run_key(const chat::ViewRow::Group& run);

}  // namespace velk::desktop
