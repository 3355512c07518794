#pragma once

// The rows of a conversation's timeline: day separators, grouped messages,
// event rows, membership runs, landings and collapsed runs of agent work.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/chat/conversation.hpp"
#include "velk/proto/event.hpp"
#include "velk/proto/message.hpp"

namespace velk::chat {

// A message of the conversation the rows were built from: its index in the
// conversation's messages and the message itself. Rows are rebuilt whenever
// the conversation changes.
struct MessageRef {
  std::size_t index = 0;
  const ChatMessage* message = nullptr;

  const ChatMessage& operator*() const { return *message; }
  const ChatMessage* operator->() const { return message; }
  bool operator==(const MessageRef&) const = default;
};

enum class EntryKind : std::uint8_t {
  Push = 0,
  Commit = 1,
  Working = 2,
  Intent = 3,
  Taking = 4,
  Landed = 5,
  LandingFailed = 6,
  LandingBlocked = 7,
  Collapsed = 10,
  Overlap = 11,
  Info = 12,
};

struct EventItem {
  std::string who;
  std::string verb;
  std::string text;
  std::vector<std::string> paths;
  std::optional<std::string> session;
  std::optional<std::string> owner;
  std::optional<std::string> addressed;
  UtcTime start;
  UtcTime end;
  EntryKind kind = EntryKind::Push;
  bool operator==(const EventItem&) const = default;
};

struct ViewEvent {
  std::string title;
  EventItem item;
  MessageRef message;
  bool continued = false;
  bool operator==(const ViewEvent&) const = default;
};

// 0 landed, 1 failed, 2 blocked, 3 other.
enum class LandingStatus : std::uint8_t { Landed = 0, Failed = 1, Blocked = 2, Other = 3 };

struct LandingRecord {
  std::optional<std::string> label;
  MessageRef message;
  std::string kind;
  std::string text;
  std::optional<std::string> first_part;
  std::optional<std::string> commit;
  std::optional<std::string> build;
  std::optional<std::string> url;
  bool continued = false;
  LandingStatus status = LandingStatus::Other;
  bool operator==(const LandingRecord&) const = default;
};

struct ViewRow {
  struct Day {
    std::chrono::year_month_day day;
    bool operator==(const Day&) const = default;
  };
  struct Message {
    MessageRef message;
    bool grouped = false;
    bool operator==(const Message&) const = default;
  };
  struct Notice {
    MessageRef message;
    bool grouped = false;
    bool operator==(const Notice&) const = default;
  };
  struct Action {
    MessageRef message;
    bool grouped = false;
    bool operator==(const Action&) const = default;
  };
  struct File {
    std::string actor;
    MessageRef message;
    proto::File file;
    bool continued = false;
    bool operator==(const File&) const = default;
  };
  struct Entry {
    ViewEvent event;
    bool operator==(const Entry&) const = default;
  };
  struct Membership {
    std::vector<std::string> joined;
    std::vector<std::string> left;
    UtcTime time;  // of the run's first message
    bool operator==(const Membership&) const = default;
  };
  struct Group {
    std::vector<ViewRow> rows;
    std::vector<std::string> actors;  // each once, in order of first appearance
    bool operator==(const Group&) const;
  };
  struct Landing {
    LandingRecord landing;
    bool operator==(const Landing&) const = default;
  };
  struct Line {
    std::string text;
    MessageRef message;
    bool operator==(const Line&) const = default;
  };
  using Variant = std::variant<Day, Message, Notice, Action, File, Entry, Membership, Group, Landing, Line>;

  Variant value;

  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, ViewRow>)
  ViewRow(T&& v) : value(std::forward<T>(v)) {}
  template <class T>
  [[nodiscard]] const T* get() const {
    return std::get_if<T>(&value);
  }
  // The message the row shows; none for Day, Membership and Group rows.
  [[nodiscard]] const ChatMessage* message() const;
  // The message's time, a Membership run's own time; none for Day and Group.
  [[nodiscard]] std::optional<UtcTime> time() const;
  bool operator==(const ViewRow&) const = default;
};

ViewRow agent_event_entry(MessageRef message, const proto::Message& agent, bool continued);
ViewEvent overlap_entry(MessageRef message, const std::vector<std::string>& nicks,
                        const std::vector<std::string>& paths);
ViewEvent info_entry(MessageRef message, std::string_view text);
std::optional<LandingRecord> landing_entry(MessageRef message, const proto::Message& agent, bool continued);
// The landing's text without its first part and the ": " after it.
std::string_view landing_text(const LandingRecord& landing);
EventItem landing_item(const LandingRecord& landing);
std::string support_text(std::string_view sender, const proto::SupportTag& tag, std::string_view conversation);
// "3 joined, bob left".
std::string membership_summary(const std::vector<std::string>& joined, const std::vector<std::string>& left);
// Appends the nick unless the list holds it, ASCII case-insensitively.
void add_distinct(std::vector<std::string>& list, std::string_view nick);
// Runs of two or more agent activity entries become Group rows.
std::vector<ViewRow> collapse_agent_runs(std::vector<ViewRow> rows);
EventItem group_item(const ViewRow::Group& group);
bool same_group(const ChatMessage& previous, const ChatMessage& message);
bool is_event_line(const ChatMessage& message);
void mark_continuations(std::vector<ViewRow>& rows);
// The indices of joins that follow the same nick's part or quit within a
// minute, and of those parts and quits; sorted.
std::vector<std::size_t> hidden_joins(const Messages& messages);

// The calendar day a message time falls on.
using DayOf = std::function<std::chrono::year_month_day(const UtcTime&)>;
std::chrono::year_month_day utc_day(const UtcTime& time);

// The rows of the conversation, in order.
std::vector<ViewRow> timeline_rows(const Conversation& conversation, const DayOf& day_of = utc_day);
// The same into `rows`, whose storage is reused.
void timeline_rows(const Conversation& conversation, const DayOf& day_of, std::vector<ViewRow>& rows);

}  // namespace velk::chat
