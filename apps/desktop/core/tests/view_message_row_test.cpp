/*
 * Checks message_row, which turns one entry of the timeline's row list into the view of that row.
 * The first group builds a chat in #dev, derives the rows from it and passes both with a hand-made
 * RowContext, so compact mode, reply target, recent emoji and today's date are set per call. The
 * second group goes through a running AppView, where the same values come from the window's own
 * state. Rows refer to messages by index, so a row list has to match the conversation it was made
 * from.
 */
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/time/labels.hpp"
#include "velk/desktop/timeline/refresh.hpp"
#include "velk/desktop/view/message_row.hpp"
#include "velk/theme/colors.hpp"
#include "view_fixture.hpp"

namespace velk::desktop::view {
namespace {

using testing::feed;
using testing::fixture_chat;
using testing::report_in_dev;
using testing::say_in_dev;
using E = proto::Event;

// Held as a std::string so the tag strings below can be joined with +.
const std::string CLIENT_TAG(chat::vendor::CLIENT_TAG);

// Numbered from 1, so of paths(14) the last one shown is f12 and two are left over.
std::vector<std::string> paths(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(fmt::format("f{}", i));
  return out;
}

// #dev with a message of every layout, a run, an activity and a note.
chat::Chat dev_fixture() {
  chat::Chat chat = fixture_chat();
  // These two lines name different clients, which gives both a sent-from mark. The second follows
  // a minute later from the same sender and so becomes a continuation without a header.
  say_in_dev(chat, "bob", "first", "msgid=b1;" + CLIENT_TAG + "=weechat", 0);
  say_in_dev(chat, "bob", "second", "msgid=b2;" + CLIENT_TAG + "=irssi", 1);
  say_in_dev(chat, "bob", "\x01" "ACTION waves\x01", "msgid=b3", 2);
  // Starts with the name ada, which makes this line the mention that the highlight test uses.
  say_in_dev(chat, "cat", "ada, look", "msgid=c1", 10);
  say_in_dev(chat, "cat", "no id", "", 20);
  // Opens a chathistory batch named h. The next line belongs to it through its batch tag, not
  // through its position, and is later drawn fainter as history.
  feed(chat, ":irc BATCH +h chathistory #dev");
  say_in_dev(chat, "dan", "from before", "batch=h;msgid=d1", 30);
  feed(chat, ":irc BATCH -h");
  // Two reports in a row from the same nick and session fold into one run, from minute 40 to 47.
  // The chat line after them ends the run, so the later report r3 stands alone as an activity.
  report_in_dev(chat, "bob-laptop", "claude", E::Commit{"main", "abc1", "one", {"a.cpp"}}, "msgid=r1", 40);
  report_in_dev(chat, "bob-laptop", "claude", E::Commit{"main", "abc2", "two", {"b.cpp"}}, "msgid=r2", 47);
  say_in_dev(chat, "cat", "between", "msgid=c2", 48);
  report_in_dev(chat, "eve-box", "codex", E::Intent{"many", paths(14), {}, {}}, "msgid=r3", 50);
  feed(chat, "@time=2026-03-01T09:55:00.000Z :fay!u@h JOIN #dev");
  say_in_dev(chat, "cat", "after", "msgid=c3", 56);
  return chat;
}

// The member order matters: dev refers into chat, and rows is computed from both. A copy of this
// struct would still refer to the first one's chat, so each test builds its own in place.
struct Fixture {
  chat::Chat chat = dev_fixture();
  const chat::Conversation& dev = *chat.conversation("#dev");
  std::vector<TimelineRow> rows = conversation_rows(chat, dev, {}, std::nullopt);
  std::vector<std::string> recent;
  RowContext context(bool compact = false, std::optional<std::string_view> target = std::nullopt) const {
    // Today is set to 2 March, the day after the messages, which is why the day separator reads
    // "Yesterday" whatever the real date is.
    return {.chat = chat,
            .conversation = dev,
            .compact = compact,
            .reply_target = target,
            .recent_emoji = recent,
            .today = std::chrono::year_month_day(std::chrono::sys_days(std::chrono::March / 2 / 2026)),
            .selected = std::nullopt};
  }
  // The row of the message with this text or id.
  std::size_t row_of(std::string_view msgid) const {
    // Rows without a message, such as separators, are passed over. An unknown id throws, which
    // fails the test at its cause and not later at a wrong index.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (auto m = rows[i].message(); m && dev.messages[*m].msgid == msgid) return i;
    }
    throw std::runtime_error("no row for " + std::string(msgid));
  }
  // Finds the first row holding the given alternative and throws if there is none, so callers can
  // read the row without checking again.
  template <class T>
  std::size_t first_of() const {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].get<T>()) return i;
    }
    throw std::runtime_error("no such row");
  }
  // Fits chat lines only: for a row that shows as an activity or a note, std::get throws.
  MessageRowView::Message message(std::string_view msgid, const RowContext& c) const {
    return std::get<MessageRowView::Message>(message_row(c, rows, row_of(msgid)).value);
  }
};

// Matches the minute argument of say_in_dev, whose lines are stamped from 09:00 UTC on 1 March. It
// uses the view's own label function, so clock_at(40) is right in any time zone.
std::string clock_at(int minute) {
  return clock_label(Instant(std::chrono::sys_days(std::chrono::March / 1 / 2026) + std::chrono::hours(9) +
                             std::chrono::minutes(minute)));
}

TEST(MessageRow, LayoutsAndWhatEachPlaces) {
  const Fixture f;
  struct Case {
    std::string msgid;
    MessageLayout layout;
    float top;
    bool sender;
    std::optional<bool> sent_from_in_header;
  };
  // The last column has three states: true for a sent-from mark in the header, false for a mark
  // placed elsewhere, and empty for no mark at all, as with b3 and c1, which carry no client tag.
  const std::vector<Case> cases = {
      {"b1", MessageLayout::First, 0.5f, true, true},
      {"b2", MessageLayout::Continuation, 0.0625f, false, false},
      {"b3", MessageLayout::Action, 0.1875f, false, std::nullopt},
      {"c1", MessageLayout::First, 0.5f, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msgid);
    const std::size_t row = f.row_of(c.msgid);
    const MessageRowView::Message m = f.message(c.msgid, f.context());
    EXPECT_EQ(m.layout, c.layout);
    // Ids use the row's index in the list, not the message's index in the conversation. The two
    // differ because separators and run headers take up rows as well.
    EXPECT_EQ(m.container.id, fmt::format("message:{}", row));
    EXPECT_EQ(m.container.role, theme::Role::ListItem);
    EXPECT_EQ(m.container.accessible_label, m.label.title);
    EXPECT_EQ(m.container.padding_rem.top, c.top);
    EXPECT_EQ(m.container.padding_rem.bottom, 0.0625f);
    EXPECT_EQ(m.container.hover, theme::hover_bg_panel({}).hover);
    EXPECT_EQ(m.sender.has_value(), c.sender);
    EXPECT_EQ(m.sent_from ? std::optional(m.sent_from_in_header) : std::nullopt, c.sent_from_in_header);
    if (m.sent_from) {
      EXPECT_EQ(m.sent_from->box.id, fmt::format("sent-from:{}", row));
    }
  }
  const MessageRowView::Message action = f.message("b3", f.context());
  ASSERT_TRUE(action.action_name);
  EXPECT_EQ(action.action_name->name.caption, "bob");
  // The event body sits inside the message body, so two variants have to be opened. The reference
  // stays valid because action is a named local.
  const auto& body = std::get<EventBody::Plain>(std::get<MessageBody::Event>(action.body.value).body.value);
  EXPECT_EQ(body.text.text, "waves");
}

TEST(MessageRow, CompactPutsEveryMessageOnOneLineAndMovesActivityTimesLeft) {
  const Fixture f;
  // b2 is the telling case: a continuation has no sender in the wide layout but gets one here,
  // since each compact line has to stand alone.
  for (std::string_view id : {"b1", "b2", "c1"}) {
    const MessageRowView::Message m = f.message(id, f.context(true));
    EXPECT_EQ(m.layout, MessageLayout::Compact) << id;
    EXPECT_TRUE(m.sender) << id;
    EXPECT_FALSE(m.sent_from) << id;
  }
  EXPECT_EQ(f.message("b3", f.context(true)).layout, MessageLayout::Action);

  // The time has one place at a time: on the left in compact mode with the header's empty, and in
  // the header behind a dot otherwise.
  const auto activity = std::get<MessageRowView::Activity>(message_row(f.context(true), f.rows, f.row_of("r3")).value);
  EXPECT_EQ(activity.left_time, clock_at(50));
  EXPECT_FALSE(activity.header.time);
  const auto wide = std::get<MessageRowView::Activity>(message_row(f.context(), f.rows, f.row_of("r3")).value);
  EXPECT_FALSE(wide.left_time);
  EXPECT_EQ(wide.header.time, "· " + clock_at(50));
}

TEST(MessageRow, MentionThenReplyTargetThenHistory) {
  const Fixture f;
  const MessageRowView::Message mention = f.message("c1", f.context());
  EXPECT_EQ(mention.container.background, theme::with_opacity(theme::warning(), 0.08f));
  EXPECT_EQ(mention.container.border_px, 2);
  EXPECT_EQ(mention.container.border_color, theme::warning());

  // The same message is now both mention and reply target. The target's background replaces the
  // mention's tint, while the border stays, so the mention can still be seen.
  const MessageRowView::Message target = f.message("c1", f.context(false, "c1"));
  EXPECT_EQ(target.container.background, theme::selected()) << "the tint goes on after the mention's";
  EXPECT_EQ(target.container.border_color, theme::warning());
  EXPECT_EQ(target.opacity, 1.0f);

  EXPECT_EQ(f.message("d1", f.context()).opacity, 0.8f);
  EXPECT_FALSE(f.message("b1", f.context()).container.background);
}

TEST(MessageRow, ToolsOnlyWithAnIdAndQuickReactionsFromTheRecentList) {
  Fixture f;
  const std::size_t row = f.row_of("b1");
  const MessageRowView::Message m = f.message("b1", f.context());
  ASSERT_TRUE(m.tools);
  // With no recent emoji, all three slots come from the defaults.
  EXPECT_EQ(m.tools->quick_emoji, (std::vector<std::string>{"👍", "❤️", "😂"}));
  EXPECT_EQ(m.tools->react.id, fmt::format("react:{}", row));
  EXPECT_EQ(m.tools->react.accessible_label, "Add a reaction");
  EXPECT_EQ(m.tools->reply.accessible_label, "Reply");
  EXPECT_EQ(m.tools->more.id, fmt::format("more:{}", row));
  EXPECT_EQ(m.tools->more.role, theme::Role::Button);
  EXPECT_EQ(m.tools->quick[0].id, fmt::format("quick:{}:0", row));

  // Recent ones come first and defaults fill up to three. ❤️ is already there and is not repeated,
  // so the one free slot goes to 👍, the first default.
  f.recent = {"❤️", "🎉"};
  EXPECT_EQ(f.message("b1", f.context()).tools->quick_emoji, (std::vector<std::string>{"❤️", "🎉", "👍"}));

  // The id-less message: no tools, no reactions; still a list item.
  std::optional<std::size_t> idless;
  // Looks for the row by its missing id, since row_of needs one. The loop keeps the last match,
  // and the std::get below would throw if that were not a chat line.
  for (std::size_t i = 0; i < f.rows.size(); ++i) {
    if (auto mi = f.rows[i].message(); mi && !f.dev.messages[*mi].msgid) idless = i;
  }
  ASSERT_TRUE(idless);
  const auto none = std::get<MessageRowView::Message>(message_row(f.context(), f.rows, *idless).value);
  EXPECT_FALSE(none.tools);
  EXPECT_TRUE(none.reactions.empty());
}

TEST(MessageRow, RunHeaderActivityNoteDayAndDivider) {
  const Fixture f;
  const std::size_t events_row = f.first_of<TimelineRow::Events>();
  const auto run = std::get<MessageRowView::Events>(message_row(f.context(), f.rows, events_row).value);
  EXPECT_EQ(run.container.id, fmt::format("events:{}", events_row));
  EXPECT_EQ(run.container.cursor, theme::Cursor::PointingHand);
  EXPECT_EQ(run.glyph.caption, "▸");
  // A run shows its first and last minute joined by an en dash, here the times of r1 and r2.
  EXPECT_EQ(run.time, clock_at(40) + "–" + clock_at(47));
  EXPECT_EQ(run.key, f.rows[events_row].get<TimelineRow::Events>()->key);
  ASSERT_TRUE(run.header.actor);
  EXPECT_EQ(run.header.label, "· 2 updates");

  // One minute for both ends: one time.
  TimelineRow::Events same = *f.rows[events_row].get<TimelineRow::Events>();
  // Twenty seconds, given in nanoseconds, after a start at 09:40:00. Both ends fall within the
  // same minute, so one label is shown instead of a range with equal ends.
  same.summary.end = same.summary.start.plus_nanos(20'000'000'000);
  same.expanded = true;
  // The altered header is placed in a list of its own, so message_row reads the expanded flag and
  // the times from the row it is given.
  const std::vector<TimelineRow> one = {same};
  const auto single = std::get<MessageRowView::Events>(message_row(f.context(), one, 0).value);
  EXPECT_EQ(single.time, clock_at(40));
  EXPECT_EQ(single.glyph.caption, "▾");

  const std::size_t activity_row = f.row_of("r3");
  const auto activity = std::get<MessageRowView::Activity>(message_row(f.context(), f.rows, activity_row).value);
  EXPECT_EQ(activity.container.id, fmt::format("message:{}", activity_row));
  EXPECT_EQ(activity.glyph.caption, "✎");
  EXPECT_EQ(activity.glyph.text_color, theme::muted());
  EXPECT_FALSE(activity.highlight);
  ASSERT_TRUE(activity.paths);
  // The intent names fourteen paths, so the line stops after the twelfth and counts the other two.
  EXPECT_TRUE(activity.paths->caption.ends_with("f12  +2")) << activity.paths->caption;
  ASSERT_TRUE(activity.header.actor);
  EXPECT_EQ(activity.header.actor->id, "actor:" + activity.header.actor->caption);

  const std::size_t note_row = f.first_of<TimelineRow::Note>();
  const auto note = std::get<MessageRowView::Note>(message_row(f.context(), f.rows, note_row).value);
  EXPECT_EQ(note.note.id, fmt::format("note:{}", note_row));
  EXPECT_EQ(note.note.caption, f.rows[note_row].get<TimelineRow::Note>()->text);

  // Row 0 is the separator in front of the first message. The id keeps the label as written, and
  // just the caption is in capitals.
  const auto day = std::get<MessageRowView::Day>(message_row(f.context(), f.rows, 0).value);
  EXPECT_EQ(day.separator.id, "day:Yesterday");
  EXPECT_EQ(day.separator.caption, "YESTERDAY");

  const std::vector<TimelineRow> divider = {TimelineRow::NewLine{}};
  const auto line = std::get<MessageRowView::NewLine>(message_row(f.context(), divider, 0).value);
  EXPECT_EQ(line.divider.id, "new-line");
  EXPECT_EQ(line.divider.caption, "New");
  EXPECT_EQ(line.divider.text_color, theme::color(theme::current().error));
}

TEST(MessageRow, OverlapActivityIsHighlightedAndWarns) {
  chat::Chat chat = fixture_chat();
  chat::Conversation& dev = *chat.conversation("#dev");
  chat::ChatMessage m;
  m.sender = "velk";
  m.kind = chat::MessageKind::Overlap{{"ana", "bob"}, std::vector<std::string>{"a.cpp"}};
  // Added directly to the conversation, so no rows are derived from it. The activity row below has
  // to be written by hand and points at this message as the last index.
  dev.messages.push_back(m);
  chat::EventItem record;
  record.who = "ana, bob";
  record.kind = chat::EntryKind::Overlap;
  const std::vector<TimelineRow> rows = {TimelineRow::Activity{record, "", dev.messages.size() - 1, false}};
  const std::vector<std::string> recent;
  const RowContext c{.chat = chat, .conversation = dev, .compact = false, .reply_target = std::nullopt,
                     .recent_emoji = recent, .today = {}, .selected = std::nullopt};
  const auto a = std::get<MessageRowView::Activity>(message_row(c, rows, 0).value);
  EXPECT_EQ(a.glyph.caption, "!");
  EXPECT_EQ(a.glyph.text_color, theme::warning());
  ASSERT_TRUE(a.highlight);
  // The same tint as a mention in a chat line, here in the optional highlight that an ordinary
  // activity leaves empty.
  EXPECT_EQ(a.highlight->background, theme::with_opacity(theme::warning(), 0.08f));
  EXPECT_EQ(a.header.label, "· overlap");
}

TEST(MessageRow, PastTheEndIsEmpty) {
  const Fixture f;
  EXPECT_TRUE(std::holds_alternative<MessageRowView::Empty>(message_row(f.context(), f.rows, f.rows.size()).value));
  // The row's message index equals the number of messages, one past the last. A row list that has
  // outrun its conversation must give an empty view, not a read beyond the end.
  const std::vector<TimelineRow> stale = {TimelineRow::Chat{std::nullopt, std::nullopt, f.dev.messages.size(), false}};
  EXPECT_TRUE(std::holds_alternative<MessageRowView::Empty>(message_row(f.context(), stale, 0).value));
}

}  // namespace
}  // namespace velk::desktop::view

namespace velk::desktop::view {
namespace {

// The window's own state: compact from the identity, the reply target only
// in its conversation, the selection's bytes of the row.
TEST(MessageRowOfTheWindow, ReadsCompactReplyTargetAndSelection) {
  testing::AppFixture f;
  DesktopSettings s = f.server_settings();
  // Compact is part of the settings handed to start, so it has to be set before the window exists.
  s.identity.compact = true;
  AppView& view = f.start(s);
  f.register_in_dev();
  view.open("#dev");
  // The line names #Dev while the open conversation is #dev. It must land in the same place, as
  // channel names do not depend on letter case.
  f.feed(0, testing::line_event("@msgid=b1 :bob!u@h PRIVMSG #Dev :hello there"));
  const std::vector<TimelineRow>& rows = view.rows();
  std::optional<std::size_t> row;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].get<TimelineRow::Chat>()) row = i;
  }
  ASSERT_TRUE(row);

  // Builds the row again on each call, so every check sees the reply target or selection set just
  // before it.
  auto message = [&] { return std::get<MessageRowView::Message>(message_row(view, *row).value); };
  EXPECT_EQ(message().layout, MessageLayout::Compact);

  // The message id fits but the conversation does not, so nothing is tinted. Both have to match.
  view.reply_target = ReplyTarget{"#ops", "b1"};
  EXPECT_FALSE(message().container.background);
  view.reply_target = ReplyTarget{"#dev", "b1"};
  EXPECT_EQ(message().container.background, theme::selected());

  // Runs from byte 6 of this row to the start of the next, which takes in the rest of the line.
  // "hello there" has 11 bytes, so the text splits into "hello " and the 5 selected bytes of
  // "there".
  view.selection = Selection{{*row, 6}, {*row + 1, 0}};
  const MessageRowView::Message selected = message();
  const auto& text = std::get<MessageBody::Selectable>(selected.body.value).text;
  ASSERT_EQ(text.runs.size(), 2u);
  EXPECT_EQ(text.runs[1].length, 5u);
  EXPECT_EQ(text.runs[1].background, theme::text_selection());
}

}  // namespace
}  // namespace velk::desktop::view

namespace velk::desktop::view {
namespace {

TEST(MessageRowOfTheWindow, PressingARunHeaderExpandsAndCollapsesIt) {
  testing::AppFixture f;
  AppView& view = f.start(f.server_settings());
  f.register_in_dev();
  view.open("#dev");
  // Two reports from one nick and session are enough for a run. Their ids differ, r0 and r1, so
  // they count as separate messages.
  for (int i = 0; i < 2; ++i) {
    proto::Message report;
    report.session = "claude";
    report.event = E::Intent{fmt::format("step {}", i), {"a.cpp"}, {}, {}};
    f.feed(0, testing::line_event(fmt::format("@msgid=r{};{}=claude :bob-laptop!u@h PRIVMSG #dev :{}", i,
                                              chat::vendor::SESSION_TAG, report.to_action().value())));
  }
  // Searches the present rows on every call, because expanding and collapsing changes the list and
  // an index kept from before could point elsewhere.
  auto header = [&]() -> std::optional<MessageRowView::Events> {
    for (std::size_t i = 0; i < view.rows().size(); ++i) {
      if (view.rows()[i].get<TimelineRow::Events>()) {
        return std::get<MessageRowView::Events>(message_row(view, i).value);
      }
    }
    return std::nullopt;
  };
  auto activities = [&] {
    return std::ranges::count_if(view.rows(), [](const TimelineRow& r) { return r.get<TimelineRow::Activity>(); });
  };
  // The lines below read the optional header without a check, so the test has to stop here if no
  // run was formed.
  ASSERT_TRUE(header());
  EXPECT_FALSE(header()->expanded);
  EXPECT_EQ(activities(), 0);

  // The press names the run by its key, not by its row. Expanding adds the two activity rows, and
  // a second press with the same key takes them out again.
  view.press_run_header(header()->key);
  EXPECT_TRUE(header()->expanded);
  EXPECT_EQ(header()->glyph.caption, "▾");
  EXPECT_EQ(activities(), 2);

  view.press_run_header(header()->key);
  EXPECT_FALSE(header()->expanded);
  EXPECT_EQ(activities(), 0);
}

}  // namespace
}  // namespace velk::desktop::view
