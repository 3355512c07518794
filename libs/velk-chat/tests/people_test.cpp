/*
 * Checks how a chat groups the nicks of a channel into people and the machines they own, and what
 * it reports about a person or an agent session. Each test builds a registered Chat, feeds it
 * joins, real names, claims and raw lines, and reads the outcome through people, members,
 * agent_info or person_details. State builds up in that one Chat, so later expectations in a test
 * depend on the lines fed before them.
 */
#include <gtest/gtest.h>

#include "chat_test_util.hpp"
#include "model_lines.hpp"
#include "velk/chat/chat.hpp"
#include "velk/irc/names.hpp"

using namespace velk::chat;
using namespace velk::chat::testing;

namespace {

// Reduces a Person to what the grouping decides. The defaulted comparison lets a whole channel be
// checked with one EXPECT_EQ, and a failure in nick, membership or machines shows up alike.
struct Shape {
  std::string nick;
  bool member;
  std::vector<std::string> machines;
  bool operator==(const Shape&) const = default;
};

std::vector<Shape> shape(const std::vector<Person>& people) {
  std::vector<Shape> out;
  for (const Person& p : people) {
    Shape s{p.entry.nick, p.member, {}};
    // Machines are copied in the order given, so the comparison is sensitive to their sorting as
    // well.
    for (const Machine& m : p.machines) s.machines.push_back(m.entry.nick);
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

TEST(People, MachinesFollowTheirOwners) {
  // The words are names as a server lists them, prefix included. A wanted shape with member false
  // is an owner who is not in the channel but is shown to carry a machine: joining only
  // alice-laptop with the real name alice gives alice, false, with that one machine.
  struct Case {
    std::vector<std::string_view> words;
    std::string user;
    std::vector<std::pair<std::string, std::string>> realnames;
    std::vector<Shape> want;
  };
  const std::vector<Case> cases = {
      {{"alice", "alice-laptop", "bob"}, "ada", {}, {{"alice", true, {"alice-laptop"}}, {"bob", true, {}}}},
      // The operator machine sorts first; its stand-alone owner is replaced
      // by alice's own entry.
      {{"alice", "@alice-laptop", "bob"}, "ada", {}, {{"alice", true, {"alice-laptop"}}, {"bob", true, {}}}},
      {{"alice-laptop"}, "ada", {{"alice-laptop", "alice"}}, {{"alice", false, {"alice-laptop"}}}},
      {{"alice-laptop"}, "ada", {}, {{"alice-laptop", true, {}}}},
      // The user's own nick is an owner candidate too.
      {{"alice-laptop"}, "Alice", {}, {{"alice", false, {"alice-laptop"}}}},
      // The longest owner wins.
      {{"bob", "bob-x", "bob-x-y"}, "ada", {}, {{"bob", true, {"bob-x"}}, {"bob-x", false, {"bob-x-y"}}}},
  };
  for (const Case& c : cases) {
    // A fresh chat for each row, since real names and members learnt in one row would change the
    // owners found in the next.
    Chat chat = registered_chat(c.user);
    for (const auto& [n, r] : c.realnames) who(chat, n, r);
    join(chat, "#eng", c.words);
    // Joined as #eng and asked for as #ENG, so the lookup has to ignore case. The failure text
    // reads the first wanted shape, so a row needs at least one.
    EXPECT_EQ(shape(chat.people("#ENG")), c.want) << c.want.front().nick;
  }
  Chat chat = registered_chat();
  join(chat, "#eng", {"alice", "@alice-laptop"});
  // The flat member list keeps one entry for each nick, with the operator first. The label of a
  // machine names its owner and the rest of its nick.
  auto entries = chat.members("#eng");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].label(), "@alice \u00b7 laptop");
  EXPECT_EQ(entries[1].label(), "alice");
  EXPECT_TRUE(chat.people("#nowhere").empty());
}

// By its spelling guest-b would be machine b of guest, who is in the channel too. Being a guest
// has to win over that split, so two separate people come out and neither is nested under the
// other.
TEST(People, GuestIsNeverAMachine) {
  Chat chat = registered_chat();
  feed(chat, "@account=guest-b :guest-b!u@h PRIVMSG ada :hello");
  join(chat, "#eng", {"guest", "guest-b"});
  auto entries = chat.members("#eng");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[1].is_guest);
  EXPECT_FALSE(entries[1].agent);
  EXPECT_EQ(shape(chat.people("#eng")).size(), 2u);
}

// Sessions known from an open sub-conversation and from claims meet in one agent list. The nick is
// matched without regard to case, but the session in a claim is compared byte for byte, which is
// why the same session shows a task in one place and none in the other.
TEST(People, SessionKeys) {
  Chat chat = registered_chat("alice");
  who(chat, "alice-laptop", "alice");
  join(chat, "#eng", {"alice", "Alice-Laptop", "bob"});
  // The own machine's session opens its sub-conversation.
  agent_line(chat, "Alice-Laptop", "alice", "Fix", velk::proto::Event::Text{"on it"}, at(-100));
  ASSERT_TRUE(chat.conversation("Alice-Laptop/Fix"));
  // Of these four claims only the first concerns a session that is listed: the watcher session,
  // the empty session and a nick outside the channel add no agent.
  claim(chat, "#eng", "ALICE-LAPTOP", "Fix", "the login", at(100));
  claim(chat, "#eng", "alice-laptop", "watcher", "watching", at(100));
  claim(chat, "#eng", "alice-laptop", "", "nothing", at(100));
  claim(chat, "#eng", "bob-pc", "x", "elsewhere", at(100));

  auto people = chat.people("#eng");
  ASSERT_EQ(people.size(), 2u);
  ASSERT_EQ(people[0].machines.size(), 1u);
  const auto& agents = people[0].machines[0].agents;
  ASSERT_EQ(agents.size(), 1u);
  EXPECT_EQ(agents[0].key, "alice-laptop/fix");
  EXPECT_EQ(agents[0].nick, "alice-laptop");
  EXPECT_EQ(agents[0].session, "fix");
  EXPECT_EQ(agents[0].name, "Laptop");
  EXPECT_EQ(agents[0].task, std::nullopt);  // the claim's session is "Fix"

  EXPECT_EQ(chat.people_index(), (std::vector<std::string>{"alice-laptop/fix"}));
  // The lookup keeps the session's spelling as asked, so Fix finds the claim that the lowercased
  // fix in the people list missed.
  auto info = chat.agent_info("Alice-Laptop/Fix");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->task, "the login");
  EXPECT_EQ(info->name, "Laptop");
  // The claim at 100 is newer than the session's own line at -100, so it sets the activity time.
  EXPECT_EQ(info->active_at, at(100));
  EXPECT_FALSE(chat.agent_info("#ops/x"));
  EXPECT_FALSE(chat.agent_info("bob/x"));  // bob has no owner
}

// Claims for one session can sit in several channels, and the one with the newest time supplies
// the task. Only claims with the exact session spelling compete: the one at 300 says fix, not Fix,
// so the claim at 200 wins.
TEST(People, AgentInfoTakesTheLatestClaim) {
  Chat chat = registered_chat("ada");
  who(chat, "alice-laptop", "alice");
  for (const char* c : {"#a", "#b", "#c"}) join(chat, c, {"alice-laptop"});
  claim(chat, "#a", "ALICE-LAPTOP", "Fix", "older", at(100));
  claim(chat, "#b", "alice-laptop", "Fix", "newer", at(200));
  claim(chat, "#c", "alice-laptop", "fix", "other case", at(300));
  auto info = chat.agent_info("alice-laptop/Fix");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->key, "alice-laptop/Fix");
  EXPECT_EQ(info->task, "newer");
  EXPECT_EQ(info->active_at, at(200));
  // Equal times: the later channel wins.
  claim(chat, "#c", "alice-laptop", "Fix", "tie", at(200));
  EXPECT_EQ(chat.agent_info("alice-laptop/Fix")->task, "tie");
  // Later activity of the session counts.
  target(chat, "alice-laptop/Fix", at(500));
  EXPECT_EQ(chat.agent_info("alice-laptop/Fix")->active_at, at(500));
}

TEST(People, PersonDetails) {
  Chat chat = registered_chat("ada");
  // #ops is joined before #eng, yet the channels are expected in sorted order below.
  join(chat, "#ops", {"bob", "bob-pc"});
  join(chat, "#eng", {"@bob", "carol"});
  claim(chat, "#eng", "bob-pc", "s1", "tests", at(10));
  // Carol's claim shares the channel and the time, so it would show up if claims were not filtered
  // by owner.
  claim(chat, "#eng", "carol", "s2", "docs", at(10));
  feed(chat, ":bob!u@h AWAY :lunch");
  // The indexes are taken from the model because its conversation order, not the join order,
  // decides the tie checked below.
  std::size_t eng = *chat.conversation_index("#eng");
  std::size_t ops = *chat.conversation_index("#ops");
  // Both messages carry the time at(5) to force a tie, and BOB in capitals has to count as bob.
  feed(chat, fmt::format("@time={} :BOB!u@h PRIVMSG #ops :first", stamp(at(5))));
  feed(chat, fmt::format("@time={} :bob!u@h PRIVMSG #eng :second", stamp(at(5))));

  PersonDetails d = chat.person_details("bob");
  EXPECT_EQ(d.machines, (std::vector<std::string>{"bob-pc"}));
  EXPECT_EQ(d.channels, (std::vector<std::string>{"#eng", "#ops"}));
  // The claim was made by bob-pc and is credited to its owner, with the machine's nick kept in it.
  ASSERT_EQ(d.claims.size(), 1u);
  EXPECT_EQ(d.claims[0].first, "#eng");
  EXPECT_EQ(d.claims[0].second.nick, "bob-pc");
  EXPECT_EQ(d.away, "lunch");
  EXPECT_FALSE(d.agent);
  // Equal newest times: the earlier conversation in the model's order.
  EXPECT_EQ(d.last_said_in, chat.conversations[std::min(eng, ops)].name);
  EXPECT_EQ(d.last_said_at, at(5));

  // Asked about a machine, the details name its owner and list no machines. It has said nothing
  // itself, so there is no last conversation either.
  PersonDetails m = chat.person_details("bob-pc");
  ASSERT_TRUE(m.agent);
  EXPECT_EQ(m.agent->owner, "bob");
  EXPECT_TRUE(m.machines.empty());
  EXPECT_FALSE(m.last_said_in);

  EXPECT_EQ(presence_word({PresenceState::Here{}}), "here");
  EXPECT_EQ(presence_word({PresenceState::Away{}}), "away");
  // The colon appears only when there is an away message, and a default state gives an empty word.
  EXPECT_EQ(presence_word({PresenceState::Away{"lunch"}}), "away: lunch");
  EXPECT_EQ(presence_word({}), "");
}
