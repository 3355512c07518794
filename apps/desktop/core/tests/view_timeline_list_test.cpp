/*
 * Checks the two pills that float over the timeline: the day that the top visible row belongs to,
 * and the count of new rows below. The rows are a flat list in which a day row comes before its
 * messages, and day_pill searches that list upwards from the top row. The dates are fixed, so the
 * header texts do not depend on the clock.
 */
#include <gtest/gtest.h>

#include "velk/chat/line_text.hpp"
#include "velk/desktop/view/timeline_list.hpp"

namespace velk::desktop::view {
namespace {

using namespace std::chrono;

constexpr year_month_day TODAY{year(2026), month(3), day(2)};
constexpr year_month_day YESTERDAY{year(2026), month(3), day(1)};
constexpr year_month_day EARLIER{year(2026), month(2), day(20)};

TimelineRow chat_row(std::size_t message) {
  TimelineRow::Chat row;
  row.message = message;
  return row;
}

// 0 day, 1–2 messages, 3 day, 4–5 messages.
std::vector<TimelineRow> two_days() {
  // The arguments of chat_row are message numbers, not row positions: message 2 sits in row 4
  // because two day rows come before it.
  return {TimelineRow::Day{EARLIER}, chat_row(0), chat_row(1), TimelineRow::Day{YESTERDAY}, chat_row(2), chat_row(3)};
}

TEST(DayPill, WalksBackFromTheTopRowToTheFirstDayAboveIt) {
  const std::vector<TimelineRow> rows = two_days();
  struct Case {
    std::size_t top;
    std::optional<std::string> pill;
  };
  const std::string earlier = chat::day_header(EARLIER, TODAY);
  const std::string yesterday = chat::day_header(YESTERDAY, TODAY);
  // From top 2 the search passes row 1 and stops at the day in row 0; from top 4 it stops at row
  // 3. The list has 6 rows, so 6 and 100 lie past the end and must be limited before a row is
  // read.
  for (const Case& c : {
           Case{0, std::nullopt},  // the top row is itself a day
           Case{1, earlier},
           Case{2, earlier},
           Case{3, std::nullopt},  // the second day is the top row
           Case{4, yesterday},
           Case{6, yesterday},    // following the end: the newest day
           Case{100, yesterday},  // past the end, as when following
       }) {
    EXPECT_EQ(day_pill(rows, c.top, TODAY), c.pill) << "top " << c.top;
  }
  EXPECT_EQ(day_rows(rows), (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(yesterday, "Yesterday");
}

TEST(DayPill, NoneWithoutADayRow) {
  const std::vector<TimelineRow> rows = {chat_row(0), chat_row(1)};
  EXPECT_EQ(day_pill(rows, 1, TODAY), std::nullopt);
  // Past the end, with no day to find, and in the next check with no rows at all: the search has
  // to stop at the front rather than wrap below index 0.
  EXPECT_EQ(day_pill(rows, 2, TODAY), std::nullopt);
  EXPECT_EQ(day_pill({}, 0, TODAY), std::nullopt);
}

TEST(NewPill, OnlyAwayFromTheEndWithNewRows) {
  // The first argument says whether the list is following its end. If it is, new rows are already
  // in view and no pill is needed.
  EXPECT_EQ(new_pill(false, 4), "↓ 4 new");
  EXPECT_EQ(new_pill(false, 1), "↓ 1 new");
  EXPECT_EQ(new_pill(false, 0), std::nullopt);
  EXPECT_EQ(new_pill(true, 4), std::nullopt);
}

}  // namespace
}  // namespace velk::desktop::view
