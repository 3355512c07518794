/*
 * Checks which list updates a timeline refresh reports after the chat, the run state or the unread
 * anchor changes. A Window holds the state that lasts between refreshes, and an opened one has
 * already been refreshed once, so a later refresh reports just what a test changed since. Updates
 * come as a reset, a splice or a remeasure, and the table also replays them on the old rows to
 * show that they lead to the new ones. The last test checks the composer's placeholder text.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "session_fixture.hpp"
#include "velk/desktop/timeline/refresh.hpp"

namespace velk::desktop {
namespace {

using testing::feed;
using testing::fixture_chat;
using testing::make_current;

// 2026-03-01 09:00 UTC plus some seconds, as a time tag.
std::string time_tag(int seconds) { return fmt::format("2026-03-01T09:{:02}:{:02}.000Z", seconds / 60, seconds % 60); }

// The time tag, not the order of the calls, places a message: "h1" at 5 seconds, fed last, lands
// between "m1" at 0 and "m2" at 10 and forces a reset.
void say(chat::Chat& chat, std::string_view who, std::string_view id, int seconds, std::string_view text,
         std::string_view where = "#dev") {
  feed(chat, fmt::format("@msgid={};time={} :{}!u@h PRIVMSG {} :{}", id, time_tag(seconds), who, where, text));
}

// Records an agent intent directly instead of feeding a raw line. The chat must already hold #dev,
// because the index is dereferenced without a check.
void record_agent(chat::Chat& chat, std::string sender, std::string id, int seconds) {
  proto::Message body;
  body.session = "s1";
  body.event = proto::Event{proto::Event::Intent{"fix " + id, {"src/a.cpp"}, {}, {}}};
  chat::ChatMessage m;
  m.sender = std::move(sender);
  m.msgid = std::move(id);
  m.kind = chat::MessageKind::Agent{std::move(body)};
  m.time = *proto::parse_rfc3339(time_tag(seconds));
  chat.record_message(*chat.conversation_index("#dev"), std::move(m));
}

// The window's side of a refresh: the state it keeps and what it hands over.
struct Window {
  chat::Chat chat = fixture_chat();
  // Holds the rows of the last refresh, which the next one is compared with; a new TimelineState
  // would lose that baseline.
  TimelineState timeline;
  RunKeys runs;
  std::optional<UnreadAnchor> anchor;

  TimelineRefresh refresh(bool at_end = true) {
    // The changed messages are collected before the refresh and passed in, so a reaction that
    // alters no row's position can still be reported as a remeasure.
    const std::vector<std::size_t> changed = session::drain_changed_messages(chat);
    return refresh_timeline(timeline, {chat, runs, anchor, changed, at_end, chat::utc_day});
  }
};

// #dev open with bob's two messages and a join, refreshed once.
Window opened() {
  Window w;
  make_current(w.chat, "#dev");
  say(w.chat, "bob", "m1", 0, "one");
  say(w.chat, "bob", "m2", 10, "two");
  feed(w.chat, "@time=" + time_tag(20) + " :cy!u@h JOIN #dev");
  // Sets the baseline of four rows: the day, "one", "two" and the join note. Without it the first
  // refresh in a test would also report these.
  w.refresh();
  return w;
}

using U = ListUpdate;

// A list model that follows the updates as the drawn list does.
std::vector<TimelineRow> applied(std::vector<TimelineRow> list, const std::vector<ListUpdate>& updates,
                                 const std::vector<TimelineRow>& rows) {
  // Inserted rows are copied from the final list at the same index, so the splices must be in
  // order and their positions must fit the final rows. Splice{3, 1, 1} erases old row 3 and copies
  // new row 3 in. A remeasure changes no content and leaves the list as it is.
  for (const ListUpdate& u : updates) {
    if (std::holds_alternative<U::Reset>(u.value)) {
      list = rows;
    } else if (const auto* s = std::get_if<U::Splice>(&u.value)) {
      const auto at = static_cast<std::ptrdiff_t>(s->at);
      EXPECT_LE(s->at + s->removed, list.size());
      list.erase(list.begin() + at, list.begin() + at + static_cast<std::ptrdiff_t>(s->removed));
      list.insert(list.begin() + at, rows.begin() + at, rows.begin() + at + static_cast<std::ptrdiff_t>(s->inserted));
    }
  }
  return list;
}

TEST(TimelineRefresh, DecisionTable) {
  const struct {
    const char* what;
    std::function<void(Window&)> change;
    bool at_end;
    std::vector<ListUpdate> updates;
    // Counts messages that arrive at the end while the view is scrolled up. A join that only
    // rewrites the last note adds nothing.
    std::uint64_t new_below;
    // Also true when the timeline's source was reset, even though #dev is still the open
    // conversation.
    bool conversation_changed;
  } cases[] = {
      {"nothing changed", [](Window&) {}, true, {}, 0, false},
      // Rows: day, one, two, "cy joined".
      {"a message appended", [](Window& w) { say(w.chat, "ana", "m3", 30, "three"); }, true,
       {U::Splice{4, 0, 1}}, 0, false},
      {"a message appended while scrolled up", [](Window& w) { say(w.chat, "ana", "m3", 30, "three"); }, false,
       {U::Splice{4, 0, 1}}, 1, false},
      {"a join added to the last note", [](Window& w) { feed(w.chat, "@time=" + time_tag(30) + " :dee!u@h JOIN #dev"); },
       false, {U::Splice{3, 1, 1}}, 0, false},
      {"history before the end", [](Window& w) { say(w.chat, "ana", "h1", 5, "older"); }, true, {U::Reset{5}}, 0,
       false},
      {"messages trimmed from the front",
       [](Window& w) {
         // The join counts towards the limit too. With "m3" there are four entries, so "m1" goes,
         // and the day, "two", the note and "three" make the four rows of the reset.
         w.chat.options.max_messages = 3;
         say(w.chat, "ana", "m3", 30, "three");
       },
       true, {U::Reset{4}}, 0, false},
      {"a reaction", [](Window& w) { feed(w.chat, "@+draft/react=+1;+draft/reply=m2 :ana!u@h TAGMSG #dev"); },
       true, {U::Remeasure{2}}, 0, false},
      {"another conversation", [](Window& w) { make_current(w.chat, "bob"); }, true, {U::Reset{2}}, 0, true},
      {"the server pane", [](Window& w) { w.chat.current = 0; }, true, {U::Reset{0}}, 0, true},
      {"the rows forgotten", [](Window& w) { w.timeline.source.reset(); }, true, {U::Reset{4}}, 0, true},
      {"the divider placed", [](Window& w) { w.anchor = UnreadAnchor{"#dev", "m2"}; }, true,
       {U::Splice{2, 2, 3}}, 0, false},
  };
  for (const auto& t : cases) {
    Window w = opened();
    ASSERT_EQ(w.timeline.rows.size(), 4u);
    // Must be copied before the refresh, which replaces the rows that the updates are replayed on.
    const std::vector<TimelineRow> before = w.timeline.rows;
    t.change(w);
    const TimelineRefresh r = w.refresh(t.at_end);
    EXPECT_EQ(r.updates, t.updates) << t.what;
    EXPECT_EQ(r.new_below, t.new_below) << t.what;
    EXPECT_EQ(r.conversation_changed, t.conversation_changed) << t.what;
    // The updates carry the old list to the new rows.
    EXPECT_EQ(applied(before, r.updates, w.timeline.rows), w.timeline.rows) << t.what;
  }
}

TEST(TimelineRefresh, ExpandedRunSurvivesRefreshes) {
  Window w = opened();
  record_agent(w.chat, "alice-a", "i1", 30);
  record_agent(w.chat, "alice-b", "i2", 40);
  // Two neighbouring intents from alice's agents fold into one Events row, so one row is inserted,
  // not two.
  EXPECT_EQ(w.refresh().updates, (std::vector<ListUpdate>{U::Splice{4, 0, 1}}));
  ASSERT_NE(w.timeline.rows.back().get<TimelineRow::Events>(), nullptr);

  // Expanding changes no counter of the model, yet the list must follow.
  toggle_run(w.runs, w.timeline.rows.back().get<TimelineRow::Events>()->key);
  // The closed heading at row 4 is replaced by an open heading and its two activities, which takes
  // the list from five rows to seven.
  EXPECT_EQ(w.refresh().updates, (std::vector<ListUpdate>{U::Splice{4, 1, 3}}));
  say(w.chat, "bob", "m3", 50, "after");
  EXPECT_EQ(w.refresh(false).updates, (std::vector<ListUpdate>{U::Splice{7, 0, 1}}));
  ASSERT_EQ(w.timeline.rows.size(), 8u);
  EXPECT_TRUE(w.timeline.rows[4].get<TimelineRow::Events>()->expanded);
  EXPECT_NE(w.timeline.rows[5].get<TimelineRow::Activity>(), nullptr);
}

TEST(TimelineRefresh, RemeasuresOnlyRowsNotSplicedIn) {
  Window w = opened();
  // A reaction on an old message and one on the message just arrived.
  say(w.chat, "ana", "m3", 30, "three");
  feed(w.chat, "@+draft/react=+1;+draft/reply=m1 :ana!u@h TAGMSG #dev");
  feed(w.chat, "@+draft/react=+1;+draft/reply=m3 :bob!u@h TAGMSG #dev");
  feed(w.chat, "@+draft/react=+2;+draft/reply=m1 :bob!u@h TAGMSG #dev");
  // Both reactions to "m1" collapse into one remeasure of row 1. "m3" needs none, since its row
  // arrives with the splice and is new to the list anyway.
  EXPECT_EQ(w.refresh().updates, (std::vector<ListUpdate>{U::Splice{4, 0, 1}, U::Remeasure{1}}));
}

TEST(TimelineRefresh, DividerGoesWithItsMessage) {
  Window w = opened();
  w.anchor = UnreadAnchor{"#dev", "m1"};
  w.refresh();
  EXPECT_NE(w.timeline.rows[1].get<TimelineRow::NewLine>(), nullptr);
  // The new message makes four entries, so "m1" and "m2" are dropped. The day, the join note and
  // "three" remain, and the anchor now names a message that is gone.
  w.chat.options.max_messages = 2;
  say(w.chat, "ana", "m3", 30, "three");
  EXPECT_EQ(w.refresh().updates, (std::vector<ListUpdate>{U::Reset{3}}));
  for (const TimelineRow& row : w.timeline.rows) EXPECT_EQ(row.get<TimelineRow::NewLine>(), nullptr);
}

TEST(TimelineRefresh, Placeholder) {
  chat::Chat offline = fixture_chat(false);
  chat::Chat online = fixture_chat();
  // A missing status wins over an open conversation, as the first case shows. A null current keeps
  // the conversation the fixture starts with.
  const struct {
    const chat::Chat* chat;
    const char* current;
    std::optional<std::string_view> status;
    std::string placeholder;
  } cases[] = {
      {&online, "#dev", std::nullopt, "Choose a server in Settings to start"},
      {&offline, nullptr, "offline, retrying now", "offline, retrying now"},
      {&online, nullptr, "connected", "Pick a channel"},
      {&online, "#dev", "connected", "Message #dev"},
      {&online, "bob-laptop/claude", "connected", "Message bob-laptop / claude"},
  };
  for (const auto& t : cases) {
    // Works on a copy, because several cases share one fixture and make_current would carry over
    // into the next case.
    chat::Chat chat = *t.chat;
    if (t.current) make_current(chat, t.current);
    EXPECT_EQ(composer_placeholder(chat, t.status), t.placeholder) << (t.current ? t.current : "server");
  }
}

}  // namespace
}  // namespace velk::desktop
