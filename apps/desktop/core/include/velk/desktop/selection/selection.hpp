#pragma once

// Message text selected across timeline rows: two points, each a row and a
// byte offset into that row's selectable text, the text they cover, and the
// mouse position to text offset lookup over a row's laid-out text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/chat/chat.hpp"
#include "velk/desktop/timeline/rows.hpp"

namespace velk::desktop {

struct TextPoint {
  std::size_t row = 0;
  std::size_t offset = 0;
  auto operator<=>(const TextPoint&) const = default;
};

// The message a point's row showed when the point was set: its id, else its
// index in the conversation.
struct RowMark {
  std::optional<std::string> msgid;
  std::size_t message = 0;
  bool operator==(const RowMark&) const = default;
};

struct Selection {
  TextPoint anchor;  // where the drag started
  TextPoint head;    // where the pointer is now
  // What the points were set on: the conversation (ASCII lower case), the
  // messages of the anchor's and the head's rows, and a hash of the covered
  // text. A selection whose rows came to show something else is dropped.
  std::string conversation{};
  std::optional<RowMark> anchor_mark{};
  std::optional<RowMark> head_mark{};
  std::size_t covered = 0;

  [[nodiscard]] bool empty() const { return anchor == head; }
  [[nodiscard]] std::size_t first_row() const { return std::min(anchor.row, head.row); }
  [[nodiscard]] std::size_t last_row() const { return std::max(anchor.row, head.row); }
  // The byte range [from, to) of `row` the selection covers, for a row
  // text of `len` bytes; none when it covers nothing there.
  [[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> columns_in_row(std::size_t row,
                                                                                  std::size_t len) const;
  // The same over the row's text itself, each end moved down to the start
  // of the character it falls in.
  [[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> columns_in_row(std::size_t row,
                                                                                  std::string_view text) const;
  bool operator==(const Selection&) const = default;
};

// The selectable text of row `row` of the open conversation's rows; none
// for rows without one.
std::optional<std::string_view> row_text(const chat::Chat& chat, const std::vector<TimelineRow>& rows,
                                         std::size_t row);

// The covered parts of the rows with selectable text, joined by "\n".
std::string selected_text(const Selection& selection, const chat::Chat& chat, const std::vector<TimelineRow>& rows);

// The message the row shows, for Chat, Action and Post rows of the open
// conversation.
std::optional<RowMark> row_mark(const chat::Chat& chat, const std::vector<TimelineRow>& rows, std::size_t row);

// `offset` clamped to the text and moved down to the start of the
// character it falls in.
std::size_t floor_to_boundary(std::string_view text, std::size_t offset);

// A point in a row layout's own coordinates.
struct LayoutPoint {
  float x = 0;
  float y = 0;
  bool operator==(const LayoutPoint&) const = default;
};

// One row's laid-out text, as the text element that drew it answers.
class RowLayout {
 public:
  virtual ~RowLayout() = default;
  // The byte offset of the character under the point (the text's size past
  // its end).
  [[nodiscard]] virtual std::size_t byte_at(LayoutPoint point) const = 0;
  // Where the caret before the byte sits (its top); none when the layout
  // has no place for it.
  [[nodiscard]] virtual std::optional<LayoutPoint> point_of(std::size_t byte) const = 0;
};

// The point of row `row` under `point`, over the row's layout (none: the
// row was never laid out) and its selectable text: a point over the right
// half of a character selects up to after it.
TextPoint text_position(std::size_t row, LayoutPoint point, const RowLayout* layout,
                        std::optional<std::string_view> text);

}  // namespace velk::desktop
