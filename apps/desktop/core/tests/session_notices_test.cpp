/*
 * Checks which chat messages and presence events become desktop notices, with what title, body and
 * key, and what the person card says about a nick. Raw server lines go through feed into the
 * fixture's chat, and the tests then hand the stored message, or the whole chat, to the session
 * functions. Preferences and the on-screen context are passed in as plain values, so the same line
 * can be judged under different switches. Overlap and conflict notices need no chat and are built
 * straight from ipc structs. The card tests pass the current time in, so idle times and dates do
 * not depend on when they run.
 */
#include "velk/desktop/session/notices.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

#include "session_fixture.hpp"
#include "velk/desktop/time/labels.hpp"
#include "velk/proto/message.hpp"

namespace velk::desktop {
namespace {

using session::NoticeContext;
using session::PersonCard;
using testing::feed;
using testing::fixture_chat;

// The reference points into the conversation's own message list, so take it after the last line
// has been fed. A missing or empty conversation throws, which fails the row instead of reading
// past the list.
const chat::ChatMessage& last(const chat::Chat& chat, std::string_view name) {
  const chat::Conversation* c = chat.conversation(name);
  if (!c || c->messages.empty()) throw std::runtime_error("no message");
  return c->messages.back();
}

// Encodes an agent event of session s1 as the text that follows "PRIVMSG #dev :". The result of
// to_action is dereferenced directly, so the event must be one that encodes.
std::string agent_text(proto::Event event, std::optional<std::string> name = std::nullopt) {
  proto::Message m;
  m.session = "s1";
  m.event = std::move(event);
  m.name = std::move(name);
  return *m.to_action();
}

// What the table expects: none, or the title and body.
struct Want {
  std::string title;
  std::string body;
};

TEST(MessageNotice, Table) {
  using E = proto::Event;
  struct Case {
    const char* what;
    std::string line;  // into #dev unless it names another target
    // Where the message is looked up afterwards, and the key expected of the notice. A private
    // line to ada is stored under its sender, so those rows say "bob" and not "ada".
    std::string conversation = "#dev";
    Prefs prefs = {};
    // The conversation on screen and whether the window is active. A notice is held back only when
    // both apply: "#DEV" with an active window silences a #dev message, while "#dev" with an
    // inactive window, or an active window showing another conversation, does not.
    NoticeContext context = {};
    // Left empty when the row expects no notice at all.
    std::optional<Want> want;
  };
  Prefs watched;
  // Written into the set directly, so the name must already be lower case, the form set_watched
  // and set_muted store.
  watched.watched.insert("#dev");
  Prefs muted;
  muted.muted.insert("#dev");
  // Copies the watched preferences and clears one switch through a member pointer, so #dev stays
  // watched and a single switch differs. That is why a mention with mentions off still gives a
  // notice in the table: the line also counts as a plain message in a watched channel.
  const auto off = [&](bool Prefs::* sw) {
    Prefs p = watched;
    p.*sw = false;
    return p;
  };
  // The notice body shortens the ten-character hash to seven, abcdef1, and adds the subject "fix
  // it".
  const std::string push = agent_text(E::Push{"main", "abcdef1234", false, {"fix it"}, {"a.c"}, {}, {}});
  const std::string commit = agent_text(E::Commit{"main", "abcdef1234", "tidy", {"a.c"}});
  // Commit and working events stay silent even in a watched channel, unlike a push.
  const std::string working = agent_text(E::Working{{"a.c"}, false, {}, {}, {}});
  // The agent's name joins the nick in the title, "bob/claude". When both are the same, as in the
  // next text, the title shows "bob" once.
  const std::string text = agent_text(E::Text{"all green"}, "claude");
  const std::string same_name = agent_text(E::Text{"hi"}, "bob");
  // In the action row the literal is split after \x01 because a hex escape takes in as many hex
  // digits as follow, and the A and C of ACTION are hex digits. The first row sends as ":ADA" to
  // show that the own nick is recognised in any case.
  const std::vector<Case> cases = {
      {"own nick, other case", ":ADA!u@h PRIVMSG #dev :hi ada", "#dev", {}, {}, std::nullopt},
      {"mention", ":bob!u@h PRIVMSG #dev :hi ada", "#dev", {}, {}, Want{"#dev · bob", "hi ada"}},
      {"mention, mentions off", ":bob!u@h PRIVMSG #dev :hi ada", "#dev", off(&Prefs::mentions), {},
       Want{"#dev · bob", "hi ada"}},
      {"no mention, not watched", ":bob!u@h PRIVMSG #dev :hi", "#dev", {}, {}, std::nullopt},
      {"muted mention", ":bob!u@h PRIVMSG #dev :hi ada", "#dev", muted, {}, std::nullopt},
      {"looking, window active", ":bob!u@h PRIVMSG #dev :hi ada", "#dev", {}, {"#DEV", true}, std::nullopt},
      {"looking, window inactive", ":bob!u@h PRIVMSG #dev :hi ada", "#dev", {}, {"#dev", false},
       Want{"#dev · bob", "hi ada"}},
      {"watched plain", ":bob!u@h PRIVMSG #dev :hi", "#dev", watched, {}, Want{"#dev · bob", "hi"}},
      {"watched plain, messages off", ":bob!u@h PRIVMSG #dev :hi", "#dev", off(&Prefs::messages), {}, std::nullopt},
      {"watched action", ":bob!u@h PRIVMSG #dev :\x01" "ACTION waves\x01", "#dev", watched, {},
       Want{"#dev · bob", "bob waves"}},
      {"watched notice", ":bob!u@h NOTICE #dev :heads up", "#dev", watched, {}, Want{"#dev · bob", "heads up"}},
      {"watched agent text", ":bob!u@h PRIVMSG #dev :" + text, "#dev", watched, {},
       Want{"#dev · bob/claude", "all green"}},
      {"agent name equal to the nick", ":bob!u@h PRIVMSG #dev :" + same_name, "#dev", watched, {},
       Want{"#dev · bob", "hi"}},
      {"watched working", ":bob!u@h PRIVMSG #dev :" + working, "#dev", watched, {}, std::nullopt},
      {"watched commit", ":bob!u@h PRIVMSG #dev :" + commit, "#dev", watched, {}, std::nullopt},
      {"watched push", ":bob!u@h PRIVMSG #dev :" + push, "#dev", watched, {},
       Want{"#dev · bob", "pushed main to abcdef1: fix it"}},
      {"watched push, pushes off", ":bob!u@h PRIVMSG #dev :" + push, "#dev", off(&Prefs::pushes), {}, std::nullopt},
      {"direct", ":bob!u@h PRIVMSG ada :hello there", "bob", {}, {}, Want{"bob", "hello there"}},
      {"direct, direct off", ":bob!u@h PRIVMSG ada :hello there", "bob", off(&Prefs::direct), {}, std::nullopt},
      {"direct, on screen elsewhere", ":bob!u@h PRIVMSG ada :yo", "bob", {}, {"#dev", true}, Want{"bob", "yo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh chat for each row keeps unread counts and messages of earlier rows out of the
    // result.
    chat::Chat chat = fixture_chat();
    // The id put in front of the line must come back as the notice's extra value.
    feed(chat, "@msgid=m1 " + c.line);
    const chat::ChatMessage& m = last(chat, c.conversation);
    auto got = session::message_notice(c.conversation, m, "ada", c.prefs, c.context);
    // What gives a notice is queued by the model's filter.
    if (got) {
      // The check runs one way only. The filter knows neither the own nick nor the screen, so it
      // may pass a message that gives no notice: the mention seen in an active window is one.
      EXPECT_TRUE(session::may_notify(c.conversation, m, c.prefs));
    }
    if (!c.want) {
      EXPECT_FALSE(got) << got->title;
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(got->key, c.conversation);
    EXPECT_EQ(got->title, c.want->title);
    EXPECT_EQ(got->body, c.want->body);
    EXPECT_EQ(got->extra, "m1");
  }
}

// Tests the filter alone, which gets the conversation, the message and the preferences. It can be
// wider than the notice itself: an action in unwatched #dev passes although it does not name ada,
// while a plain line there is stopped.
TEST(MessageNotice, TheFilterRulesOutWhatTheSwitchesForbid) {
  Prefs muted;
  muted.muted.insert("#dev");
  Prefs quiet;
  // #dev is not watched here, so with mentions off the line has no other ground to pass. In the
  // table above the same switch leaves a notice, because the channel is watched.
  quiet.mentions = false;
  Prefs no_direct;
  no_direct.direct = false;
  struct Case {
    const char* what;
    std::string line;
    std::string conversation;
    Prefs prefs;
    bool queued;
  };
  const std::vector<Case> cases = {
      {"plain, not watched", ":bob!u@h PRIVMSG #dev :hi", "#dev", {}, false},
      {"mention", ":bob!u@h PRIVMSG #dev :hi ada", "#dev", {}, true},
      {"mention, mentions off", ":bob!u@h PRIVMSG #dev :hi ada", "#dev", quiet, false},
      {"mention, muted", ":bob!u@h PRIVMSG #dev :hi ada", "#dev", muted, false},
      {"action", ":bob!u@h PRIVMSG #dev :\x01" "ACTION waves\x01", "#dev", {}, true},
      {"direct", ":bob!u@h PRIVMSG ada :yo", "bob", {}, true},
      {"direct, direct off", ":bob!u@h PRIVMSG ada :yo", "bob", no_direct, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chat::Chat chat = fixture_chat();
    feed(chat, c.line);
    EXPECT_EQ(session::may_notify(c.conversation, last(chat, c.conversation), c.prefs), c.queued);
  }
}

TEST(MessageNotice, HistoryAndEmptySenderRaiseNothing) {
  chat::Chat chat = fixture_chat();
  feed(chat, "BATCH +h chathistory #dev");
  // The batch tag ties the line to the batch opened just before, which marks it as history. It
  // must be fed between the opening and the closing line.
  feed(chat, "@batch=h;time=2025-06-15T10:00:00.000Z;msgid=old :bob!u@h PRIVMSG #dev :hi ada");
  feed(chat, "BATCH -h");
  const chat::ChatMessage& m = last(chat, "#dev");
  ASSERT_TRUE(m.history);
  EXPECT_FALSE(session::message_notice("#dev", m, "ada", {}, {}));
  // The copies change one field at a time. Clearing the history flag makes the mention raise a
  // notice, which shows that the flag alone held it back; clearing the sender then silences it
  // again.
  chat::ChatMessage anonymous = m;
  anonymous.history = false;
  EXPECT_TRUE(session::message_notice("#dev", anonymous, "ada", {}, {}));
  anonymous.sender.clear();
  EXPECT_FALSE(session::message_notice("#dev", anonymous, "ada", {}, {}));
}

TEST(PresenceNotice, Titles) {
  using core::ipc::Why;
  // Intent reads as "about to change"; Paths and an absent reason both read as "is changing".
  core::ipc::Overlap overlap{"#dev", "bob", {"a.c", "b.c"}, Why::Intent};
  auto n = session::overlap_notice_text(overlap, {}, {});
  ASSERT_TRUE(n);
  EXPECT_EQ(n->title, "bob is about to change your files");
  EXPECT_EQ(n->body, "a.c, b.c");
  EXPECT_EQ(n->key, "#dev");
  // An overlap does not come from a chat message, so there is no message id to carry.
  EXPECT_FALSE(n->extra);
  overlap.why = Why::Paths;
  EXPECT_EQ(session::overlap_notice_text(overlap, {}, {})->title, "bob is changing your files");
  overlap.why.reset();
  EXPECT_EQ(session::overlap_notice_text(overlap, {}, {})->title, "bob is changing your files");

  // The own worktree has no branch here, so the title names it by the last part of its path,
  // velk-wt. The line ranges decide nothing in the text: the body lists the file names only.
  core::ipc::Conflict conflict{"#dev", "bob", "main", {"/home/ada/src/velk-wt", std::nullopt},
                               {{"x.c", {{1, 2}}}, {"y.c", {{3, 3}}}}, std::nullopt};
  n = session::conflict_notice(conflict, {}, {});
  ASSERT_TRUE(n);
  EXPECT_EQ(n->title, "bob's push to main conflicts with velk-wt");
  EXPECT_EQ(n->body, "x.c, y.c");

  // "In different parts" is claimed only if each shared path is also in apart. Two of three is not
  // enough, and an empty path list must not count as all of them.
  struct Local {
    const char* what;
    std::vector<std::string> paths;
    std::vector<std::string> apart;
    bool same_lines;
    std::string title;
  };
  const std::vector<Local> locals = {
      {"three of three apart", {"a", "b", "c"}, {"a", "b", "c"}, false, "feat and src change the same files, in different parts"},
      {"two of three apart", {"a", "b", "c"}, {"a", "b"}, false, "feat and src change the same files"},
      {"no paths", {}, {}, false, "feat and src change the same files"},
      {"same lines", {"a", "b"}, {}, true, "feat and src change the same lines"},
  };
  for (const Local& l : locals) {
    SCOPED_TRACE(l.what);
    // The second worktree has no branch and its path ends in a slash, yet its label is "src".
    core::ipc::LocalOverlap lo{"#dev", {{{"/w/one", "feat"}, {"/w/src/", std::nullopt}}}, l.paths, {}, l.apart, {}};
    // With shared lines the title speaks of lines and the body narrows to the files that have
    // them: "b", although a and b are both shared.
    if (l.same_lines) lo.same_lines = {{"b", {{1, 1}}}};
    auto got = session::local_overlap_notice(lo, {}, {});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->title, l.title);
    EXPECT_EQ(got->body, l.same_lines ? "b" : fmt::format("{}", fmt::join(l.paths, ", ")));
  }
}

// The overlap says "#Dev" while the mute and the screen context use other spellings, so each check
// also shows that channel names are compared without regard to case.
TEST(PresenceNotice, SwitchesMutedAndOnScreen) {
  core::ipc::Overlap overlap{"#Dev", "bob", {"a.c"}, std::nullopt};
  Prefs prefs;
  prefs.overlaps = false;
  EXPECT_FALSE(session::overlap_notice_text(overlap, prefs, {}));
  // Resetting turns the overlaps switch back on, so the next refusal comes from the mute alone.
  prefs = {};
  prefs.set_muted("#DEV", true);
  EXPECT_FALSE(session::overlap_notice_text(overlap, prefs, {}));
  EXPECT_FALSE(session::overlap_notice_text(overlap, {}, {"#dev", true}));
  EXPECT_TRUE(session::overlap_notice_text(overlap, {}, {"#dev", false}));
}

// Folding must cover letters beyond ASCII: É is stored as é, and a differently cased spelling
// finds and removes the same entry.
TEST(Prefs, MutedAndWatchedSetsKeepLowerCase) {
  Prefs p;
  p.set_muted("#ÉQUIPE", true);
  p.set_watched("#Dev", true);
  EXPECT_EQ(p.muted, (std::set<std::string>{"#équipe"}));
  EXPECT_EQ(p.watched, (std::set<std::string>{"#dev"}));
  EXPECT_TRUE(p.is_muted("#Équipe"));
  EXPECT_TRUE(p.is_watched("#DEV"));
  EXPECT_FALSE(p.is_watched("#équipe"));
  p.set_muted("#équipE", false);
  p.set_watched("#DEV", false);
  EXPECT_TRUE(p.muted.empty());
  EXPECT_TRUE(p.watched.empty());
}

// The branch wins over the path; without one the last path part is used, and an empty path gives
// an empty label.
TEST(WorktreeLabel, BranchElsePathElseEmpty) {
  EXPECT_EQ(session::worktree_label({"/src/velk", "main"}), "main");
  EXPECT_EQ(session::worktree_label({"/src/velk", std::nullopt}), "velk");
  EXPECT_EQ(session::worktree_label({"", std::nullopt}), "");
}

// Seconds since the fixture clock's epoch point.
proto::UtcTime at(std::int64_t s) { return proto::UtcTime::from_unix(1'750'000'000 + s); }
// Keeps the nanoseconds, so the expected labels are computed from the same moment the card uses.
Instant instant(const proto::UtcTime& t) {
  return Instant(std::chrono::seconds(t.unix_seconds()) + std::chrono::nanoseconds(t.nanos));
}

// Feeds the whois replies 311, 330 and 317, then a machine and a message, and expects one card
// line for each group of facts in a fixed order. The idle time of 125 seconds shows as 2m. The
// clock labels are made with local_time_label, so the test does not hang on the time zone.
TEST(PersonCard, LinesInOrderAndStatus) {
  chat::Chat chat = fixture_chat();
  const proto::UtcTime now = at(0);
  feed(chat, ":irc 311 ada bob u h * :Bob Builder");
  feed(chat, ":irc 330 ada bob bobacct :is logged in as");
  feed(chat, fmt::format(":irc 317 ada bob 125 {} :seconds idle", at(-7200).unix_seconds()));
  feed(chat, ":bob-pc!u@h JOIN #dev");
  feed(chat, "@time=2025-06-15T15:30:00.000Z :bob!u@h PRIVMSG #dev :hi");
  PersonCard card = session::person_card(chat, "bob", now);
  EXPECT_EQ(card.title, "bob");
  const chat::PersonDetails d = chat.person_details("bob");
  // Both times are dereferenced below, so the test stops here if either is unset.
  ASSERT_TRUE(d.last_said_at && d.signed_on);
  EXPECT_EQ(card.lines, (std::vector<std::string>{
                            "Bob Builder",
                            "machines: bob-pc",
                            "account bobacct · idle 2m · on since " + local_time_label(instant(*d.signed_on), instant(now)),
                            "in #dev",
                            "last said " + local_time_label(instant(*d.last_said_at), instant(now)) + " in #dev",
                        }));
  EXPECT_FALSE(card.agent_line);
  EXPECT_EQ(card.status, PersonCard::Status(PersonCard::Here{}));
  feed(chat, ":bob!u@h AWAY :lunch");
  EXPECT_EQ(session::person_card(chat, "bob", now).status, PersonCard::Status(PersonCard::Away{"lunch"}));
  feed(chat, ":bob!u@h PART #dev");
  // An AWAY without text ends the away state, so the status that remains comes from bob having
  // left #dev.
  feed(chat, ":bob!u@h AWAY");
  EXPECT_EQ(session::person_card(chat, "bob", now).status, PersonCard::Status(PersonCard::Gone{}));
}

// Facts that are not known add no line, not an empty one. A nick the chat has not seen still gets
// a card, with just its title and the status Gone.
TEST(PersonCard, MissingFieldsLeaveLinesOut) {
  chat::Chat chat = fixture_chat();
  // A realname equal to the nick in another case shows no line.
  feed(chat, ":carol!u@h JOIN #dev");
  feed(chat, ":irc 311 ada carol u h * :CAROL");
  PersonCard card = session::person_card(chat, "carol", at(0));
  EXPECT_EQ(card.lines, (std::vector<std::string>{"in #dev"}));
  EXPECT_TRUE(card.groups.empty());

  PersonCard unknown = session::person_card(chat, "zed", at(0));
  EXPECT_EQ(unknown, (PersonCard{"zed", {}, {}, std::nullopt, PersonCard::Gone{}}));
}

TEST(PersonCard, AgentLineAndSessionFilter) {
  using E = proto::Event;
  chat::Chat chat = fixture_chat();
  feed(chat, ":bob-pc!u@h JOIN #dev");
  // Sends a "taking: " text as bob-pc under the given session. The part after the prefix is what
  // the card lists under "taken on".
  const auto claim = [&](std::string session, std::string task) {
    proto::Message m;
    m.session = std::move(session);
    m.event = E::Text{"taking: " + task};
    feed(chat, "@time=2025-06-15T14:00:00.000Z :bob-pc!u@h PRIVMSG #dev :" + *m.to_action());
  };
  claim("s1", "tests");
  claim("s2", "docs");
  // The plain card gathers the tasks of both sessions in a single group.
  PersonCard all = session::person_card(chat, "bob-pc", at(0));
  EXPECT_EQ(all.title, "bob · pc");
  EXPECT_EQ(all.agent_line, "Agent of bob, on pc");
  ASSERT_EQ(all.groups.size(), 1u);
  EXPECT_EQ(all.groups[0].first, "taken on");
  EXPECT_EQ(all.groups[0].second.size(), 2u);

  // The session is matched without regard to case but shown as it was passed in: "S1" finds the
  // task of s1. An unknown session leaves the groups empty, and an empty one adds nothing to the
  // agent line.
  PersonCard one = session::session_card(chat, "bob-pc", "S1", at(0));
  EXPECT_EQ(one.agent_line, "Agent of bob, on pc · S1");
  ASSERT_EQ(one.groups.size(), 1u);
  EXPECT_EQ(one.groups[0].second, (std::vector<std::string>{"tests"}));
  PersonCard none = session::session_card(chat, "bob-pc", "s9", at(0));
  EXPECT_TRUE(none.groups.empty());
  EXPECT_EQ(session::session_card(chat, "bob-pc", "", at(0)).agent_line, "Agent of bob, on pc");
}

}  // namespace
}  // namespace velk::desktop
