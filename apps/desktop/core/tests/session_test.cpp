/*
 * Runs typed lines and the small decisions around them against the chat model: which lines go to
 * the server, which conversation opens, what counts as unread. Nothing is sent; the functions
 * return the lines, and wire flattens them for comparison. Each table row gets its own fixture
 * chat, and a refused line must leave both the model and the feature counts as they were. The
 * feature counter is shared by the whole process, so CountedFeatures swaps its own in and restores
 * the former one when it goes out of scope.
 */
#include "velk/desktop/session/session.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "session_fixture.hpp"
#include "velk/desktop/session/timeline_text.hpp"

namespace velk::desktop {
namespace {

using testing::feed;
using testing::fixture_chat;
using testing::make_current;
using testing::wire;

// Records the features counted while it lives.
struct CountedFeatures {
  std::vector<std::uint8_t> seen;
  // The counter found at construction. It must be put back, or later tests would call into an
  // object that is gone.
  session::FeatureCounter previous;
  CountedFeatures() {
    // The counter keeps a pointer to this object, so the object must stay where it was built and
    // not be copied or moved while it counts.
    previous = session::set_feature_counter([this](std::uint8_t f) { seen.push_back(f); });
  }
  // Runs before the members are destroyed, so no count can reach seen after its end.
  ~CountedFeatures() { session::set_feature_counter(std::move(previous)); }
};

// What a refusal must leave alone.
std::string snapshot(const chat::Chat& chat) {
  // Holds positions, names and counts, not message texts: a joined #dev with two messages adds
  // ";#dev:2j". A change that keeps the number of messages would go unnoticed.
  std::string out = std::to_string(chat.current) + ";" + std::to_string(chat.conversations.size());
  for (const chat::Conversation& c : chat.conversations)
    out += ";" + c.name + ":" + std::to_string(c.messages.size()) + (c.joined ? "j" : "");
  // The dash tells "not away" apart from being away with an empty text.
  out += ";" + chat.status.own_away.value_or("-") + ";" + std::to_string(chat.left.size());
  return out;
}

struct CommandCase {
  std::string line;
  std::string current;  // conversation made current first
  bool registered;
  // An empty string stands for success with no line to send, as when a joined channel is merely
  // opened.
  std::string expect;   // wire lines, or "error: …"
  // The numbers in the order they are counted; rows that are refused expect none.
  std::vector<std::uint8_t> features;
};

TEST(SessionCommands, TableOfLines) {
  // Command words match whole and in lower case, so /JOIN and /joins are unknown, and /join
  // without a channel gives the same error. A channel without a prefix gets a #, and words after
  // the key are dropped. Text is trimmed at its ends but keeps inner blanks, as "hi  there" shows.
  // In an agent conversation the line goes to the nick before the slash, with "/agent claude" put
  // in front.
  const std::vector<CommandCase> cases = {
      {"   ", "server", false, "", {}},
      {"   ", "#dev", true, "", {}},
      {"hello", "server", false, "error: not connected", {}},
      {"/join dev", "server", false, "error: not connected", {}},
      {"/", "#dev", true, "error: unknown command /", {}},
      {"JOIN #x", "server", true, "error: join a channel first", {}},
      {"/JOIN #x", "#dev", true, "error: unknown command /JOIN", {}},
      {"/joins #x", "#dev", true, "error: unknown command /joins", {}},
      {"/join", "#dev", true, "error: unknown command /join", {}},
      {"/j   ", "#dev", true, "error: unknown command /j", {}},
      {"/join dev", "server", true, "", {5}},  // already joined: opened, no JOIN line
      {"/join new", "server", true, "JOIN #new", {5}},
      {"/join &ops", "server", true, "JOIN &ops", {5}},
      {"/join #ops k1", "server", true, "JOIN #ops k1", {5}},
      {"/join #ops k1 x", "server", true, "JOIN #ops k1", {5}},
      {"/join #dev k1", "server", true, "", {5}},
      {"/msg bob", "#dev", true, "error: join a channel first", {}},
      {"/msg", "#dev", true, "error: join a channel first", {}},
      {"/msg bob hi  there", "#dev", true, "PRIVMSG bob hi  there", {0}},
      {"/msg #dev hi", "server", true, "PRIVMSG #dev hi", {}},
      {"/away", "#dev", true, "AWAY", {}},
      {"/away  gone ", "#dev", true, "AWAY gone", {}},
      {"/back now", "#dev", true, "AWAY", {}},
      {"/me waves", "server", true, "error: join a channel first", {}},
      {"/me", "bob", true, "PRIVMSG bob \x01" "ACTION \x01", {}},
      {"/me waves", "bob", true, "PRIVMSG bob \x01" "ACTION waves\x01", {}},
      {"/part", "server", true, "error: join a channel first", {}},
      {"/part bye", "#dev", true, "PART #dev", {}},
      {"/leave", "bob", true, "PART bob", {}},
      {"/invite bob", "#dev", true, "error: /invite adds people to a group: start one with /group", {}},
      {"/invite bob", "server", true, "error: join a channel first", {}},
      {"/invite", "#dm-abc", true, "error: unknown command /invite", {}},
      {"/invite bob", "#dm-abc", true, "PRIVMSG ChanServ AMODE #dm-abc +v bob | INVITE bob #dm-abc", {}},
      {"/group", "#dev", true, "error: unknown command /group", {}},
      {"/q  bob extra", "#dev", true, "", {}},
      {"hi", "server", true, "error: join a channel first", {}},
      {"hi", "#ops", true, "error: join a channel first", {}},
      {"  hi there ", "#dev", true, "PRIVMSG #dev hi there", {}},
      {"hi", "#dm-abc", true, "PRIVMSG #dm-abc hi", {0}},
      {"hi", "bob", true, "PRIVMSG bob hi", {0}},
      {"hi", "bob-laptop/claude", true, "PRIVMSG bob-laptop /agent claude hi", {4}},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.line + " in " + c.current);
    chat::Chat chat = fixture_chat(c.registered);
    // The fixture already leaves the server conversation current, at index 0, so only other names
    // are switched to.
    if (c.current != "server") make_current(chat, c.current);
    const std::string before = snapshot(chat);
    // Installed after the fixture is built, so only what the command itself counts is seen.
    CountedFeatures counted;
    auto result = session::run_command(chat, c.line);
    if (c.expect.starts_with("error: ")) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ("error: " + session::command_error_text(result.error()), c.expect);
      // A refusal must come before any change to the model: no conversation opened, no message
      // added.
      EXPECT_EQ(snapshot(chat), before);
    } else {
      ASSERT_TRUE(result.has_value()) << session::command_error_text(result.error());
      EXPECT_EQ(wire(*result), c.expect);
    }
    EXPECT_EQ(counted.seen, c.features);
  }
}

// The channel name is made up by the command, so only its "#dm-" start can be compared. carol is
// not in the fixture and joins #dev before she is named.
TEST(SessionCommands, GroupCountsAndJoins) {
  chat::Chat chat = fixture_chat();
  feed(chat, ":carol!u@h JOIN #dev");
  CountedFeatures counted;
  auto result = session::run_command(chat, "/group bob carol");
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->size(), 1U);
  EXPECT_EQ((*result)[0].command, "JOIN");
  EXPECT_TRUE((*result)[0].params[0].starts_with("#dm-"));
  EXPECT_EQ(counted.seen, std::vector<std::uint8_t>{0});
}

// Without a connection an unknown channel gives no line and leaves the current conversation alone.
// One that exists is still opened, and "BOB" finds "bob".
TEST(SessionJoin, WhileDisconnected) {
  chat::Chat chat = session::new_chat();
  EXPECT_EQ(wire(session::join(chat, "#dev")), "");
  EXPECT_EQ(chat.current, 0U);
  chat.ensure_conversation("bob", chat::ConversationKind::Direct);
  session::join(chat, "BOB");
  EXPECT_EQ(chat.conversations[chat.current].name, "bob");
}

// A blank name or a missing connection gives no SETNAME line. The role "admin" sets the flag and
// "Owner" clears it again. A wanted nick that equals the own one apart from case is not reported,
// nor is one set while offline.
TEST(SessionDecisions, SetnameRoleWantedUnread) {
  chat::Chat chat = fixture_chat();
  EXPECT_EQ(wire(session::setname_line(chat, "   ")), "");
  EXPECT_EQ(wire(session::setname_line(chat, "  Ada L  ")), "SETNAME Ada L");
  EXPECT_EQ(wire(session::setname_line(fixture_chat(false), "Ada")), "");

  session::set_role(chat, "admin");
  EXPECT_TRUE(chat.admin);
  session::set_role(chat, "Owner");
  EXPECT_FALSE(chat.admin);

  EXPECT_EQ(session::wanted_nick(chat), std::nullopt);
  session::set_wanted_nick(chat, "ADA");
  EXPECT_EQ(session::wanted_nick(chat), std::nullopt);
  session::set_wanted_nick(chat, "ada2");
  EXPECT_EQ(session::wanted_nick(chat), "ada2");
  chat::Chat offline = fixture_chat(false);
  session::set_wanted_nick(offline, "ada2");
  EXPECT_EQ(session::wanted_nick(offline), std::nullopt);

  // The fixture's private message from bob is still unread. A snooze entry hides it, even with an
  // empty value, and an unknown name counts as read.
  EXPECT_TRUE(session::has_unread(chat, "bob"));
  chat.snoozed.emplace("bob", std::nullopt);
  EXPECT_FALSE(session::has_unread(chat, "bob"));
  EXPECT_FALSE(session::has_unread(chat, "nobody"));
}

TEST(SessionDecisions, CandidatesOrder) {
  chat::Chat chat = fixture_chat();
  std::vector<std::string> got;
  // Adds /d for direct-like and /o for open entries, so one string shows order and flags together.
  // #lobby is only listed and #ops was left, so neither is open.
  for (const auto& c : session::conversation_candidates(chat))
    got.push_back(c.name + (c.direct_like ? "/d" : "") + (c.open ? "/o" : ""));
  // Channels by title, then people, direct conversations and groups by
  // title: the group's title is "just you".
  EXPECT_EQ(got, (std::vector<std::string>{"#dev/o", "#lobby", "#ops", "bob/d/o", "bob-laptop/claude/d/o",
                                           "#dm-abc/d/o"}));
}

TEST(SessionDecisions, DrainChangedPositionsWithRepeatedIds) {
  chat::Chat chat = fixture_chat();
  make_current(chat, "#dev");
  feed(chat, "@msgid=m1 :bob!u@h PRIVMSG #dev :one");
  feed(chat, "@msgid=m2 :bob!u@h PRIVMSG #dev :two");
  feed(chat, "@msgid=m1 :bob!u@h PRIVMSG #dev :one again");  // a repeat id adds nothing
  // Drops the marks left by the messages themselves, so that only the two reactions count as
  // changes below.
  chat.take_changed("#dev");
  feed(chat, "@+draft/reply=m1;+draft/react=👍 :bob!u@h TAGMSG #dev");
  feed(chat, "@+draft/reply=m2;+draft/react=👍 :bob!u@h TAGMSG #dev");
  const chat::Conversation& dev = *chat.conversation("#dev");
  std::vector<std::size_t> positions = session::drain_changed_messages(chat);
  // The test relies on no order of the positions, so it sorts them before matching them to m1 and
  // m2.
  std::sort(positions.begin(), positions.end());
  ASSERT_EQ(positions.size(), 2U);
  EXPECT_EQ(dev.messages[positions[0]].msgid, "m1");
  EXPECT_EQ(dev.messages[positions[1]].msgid, "m2");
  // Draining empties the list, so a second call finds nothing.
  EXPECT_TRUE(session::drain_changed_messages(chat).empty());
}

// The event shows for less than two minutes: at 119 seconds it is there, at exactly 120 it is
// gone.
TEST(SessionDecisions, ViewEventAgesOut) {
  chat::Chat chat = fixture_chat();
  const proto::UtcTime t0 = proto::UtcTime::from_unix(1'750'000'000);
  chat.record_event(t0, "bob", "changed the topic");
  EXPECT_EQ(session::view_event_now(chat, t0.plus_nanos(119'000'000'000)), "bob: changed the topic");
  EXPECT_EQ(session::view_event_now(chat, t0.plus_nanos(120'000'000'000)), std::nullopt);
}

TEST(SessionDecisions, ReplyQuoteAndAgentOwner) {
  chat::Chat chat = fixture_chat();
  make_current(chat, "#dev");
  feed(chat, "@msgid=m1 :bob!u@h PRIVMSG #dev :first line\r\nsecond");
  auto quote = session::reply_quote(chat, "m1");
  ASSERT_TRUE(quote.has_value());
  EXPECT_EQ(quote->sender, "bob");
  EXPECT_EQ(session::reply_quote(chat, "nope"), std::nullopt);

  // This reply for bob-laptop ends in bob, the owner expected next. A nick without an owner gives
  // no result and keeps its plain name in the list, which follows the order asked for.
  feed(chat, ":irc 354 ada 42 bob-laptop H 0 :bob");
  EXPECT_EQ(session::agent_owner_name(chat, "bob-laptop"), (chat::AgentPart{"bob", "laptop"}));
  EXPECT_EQ(session::agent_owner_name(chat, "bob"), std::nullopt);
  EXPECT_EQ(session::people_display_names(chat, {"bob", "bob-laptop"}),
            (std::vector<std::string>{"bob", "bob \u00B7 laptop"}));
}

}  // namespace
}  // namespace velk::desktop
