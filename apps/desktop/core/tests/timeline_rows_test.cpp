/*
 * Checks how a conversation's messages become timeline rows: day headings, chat runs, notes,
 * posts, agent activity and the unread divider. The helpers build messages at fixed offsets from
 * one base time, and describe() turns each row into a short text, so a test compares whole lists
 * of strings. Most tests use UTC days through rows_of(); the last one leaves the day function at
 * its default and switches the TZ variable to show that days follow the local zone.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "session_fixture.hpp"
#include "velk/desktop/timeline/refresh.hpp"
#include "velk/desktop/timeline/rows.hpp"

namespace velk::desktop {
namespace {

using chat::ChatMessage;
using chat::MessageKind;
using chat::UtcTime;
using E = proto::Event;

// Offset zero is 09:30 UTC on 1 March 2026, so 48'540 seconds later is 22:59.
UtcTime at(std::int64_t seconds) { return UtcTime::from_unix(1'772'357'400 + seconds); }

// A message without a msgid is a case of its own: a run that starts with one takes its key from
// the time and the sender.
ChatMessage message(std::string sender, MessageKind kind, std::int64_t t, std::optional<std::string> msgid = {},
                    std::optional<std::string> client = {}) {
  ChatMessage m;
  m.sender = std::move(sender);
  m.kind = std::move(kind);
  m.time = at(t);
  m.msgid = std::move(msgid);
  m.client = std::move(client);
  return m;
}

ChatMessage agent(std::string sender, E event, std::int64_t t, std::optional<std::string> msgid = {}) {
  proto::Message body;
  body.session = "s1";
  body.event = std::move(event);
  return message(std::move(sender), MessageKind::Agent{std::move(body)}, t, std::move(msgid));
}

E intent(std::string summary) { return E{E::Intent{std::move(summary), {"src/a.cpp"}, {}, {}}}; }

chat::Conversation conversation(std::vector<ChatMessage> messages) {
  chat::Conversation c("#dev", chat::ConversationKind::Channel);
  // Messages are appended as given, without sorting, so the number a row prints is the position in
  // the test's list.
  for (ChatMessage& m : messages) c.messages.push_back(std::move(m));
  return c;
}

// Brackets make the span borders visible: "from *the* web" gives "[from ][the][ web]". A handle
// span gets an extra @ in front, and blocks other than paragraphs add nothing.
std::string spans(const chat::RichText& text) {
  std::string out;
  for (const chat::RichBlock& b : text) {
    if (const auto* p = std::get_if<chat::RichBlock::Paragraph>(&b.value)) {
      for (const chat::RichSpan& s : p->spans) {
        out += fmt::format("[{}{}]", s.kind == chat::SpanKind::Handle ? "@" : "", s.text);
      }
    }
  }
  return out;
}

// A short text per row: its kind, the message it shows and what it shows.
std::string describe(const TimelineRow& row) {
  // The branches are chosen at compile time because the row kinds have different members. The last
  // branch takes whatever is not named above, so a new row kind would print as "new-line" until it
  // gets its own branch.
  return std::visit(
      [](const auto& r) -> std::string {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, TimelineRow::Day>) {
          return fmt::format("day {}-{:02}", static_cast<unsigned>(r.date.month()),
                             static_cast<unsigned>(r.date.day()));
        } else if constexpr (std::is_same_v<T, TimelineRow::Chat>) {
          // The plus marks a row that continues the run above it, and the client is printed only
          // where the row carries a label for it.
          return fmt::format("chat {}{}{}{}", r.message, r.continues ? " +" : "",
                             r.sent_from ? " from " + *r.sent_from : "", r.body ? " " + spans(r.body->blocks) : "");
        } else if constexpr (std::is_same_v<T, TimelineRow::Action>) {
          return fmt::format("action {}", r.message);
        } else if constexpr (std::is_same_v<T, TimelineRow::Activity>) {
          return fmt::format("activity {}{} {}", r.message, r.continues ? " +" : "", r.record.text);
        } else if constexpr (std::is_same_v<T, TimelineRow::Events>) {
          return fmt::format("events {} {} from {}{}", r.key, r.summary.verb, r.summary.who,
                             r.expanded ? " open" : "");
        } else if constexpr (std::is_same_v<T, TimelineRow::Post>) {
          return fmt::format("post {} {}{} state {}", r.message, r.actor ? *r.actor + ": " : "", r.text, r.state);
        } else if constexpr (std::is_same_v<T, TimelineRow::Note>) {
          return "note " + r.text;
        } else {
          return "new-line";
        }
      },
      row.value);
}

std::vector<std::string> describe(const std::vector<TimelineRow>& rows) {
  std::vector<std::string> out;
  for (const TimelineRow& r : rows) out.push_back(describe(r));
  return out;
}

std::vector<TimelineRow> rows_of(const chat::Conversation& c, const RunKeys& runs = {},
                                 const std::optional<UnreadAnchor>& anchor = std::nullopt) {
  // Built on the first call and const, so the calls share it without affecting each other.
  static const chat::Chat chat = testing::fixture_chat(false);
  return conversation_rows(chat, c, runs, anchor, chat::utc_day);
}

// Sets TZ for the scope.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // The old value is copied into a string at once, since the pointer from getenv may not outlive
    // the setenv below.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneScope() {
    // An unset TZ is restored by removing it, because an empty TZ does not mean the same as none.
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  // A copy would restore the zone a second time, possibly in the middle of another scope.
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST(TimelineRows, EachEntryKind) {
  // The client label shows where a run starts or the client changes, so "again" has none and
  // message 2 shows "web". Messages 5 to 7 share one note, which is why the row numbers jump from
  // 4 to 8. Message 9 comes 340 seconds after message 8 and starts a new run.
  const chat::Conversation c = conversation({
      message("bob", MessageKind::Text{"hi"}, 0, "m0", "vd"),
      message("bob", MessageKind::Text{"again"}, 10, "m1", "vd"),
      message("bob", MessageKind::Text{"from *the* web"}, 20, "m2", "web"),
      message("bob", MessageKind::Notice{"note"}, 30),
      message("bob", MessageKind::Action{"waves"}, 40),
      message("ana", MessageKind::Join{}, 50),
      message("cy", MessageKind::Join{}, 51),
      message("dee", MessageKind::Part{}, 52),
      message("bob", MessageKind::Text{"still here"}, 60, "m3", "web"),
      message("bob", MessageKind::Text{"later"}, 400, "m4", "web"),
      message("bob", MessageKind::Topic{"release"}, 410),
      agent("alice-worker", E{E::Text{"@cc-ab12cd: please look"}}, 420),
      agent("alice-worker", E{E::Text{"all *green*"}}, 430),
      agent("velk", E{E::Text{"deploy done"}}, 440),
      agent("alice-worker", E{E::Custom{"x-velk/landing", {}, "main: landed abc as 1234"}}, 450),
      agent("alice-worker", E{E::Custom{"x-velk/landing", {}, "tests failed on main"}}, 460),
      agent("alice-worker", intent("fix the build"), 470),
  });
  // The agent's leading "@cc-ab12cd:" turns into an arrow and the handle, without the colon. The
  // text from velk and the landing events become posts, whose state differs between "landed" (5)
  // and "failed" (6). A single intent stays a plain activity row, with no events heading above it.
  EXPECT_EQ(describe(rows_of(c)), (std::vector<std::string>{
                                      "day 3-01",
                                      "chat 0 from vd [hi]",
                                      "chat 1 + [again]",
                                      "chat 2 + from web [from ][the][ web]",
                                      "chat 3 +",
                                      "action 4",
                                      "note 2 joined, dee left",
                                      // A join between two messages keeps the run.
                                      "chat 8 + [still here]",
                                      // A new run shows the label again.
                                      "chat 9 from web [later]",
                                      "note bob set the topic: release",
                                      "chat 11 [\u2192 ][@cc-ab12cd][ ][please look]",
                                      "chat 12 + [all ][green]",
                                      "post 13 deploy done state 255",
                                      "post 14 main: landed abc as 1234 state 5",
                                      "post 15 tests failed on main state 6",
                                      "activity 16 fix the build",
                                  }));
}

TEST(TimelineRows, RunsAndTheirKeys) {
  chat::Conversation c = conversation({
      agent("alice-a", intent("one"), 0, "i1"),
      agent("alice-b", intent("two"), 10),
      message("bob", MessageKind::Text{"hi"}, 20),
      agent("ana-a", intent("three"), 30),
      agent("bob-b", intent("four"), 40),
  });
  RunKeys runs;
  // The first run is keyed by its first message's msgid. The second starts with a message that has
  // none, so its key is the base time plus 30 seconds, with nine decimals, and the sender. Its
  // heading says just "agents" because ana's and bob's agents share no owner.
  EXPECT_EQ(describe(rows_of(c, runs)), (std::vector<std::string>{
                                            "day 3-01",
                                            "events i1 2 updates from alice's agents",
                                            "chat 2 [hi]",
                                            "events 1772357430.000000000 ana-a 2 updates from agents",
                                        }));
  toggle_run(runs, "i1");
  toggle_run(runs, "1772357430.000000000 ana-a");
  // The second toggle undoes the first, so this run must come out closed again.
  toggle_run(runs, "1772357430.000000000 ana-a");
  // An open run keeps its heading, and its activities follow as rows of their own.
  EXPECT_EQ(describe(rows_of(c, runs)), (std::vector<std::string>{
                                            "day 3-01",
                                            "events i1 2 updates from alice's agents open",
                                            "activity 0 one",
                                            "activity 1 two",
                                            "chat 2 [hi]",
                                            "events 1772357430.000000000 ana-a 2 updates from agents",
                                        }));
}

TEST(TimelineRows, UnreadDivider) {
  // The last two messages, ana leaving and coming back, cancel out and give no row, so the day and
  // two chats are all that is left.
  const chat::Conversation c = conversation({
      message("bob", MessageKind::Text{"one"}, 0, "m1"),
      message("bob", MessageKind::Text{"two"}, 10, "m2"),
      message("ana", MessageKind::Part{}, 20, "p1"),
      message("ana", MessageKind::Join{}, 30, "j1"),
  });
  const struct {
    std::optional<UnreadAnchor> anchor;
    std::vector<std::string> rows;
  } cases[] = {
      // Before the anchor's row, though it continues a run.
      {UnreadAnchor{"#dev", "m2"}, {"day 3-01", "chat 0 [one]", "new-line", "chat 1 + [two]"}},
      // A hidden leave-and-come-back, a message not loaded, another
      // conversation's anchor: no divider.
      {UnreadAnchor{"#dev", "j1"}, {"day 3-01", "chat 0 [one]", "chat 1 + [two]"}},
      {UnreadAnchor{"#dev", "gone"}, {"day 3-01", "chat 0 [one]", "chat 1 + [two]"}},
      {UnreadAnchor{"#ops", "m2"}, {"day 3-01", "chat 0 [one]", "chat 1 + [two]"}},
  };
  // The failure text reads the anchor's msgid, so each case has to set an anchor.
  for (const auto& t : cases) EXPECT_EQ(describe(rows_of(c, {}, t.anchor)), t.rows) << t.anchor->msgid;
}

TEST(TimelineRows, DaysAreLocal) {
  // 22:59 and 23:01 UTC: one day in UTC, two in Berlin, where the second
  // message starts a new run.
  const chat::Conversation c = conversation({
      message("bob", MessageKind::Text{"late"}, 48'540),
      message("bob", MessageKind::Text{"later"}, 48'660),
  });
  const chat::Chat chat = testing::fixture_chat(false);
  // Leaves out the day function that rows_of() passes, so the default applies. It is a lambda so
  // that the rows are built anew inside each zone scope.
  const auto local_rows = [&] { return describe(conversation_rows(chat, c, {}, std::nullopt)); };
  {
    ZoneScope zone("UTC");
    EXPECT_EQ(local_rows(), (std::vector<std::string>{"day 3-01", "chat 0 [late]", "chat 1 + [later]"}));
  }
  {
    // Berlin is at UTC+1 on this date, so the messages read 23:59 and 00:01. The day row splits
    // them, though two minutes would otherwise keep the run going, as it does in UTC.
    ZoneScope zone("Europe/Berlin");
    EXPECT_EQ(local_rows(), (std::vector<std::string>{"day 3-01", "chat 0 [late]", "day 3-02", "chat 1 [later]"}));
  }
}

}  // namespace
}  // namespace velk::desktop
