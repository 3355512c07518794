#pragma once

// What the timeline list draws over its rows: the day pill over the top
// row, the new-message pill, and the window state every row reads.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velk/desktop/timeline/rows.hpp"
#include "velk/desktop/view/message_row.hpp"

namespace velk::desktop::view {

// The header of the nearest day row above `top`, walking back from `top`
// (from the last row when `top` is past the end); none when that day row is
// `top` itself or there is none. `top` is the row count while the list
// follows its end.
std::optional<std::string> day_pill(std::span<const TimelineRow> rows, std::size_t top,
                                    std::chrono::year_month_day today);

// The same, finding the day row among `days`, the ascending indices of the
// day rows of `rows` (day_rows), rather than walking.
std::optional<std::string> day_pill(std::span<const TimelineRow> rows, std::span<const std::size_t> days,
                                    std::size_t top, std::chrono::year_month_day today);

// The indices of the day rows, ascending.
std::vector<std::size_t> day_rows(std::span<const TimelineRow> rows);

// "↓ {} new" while the list is away from its end with new rows below.
std::optional<std::string> new_pill(bool at_end, std::uint64_t count);

// The state the rows of the open conversation read, without the selection
// (drawn by the text items themselves); none without an open conversation.
std::optional<RowContext> row_context(const AppView& view);

}  // namespace velk::desktop::view
