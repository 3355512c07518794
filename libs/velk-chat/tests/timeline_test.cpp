/*
 * Turns conversation messages into the rows of a timeline and checks their wording, grouping and
 * order. The first tests take the building steps one at a time: entries for agent events, overlaps
 * and landings, then the rules for grouping, membership and collapsing. The later ones run
 * timeline_rows over whole conversations, the last of them built from server lines. There shape
 * reduces the rows to one letter each, so that a whole timeline can be compared as a string.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "chat_test_util.hpp"
#include "model_lines.hpp"
#include "velk/chat/timeline.hpp"
#include "velk/proto/json.hpp"
#include "velk/proto/names.hpp"

using namespace velk::chat;
using namespace velk::chat::testing;
namespace proto = velk::proto;
using E = proto::Event;

namespace {

// Leaving out the name matters: the entry is then attributed to the session instead of to the
// name.
ChatMessage agent(std::string sender, std::string session, proto::Event event, UtcTime time,
                  std::optional<std::string> name = std::nullopt) {
  proto::Message m;
  m.session = std::move(session);
  m.event = std::move(event);
  m.name = std::move(name);
  return agent_message(std::move(sender), std::move(m), time);
}

// Sets the message directly, without a Chat, so a test can give any kind, sender and time.
ChatMessage event(std::string sender, MessageKind kind, UtcTime time) {
  ChatMessage m;
  m.sender = std::move(sender);
  m.kind = std::move(kind);
  m.time = time;
  return m;
}

E::Intent intent(std::string summary) { return E::Intent{std::move(summary), {"src/a.cpp"}, {}, {}}; }

// A conversation holding the messages in the given order.
Conversation conversation(std::vector<ChatMessage> messages) {
  Conversation c("#eng", ConversationKind::Channel);
  for (auto& m : messages) c.messages.push_back(std::move(m));
  return c;
}

// Returns a reference into the row, which must outlive it. Throws for a row of another kind, such
// as the File row an agent's file becomes.
const ViewEvent& entry_of(const ViewRow& row) {
  const auto* e = row.get<ViewRow::Entry>();
  if (!e) throw std::runtime_error("not an entry");
  return e->event;
}

// Returns a copy because the row is a temporary that is gone when the function returns.
ViewEvent entry(const ChatMessage& m) {
  return entry_of(agent_event_entry({0, &m}, *m.kind.agent(), false));
}

// One letter per row: D day, M message (m when grouped), E entry, G group,
// J membership, L landing, F file, T line.
std::string shape(const std::vector<ViewRow>& rows) {
  std::string out;
  for (const ViewRow& r : rows) {
    if (const auto* m = r.get<ViewRow::Message>()) {
      out += m->grouped ? 'm' : 'M';
      continue;
    }
    // The letters follow the order of the alternatives in the row's variant. Adding or moving an
    // alternative needs the same change in this string.
    out += "DMNAFEJGLT"[r.value.index()];
  }
  return out;
}

}  // namespace

TEST(Timeline, AgentEventEntries) {
  // The "taking:" prefix selects the verb and the kind and is cut from the text, together with the
  // space at the end.
  ChatMessage taking = agent("alice-worker", "s1", E::Text{"taking: fix the build "}, at(0));
  ViewEvent e = entry(taking);
  EXPECT_EQ(e.item.verb, "is taking");
  EXPECT_EQ(e.item.text, "fix the build");
  EXPECT_EQ(e.item.kind, EntryKind::Taking);
  EXPECT_EQ(e.item.session, "s1");
  EXPECT_EQ(e.item.who, "s1");
  // The owner is the part of the nick before the "-".
  EXPECT_EQ(e.item.owner, "alice");
  EXPECT_TRUE(e.title.starts_with("alice-worker/s1: ")) << e.title;
  EXPECT_EQ(e.item.start, at(0));

  // A leading "@name:" moves into the addressed field. The message also has a name here, and its
  // slug takes the place of the session as the actor.
  ViewEvent addressed = entry(agent("alice-worker", "s1", E::Text{"@cc-ab12cd: please look"}, at(0), "Fix Login"));
  EXPECT_EQ(addressed.item.addressed, "cc-ab12cd");
  EXPECT_EQ(addressed.item.text, "please look");
  EXPECT_EQ(addressed.item.kind, EntryKind::Info);
  EXPECT_EQ(addressed.item.who, proto::slugify("Fix Login"));

  // A session that equals the nick in any case, "watcher" or an empty one does not identify a
  // session. The entry then falls back to the owner, as "alice's agent".
  for (const char* session : {"ALICE-worker", "watcher", ""}) {
    ViewEvent w = entry(agent("alice-worker", session, intent("refactor"), at(0)));
    EXPECT_EQ(w.item.who, "alice's agent") << session;
    EXPECT_EQ(w.item.session, std::nullopt) << session;
    EXPECT_EQ(w.item.owner, "alice");
    EXPECT_EQ(w.item.verb, "is about to change");
    EXPECT_EQ(w.item.text, "refactor");
    EXPECT_EQ(w.item.paths, (std::vector<std::string>{"src/a.cpp"}));
    EXPECT_EQ(w.item.kind, EntryKind::Intent);
  }
  // A nick without a machine part is a person, so the entry has neither owner nor session although
  // the message carries s1.
  ViewEvent person = entry(agent("bob", "s1", E::Commit{"main", "abcdef1234", "Fix", {}}, at(0)));
  EXPECT_EQ(person.item.verb, "committed");
  EXPECT_EQ(person.item.kind, EntryKind::Commit);
  EXPECT_FALSE(person.item.owner);
  EXPECT_FALSE(person.item.session);

  ChatMessage file = agent("alice-worker", "s1", proto::File{}, at(0));
  // Index and continued flag are passed in by the caller and must arrive in the row unchanged.
  ViewRow row = agent_event_entry({3, &file}, *file.kind.agent(), true);
  const auto* f = row.get<ViewRow::File>();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->actor, "alice-worker/s1");
  EXPECT_EQ(f->message.index, 3u);
  EXPECT_TRUE(f->continued);
}

TEST(Timeline, OverlapAndInfoEntries) {
  ChatMessage m = event("velk", MessageKind::Overlap{{"alice-worker", "bob"}, {"a", "b"}}, at(0));
  ViewEvent o = overlap_entry({0, &m}, {"alice-worker", "bob"}, {"a", "b"});
  // Agents are named through their owner, people by their own nick.
  EXPECT_EQ(o.item.who, "alice's agent, bob");
  EXPECT_EQ(o.item.verb, "are all changing");
  EXPECT_EQ(o.item.kind, EntryKind::Overlap);
  EXPECT_TRUE(o.title.ends_with(" a, b")) << o.title;
  ChatMessage u = event("alice-worker", MessageKind::Undecoded{"garbled"}, at(0));
  ViewEvent i = info_entry({0, &u}, "garbled");
  EXPECT_EQ(i.title, "alice-worker: garbled");
  EXPECT_EQ(i.item.kind, EntryKind::Info);
}

TEST(Timeline, Landings) {
  // An empty status means that the message is no landing at all; an empty shown means that the
  // text is displayed as it is.
  struct Case {
    std::string sender, kind, text;
    std::optional<LandingStatus> status;
    std::optional<std::string> commit, first, shown;
  };
  // The commit is the word after the first "as" of a "landed" text, with extra spaces skipped, and
  // otherwise comes from the data. A single word before a colon is the first part and is cut from
  // the shown text; "a b" has a space and stays. An event of another kind still counts when
  // velk-lander sends it, but with status Other whatever its text says.
  const std::vector<Case> cases = {
      {"alice-worker", "x-velk/landing", "landed feature as abc123 on main", LandingStatus::Landed, "abc123", {}, {}},
      {"alice-worker", "x-velk/landing", "lander: landed fix as  f00 as more", LandingStatus::Landed, "f00", "lander",
       "landed fix as  f00 as more"},
      {"alice-worker", "x-velk/landing", "landed quietly", LandingStatus::Landed, "deadbee", {}, {}},
      {"alice-worker", "x-velk/landing", "deploy failed", LandingStatus::Failed, "deadbee", {}, {}},
      {"alice-worker", "x-velk/landing", "main kept moving", LandingStatus::Blocked, "deadbee", {}, {}},
      {"alice-worker", "x-velk/landing", "a b: c conflicts with d", LandingStatus::Blocked, "deadbee", {}, {}},
      {"alice-worker", "x-velk/landing", "queued", LandingStatus::Other, "deadbee", {}, {}},
      {"velk-lander", "x-other", "landed x as y", LandingStatus::Other, "y", {}, {}},
      {"alice-worker", "x-other", "landed x as y", {}, {}, {}, {}},
  };
  // The build is a number on purpose: fields that are not strings are ignored, and the commit
  // serves the cases whose text names none.
  auto data = *proto::json::parse(R"({"commit":"deadbee","build":7,"url":"https://ci/1"})");
  for (const Case& c : cases) {
    ChatMessage m = agent(c.sender, "s1", E::Custom{c.kind, data, c.text}, at(0));
    auto landing = landing_entry({0, &m}, *m.kind.agent(), false);
    ASSERT_EQ(landing.has_value(), c.status.has_value()) << c.text;
    // The last case has no landing, so there is nothing further to compare.
    if (!landing) continue;
    EXPECT_EQ(landing->status, *c.status) << c.text;
    EXPECT_EQ(landing->commit, c.commit) << c.text;
    EXPECT_EQ(landing->first_part, c.first) << c.text;
    EXPECT_EQ(landing->build, std::nullopt);  // not a string
    EXPECT_EQ(landing->url, "https://ci/1");
    EXPECT_EQ(landing_text(*landing), c.shown.value_or(c.text));
    EXPECT_EQ(landing_item(*landing).who, c.sender);
  }
  ChatMessage failed = agent("alice-worker", "s1", E::Custom{"x-velk/landing", {}, "deploy failed"}, at(0));
  EXPECT_EQ(landing_item(*landing_entry({0, &failed}, *failed.kind.agent(), false)).kind, EntryKind::LandingFailed);
}

TEST(Timeline, Grouping) {
  ChatMessage a = text_message("alice", "one", at(0));
  // The sender compares without case, and the gap must be under 300 seconds: 299 still groups, 300
  // does not.
  EXPECT_TRUE(same_group(a, text_message("ALICE", "two", at(299))));
  EXPECT_FALSE(same_group(a, text_message("alice", "two", at(300))));
  EXPECT_FALSE(same_group(a, text_message("bob", "two", at(1))));
  ChatMessage f1 = agent("alice-worker", "s1", proto::File{}, at(0));
  EXPECT_TRUE(same_group(f1, agent("alice-worker", "s1", proto::File{}, at(10))));
  // For agents the session must match as well as the nick.
  EXPECT_FALSE(same_group(f1, agent("alice-worker", "s2", proto::File{}, at(10))));
  ChatMessage s1 = agent("velk", "", E::Text{"hi"}, at(0));
  EXPECT_TRUE(same_group(s1, agent("velk", "", intent("x"), at(10))));

  EXPECT_TRUE(is_event_line(event("bob", MessageKind::Join{}, at(0))));
  EXPECT_TRUE(is_event_line(event("bob", MessageKind::Support{proto::SupportTag::Closed{}}, at(0))));
  EXPECT_FALSE(is_event_line(event("bob", MessageKind::Topic{"t"}, at(0))));
  EXPECT_TRUE(is_event_line(agent("alice-worker", "s1", intent("x"), at(0))));
  // An agent's plain text is speech and not an event line, which is why it breaks a run of events
  // in the collapsing test.
  EXPECT_FALSE(is_event_line(agent("alice-worker", "s1", E::Text{"x"}, at(0))));
  EXPECT_FALSE(is_event_line(agent("velk-ci", "s1", intent("x"), at(0))));
}

TEST(Timeline, MembershipAndHiddenJoins) {
  std::vector<std::string> joined, left;
  // Case is ignored, so "ANN" adds nothing to "ann" and three names remain.
  for (const char* n : {"ann", "cy", "ANN", "dee"}) add_distinct(joined, n);
  add_distinct(left, "bob");
  // One name is written out, several are counted.
  EXPECT_EQ(membership_summary(joined, left), "3 joined, bob left");
  EXPECT_EQ(membership_summary({"ann"}, {}), "ann joined");
  EXPECT_EQ(membership_summary({}, {}), "");

  // A return within 60 seconds, the limit included, hides both the quit at index 0 and the join at
  // index 2. The join of cy in between stays, and "Bob" matches "bob".
  for (auto [after, hidden] : {std::pair{30, true}, std::pair{60, true}, std::pair{90, false}}) {
    auto c = conversation({event("bob", MessageKind::Quit{}, at(0)), event("cy", MessageKind::Join{}, at(1)),
                           event("Bob", MessageKind::Join{}, at(after))});
    EXPECT_EQ(hidden_joins(c.messages), hidden ? (std::vector<std::size_t>{0, 2}) : std::vector<std::size_t>{})
        << after;
  }
  // A part hides one join only.
  auto twice = conversation({event("bob", MessageKind::Part{}, at(0)), event("bob", MessageKind::Join{}, at(1)),
                             event("bob", MessageKind::Join{}, at(2))});
  EXPECT_EQ(hidden_joins(twice.messages), (std::vector<std::size_t>{0, 1}));

  // Joins and parts in sequence become one row, here across 300 seconds, and the row takes the
  // time of the first. The part of bob stays visible because no join follows it.
  auto run = conversation({event("ann", MessageKind::Join{}, at(0)), event("cy", MessageKind::Join{}, at(100)),
                           event("dee", MessageKind::Join{}, at(200)), event("bob", MessageKind::Part{}, at(300))});
  auto rows = timeline_rows(run);
  ASSERT_EQ(shape(rows), "DJ");
  const auto* m = rows[1].get<ViewRow::Membership>();
  EXPECT_EQ(membership_summary(m->joined, m->left), "3 joined, bob left");
  EXPECT_EQ(m->time, at(0));
}

TEST(Timeline, CollapsedRuns) {
  auto two = conversation({agent("alice-worker", "s1", intent("a"), at(0)),
                           agent("alice-worker", "s1", intent("b"), at(1))});
  auto rows = timeline_rows(two);
  // Two adjacent agent events are enough for a group.
  ASSERT_EQ(shape(rows), "DG");
  const auto& group = *rows[1].get<ViewRow::Group>();
  EXPECT_EQ(group.actors, (std::vector<std::string>{"alice-worker"}));
  EXPECT_FALSE(entry_of(group.rows[0]).continued);
  // The second entry comes from the same agent as the first, so it is marked as continued.
  EXPECT_TRUE(entry_of(group.rows[1]).continued);

  auto split = conversation({agent("alice-worker", "s1", intent("a"), at(0)),
                             agent("alice-worker", "s1", E::Text{"note"}, at(1)),
                             agent("alice-worker", "s1", intent("b"), at(2))});
  // The note separates the two intents. Each is then a run of one, and a single event is not
  // collapsed.
  EXPECT_EQ(shape(timeline_rows(split)), "DEEE");

  auto mixed = conversation({agent("alice-worker", "s1", intent("a"), at(0)),
                             agent("alice-coder", "s2", intent("b"), at(10)),
                             agent("bob-worker", "s3", intent("c"), at(20))});
  // Three agents of two owners, one event from each, still form a single group.
  auto collapsed = collapse_agent_runs(timeline_rows(mixed));
  const auto& g3 = *collapsed[1].get<ViewRow::Group>();
  EventItem all = group_item(g3);
  EXPECT_EQ(all.verb, "3 updates");
  // With more than one owner the group is just "agents"; the group of two below has alice as its
  // sole owner and names her.
  EXPECT_EQ(all.who, "agents");
  EXPECT_EQ(all.start, at(0));
  // The item spans from the first event to the last.
  EXPECT_EQ(all.end, at(20));
  EXPECT_EQ(all.kind, EntryKind::Collapsed);
  ViewRow::Group g2{{g3.rows[0], g3.rows[1]}, {"alice-worker", "alice-coder"}};
  EXPECT_EQ(group_item(g2).who, "alice's agents");
  EXPECT_EQ(group_item(g2).verb, "2 updates");
  // An empty group gives a default time instead of reading a first row that does not exist.
  EXPECT_EQ(group_item(ViewRow::Group{}).start, UtcTime{});
}

TEST(Timeline, BuilderDaysAndGroups) {
  const std::int64_t day = 86400;
  auto c = conversation({
      text_message("alice", "a", at(0)),
      text_message("alice", "b", at(10)),
      event("cy", MessageKind::Join{}, at(20)),  // not an agent event: grouping goes on
      text_message("alice", "c", at(30)),
      agent("alice-worker", "s1", intent("x"), at(40)),  // ends the group
      text_message("alice", "d", at(50)),
      event("bob", MessageKind::Topic{"new"}, at(60)),
      text_message("alice", "e", at(day)),  // a new day restarts grouping
      text_message("alice", "f", at(day + 1)),
      event("bob", MessageKind::Support{proto::SupportTag::Opened{}}, at(day + 2)),
  });
  auto rows = timeline_rows(c);
  // Ten messages and two day rows make twelve rows. The join leaves the group intact, so "c" is a
  // small m, while the agent event makes "d" start anew with a capital M.
  EXPECT_EQ(shape(rows), "DMmJmEMTDMmT");
  EXPECT_EQ(rows[0], ViewRow(ViewRow::Day{utc_day(at(0))}));
  EXPECT_EQ(rows[8], ViewRow(ViewRow::Day{utc_day(at(day))}));
  EXPECT_EQ(rows[1].get<ViewRow::Message>()->message.index, 0u);
  EXPECT_EQ(rows[11].get<ViewRow::Line>()->text, "bob opened this conversation");
  // Rows refer to messages by their index in the conversation, not by row: the two day rows
  // account for the difference between 11 and 9.
  EXPECT_EQ(rows[11].get<ViewRow::Line>()->message.index, 9u);

  // The day function decides where days change.
  auto one_day = [](const UtcTime&) { return std::chrono::year_month_day(std::chrono::year(2026) / 3 / 1); };
  // Without the second day row "e" still starts a group, as it comes long after the 300 seconds
  // that "d" allows.
  EXPECT_EQ(shape(timeline_rows(c, one_day)), "DMmJmEMTMmT");
}

// Runs the whole path from server lines through the chat to the rows, where the other tests build
// their messages by hand.
TEST(Timeline, RowsOfATranscriptFromServerLines) {
  Chat chat = registered_chat("ada");
  join(chat, "#eng", {"ada", "alice", "bob", "alice-worker"});
  auto say = [&](std::string_view who, std::string_view text, std::int64_t s) {
    feed(chat, fmt::format("@time={} :{}!u@h PRIVMSG #eng :{}", stamp(at(s)), who, text));
  };
  say("alice", "a", 0);
  say("alice", "b", 10);
  // A QUIT names no channel; it reaches #eng because bob is a member there.
  feed(chat, fmt::format("@time={} :bob!u@h QUIT :bye", stamp(at(20))));
  // In this longer form of JOIN the "*" stands for no account, and the real name follows.
  feed(chat, fmt::format("@time={} :bob!u@h JOIN #eng * :Bob", stamp(at(40))));  // back within a minute
  feed(chat, fmt::format("@time={} :dan!u@h JOIN #eng * :Dan", stamp(at(50))));
  say("alice", "c", 60);
  agent_line(chat, "alice-worker", "#eng", "s1", intent("x"), at(70));
  say("alice", "d", 80);
  feed(chat, fmt::format("@time={} :bob!u@h TOPIC #eng :release week", stamp(at(90))));
  say("alice", "e", 86400);

  const Conversation& c = *chat.conversation("#eng");
  auto rows = timeline_rows(c);
  // The quit and return of bob leave no trace, so J holds dan alone and "c" still joins the group
  // of "a" and "b".
  EXPECT_EQ(shape(rows), "DMmJmEMTDM");
  const auto* run = rows[3].get<ViewRow::Membership>();
  ASSERT_TRUE(run);
  EXPECT_EQ(membership_summary(run->joined, run->left), "dan joined");
  ASSERT_TRUE(rows[7].get<ViewRow::Line>());
  // The hidden messages still count in the index, so the row must lead to the topic change in the
  // conversation's own list.
  EXPECT_TRUE(c.messages[rows[7].get<ViewRow::Line>()->message.index].kind.get<MessageKind::Topic>());
}
