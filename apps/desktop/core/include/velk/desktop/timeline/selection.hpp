#pragma once

// Message text selected across timeline rows: two points, each a row and a
// byte offset into that row's selectable text, and the text they cover.

#include <cstddef>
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

struct Selection {
  TextPoint anchor;  // where the drag started
  TextPoint head;    // where the pointer is now

  [[nodiscard]] bool empty() const { return anchor == head; }
  // The byte range [from, to) of `row` the selection covers, for a row
  // text of `len` bytes; none when it covers nothing there.
  [[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> columns_in_row(std::size_t row,
                                                                                  std::size_t len) const;
  bool operator==(const Selection&) const = default;
};

// The selectable text of row `row` of the open conversation's rows; none
// for rows without one.
std::optional<std::string_view> row_text(const chat::Chat& chat, const std::vector<TimelineRow>& rows,
                                         std::size_t row);

// The covered parts of the rows with selectable text, joined by "\n".
std::string selected_text(const Selection& selection, const chat::Chat& chat, const std::vector<TimelineRow>& rows);

}  // namespace velk::desktop
