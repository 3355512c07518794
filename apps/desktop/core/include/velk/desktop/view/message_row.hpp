#pragma once

// What one timeline row draws, by its variant: the day separator, the
// unread divider, a membership note, a run header, an activity line, or a
// message in its first, continuation, compact or action layout with its
// container style, body, reactions and hover tools.

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/chat/chat.hpp"
#include "velk/desktop/timeline/rows.hpp"
#include "velk/desktop/view/body.hpp"
#include "velk/desktop/view/reactions.hpp"
#include "velk/desktop/view/sender.hpp"
#include "velk/theme/element.hpp"

namespace velk::desktop {
class AppView;
}

namespace velk::desktop::view {

// The window state a row reads.
struct RowContext {
  const chat::Chat& chat;
  const chat::Conversation& conversation;
  bool compact = false;
  // The reply target's message id.
  std::optional<std::string_view> reply_target;
  std::span<const std::string> recent_emoji;
  std::chrono::year_month_day today;
  // The selected bytes of the row asked for.
  std::optional<ByteRange> selected;
  // Off: a message row leaves its hover tools out (row_tools makes them).
  bool tools = true;
};

struct ActivityHeader {
  // "actor:{}", 700 in text; its tooltip the record's detail.
  std::optional<theme::Element> actor;
  std::optional<std::string> tooltip;
  std::string label;
  // "· {}" with the time, outside the compact layout.
  std::optional<std::string> time;
  bool operator==(const ActivityHeader&) const = default;
};

struct RowTools {
  std::vector<std::string> quick_emoji;
  std::vector<theme::Element> quick;  // "quick:{row}:{p}"
  theme::Element react;               // "react:{row}" 😀
  theme::Element reply;               // "reply:{row}" ↩
  theme::Element more;                // "more:{row}" ⋯
  bool operator==(const RowTools&) const = default;
};

enum class MessageLayout : std::uint8_t { First, Continuation, Compact, Action };

struct MessageRowView {
  // Nothing to draw: no conversation, or a row or message past the end.
  struct Empty {
    bool operator==(const Empty&) const = default;
  };
  struct Day {
    theme::Element separator;  // "day:{header}", the header in label case
    bool operator==(const Day&) const = default;
  };
  struct NewLine {
    theme::Element divider;  // "new-line", "New" in error
    bool operator==(const NewLine&) const = default;
  };
  struct Note {
    theme::Element note;  // "note:{row}", muted 0.75 rem
    bool operator==(const Note&) const = default;
  };
  struct Events {
    theme::Element container;  // "events:{row}"; a press toggles `key`
    std::string key;
    bool expanded = false;
    // Compact: the first time in the left column.
    std::optional<std::string> left_time;
    theme::Element glyph;
    ActivityHeader header;
    // "14:02–14:09", or one time when both fall on the same minute.
    std::optional<std::string> time;
    bool operator==(const Events&) const = default;
  };
  struct Activity {
    theme::Element container;  // "message:{row}", group "message"
    std::optional<std::string> left_time;
    theme::Element glyph;
    // An overlap: padded, warning at 8 % with a 2 px warning rule.
    std::optional<theme::Element> highlight;
    ActivityHeader header;
    std::optional<theme::Element> text;
    std::optional<theme::Element> paths;
    bool operator==(const Activity&) const = default;
  };
  struct Message {
    MessageLayout layout = MessageLayout::First;
    // "message:{row}", list item named by the sender's description, with
    // the mention style, then the reply target's tint.
    theme::Element container;
    float opacity = 1;
    std::string time;
    std::string nick;
    std::optional<std::string> msgid;
    std::size_t message = 0;
    chat::SenderLabel label;
    // The popover's second name on an avatar press.
    std::optional<std::string> second;
    // First and compact layouts.
    std::optional<SenderLine> sender;
    // Action rows with a sender.
    std::optional<NameLabel> action_name;
    std::optional<SentFrom> sent_from;
    // Else the footer follows the body.
    bool sent_from_in_header = false;
    bool replies = false;
    MessageBody body;
    std::vector<ReactionChip> reactions;
    // Only for a message with an id.
    std::optional<RowTools> tools;
    bool operator==(const Message&) const = default;
  };
  std::variant<Empty, Day, NewLine, Note, Events, Activity, Message> value;
  bool operator==(const MessageRowView&) const = default;
};

MessageRowView message_row(const RowContext& context, std::span<const TimelineRow> rows, std::size_t row);

// The hover tools of the message in `row`, the quick reactions taken from
// the recent emoji.
RowTools row_tools(std::size_t row, std::span<const std::string> recent);

// The same over the window's state and the current local day.
MessageRowView message_row(const AppView& view, std::size_t row);

}  // namespace velk::desktop::view
