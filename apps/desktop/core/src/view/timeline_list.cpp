/*
 * Works out what the timeline shows around its rows: the floating day label, the count of new
 * messages and the context that rows are drawn with. day_rows finds the day headers once, and
 * day_pill searches that list for a scroll position; its shorter overload rebuilds the list on
 * each call.
 */
#include "velk/desktop/view/timeline_list.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "velk/chat/line_text.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/time/labels.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop::view {

// The indices come out in ascending order, which the binary search in day_pill relies on.
std::vector<std::size_t> day_rows(std::span<const TimelineRow> rows) {
  std::vector<std::size_t> days;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].get<TimelineRow::Day>()) days.push_back(i);
  return days;
}

// Names the day whose header has scrolled off the top. With day rows at 0 and 5, a top row of 7
// shows the day of row 5 and a top row of 3 that of row 0. A top row of 5 shows none, because the
// header itself is there.
std::optional<std::string> day_pill(std::span<const TimelineRow> rows, std::span<const std::size_t> days,
                                    std::size_t top, std::chrono::year_month_day today) {
  if (rows.empty()) return std::nullopt;
  // The last day row at or above the top row (the last row past the end).
  const auto after = std::ranges::upper_bound(days, std::min(top, rows.size() - 1));
  if (after == days.begin()) return std::nullopt;
  const std::size_t at = *std::prev(after);
  // The list of days is passed separately, so an index that no longer fits the rows gives no pill
  // instead of reading out of range.
  const auto* day = at < rows.size() ? rows[at].get<TimelineRow::Day>() : nullptr;
  if (!day || at >= top) return std::nullopt;
  return chat::day_header(day->date, today);
}

std::optional<std::string> day_pill(std::span<const TimelineRow> rows, std::size_t top,
                                    std::chrono::year_month_day today) {
  return day_pill(rows, day_rows(rows), top, today);
}

std::optional<std::string> new_pill(bool at_end, std::uint64_t count) {
  if (at_end || count == 0) return std::nullopt;
  return fmt::format("↓ {} new", count);
}

std::optional<RowContext> row_context(const AppView& view) {
  const chat::Chat& chat = view.chat;
  if (chat.current >= chat.conversations.size()) return std::nullopt;
  const chat::Conversation& open = chat.conversations[chat.current];
  std::optional<std::string_view> target;
  // A reply being written in another conversation is left out, so it isn't marked in the open one.
  if (view.reply_target && proto::unicode::eq_ignore_ascii_case(view.reply_target->conversation, open.name))
    target = view.reply_target->msgid;
  return RowContext{
      .chat = chat,
      .conversation = open,
      .compact = view.settings.identity.compact,
      .reply_target = target,
      .recent_emoji = view.recent_emoji,
      .today = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(local_now())),
      .selected = std::nullopt,
  };
}

}  // namespace velk::desktop::view
