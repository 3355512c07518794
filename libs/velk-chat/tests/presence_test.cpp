/*
 * Drives Presence directly, without a Chat, by applying protocol messages with a channel, a nick
 * and a time, then reading back members, claims, intents and overlaps. Small builders make the
 * messages, and member_paths flattens the working reports into strings that compare easily.
 * Messages have to be applied in the order shown, because a report may replace, extend or end what
 * earlier ones set up. Times are plain numbers passed in by the caller, so expiry is tested
 * without a clock.
 */
#include "velk/chat/presence.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "chat_test_util.hpp"

namespace velk::chat {
namespace {

using proto::Event;
using testing::working_message;

// Builds one numbered piece of a split report. The continued flag stays off, so only the number
// and count tie the pieces together. std::get throws if the message does not hold a Working event.
proto::Message part(std::vector<std::string> paths, std::uint32_t number, std::uint32_t count,
                    std::optional<std::string> worktree = std::nullopt) {
  proto::Message m = working_message("s1", std::move(paths), false, std::move(worktree));
  std::get<Event::Working>(m.event.value).part = std::pair(number, count);
  return m;
}

// Claims are opened and closed by words at the start of ordinary text, so this builder serves for
// both.
proto::Message text_event(std::string session, std::string body) {
  proto::Message m;
  m.session = std::move(session);
  m.event = Event::Text{std::move(body)};
  return m;
}

// An intent can end in two ways: lasts counts from the time passed to apply_message, while expires
// is a point in time itself. With neither it stays visible.
proto::Message intent_event(std::string session, std::optional<std::uint64_t> lasts,
                            std::optional<std::uint64_t> expires = std::nullopt) {
  proto::Message m;
  m.session = std::move(session);
  // The aggregate takes expires before lasts, the reverse of this function's parameters. Both have
  // the same type, so a swap would still compile.
  m.event = Event::Intent{"refactor", {"src/a"}, expires, lasts};
  return m;
}

// Gives nick:worktree:path for each path, with a dash where there is no worktree. A member without
// paths yields no string, so the tests for an empty channel ask members instead.
std::vector<std::string> member_paths(const Presence& p, std::string_view channel) {
  std::vector<std::string> out;
  for (const Member& m : p.members(channel)) {
    for (const std::string& path : m.paths) out.push_back(m.nick + ":" + m.name.value_or("-") + ":" + path);
  }
  return out;
}

TEST(Presence, WorkingReportsReplaceOrAddPerWorktree) {
  Presence p;
  // The paths go in as b, a and are expected back sorted.
  p.apply_message("#dev", "ada-bot", working_message("s1", {"b", "a"}, false, "wt1"), 100);
  // The true flag marks a continued report, which adds wt2 beside wt1. The fresh report for wt3
  // further down drops both.
  p.apply_message("#dev", "ada-bot", working_message("s1", {"c"}, true, "wt2"), 100);
  EXPECT_EQ(member_paths(p, "#dev"), (std::vector<std::string>{"ada-bot:wt1:a", "ada-bot:wt1:b", "ada-bot:wt2:c"}));
  p.apply_message("#dev", "ada-bot", working_message("s1", {"d"}, false, "wt3"), 100);
  EXPECT_EQ(member_paths(p, "#dev"), (std::vector<std::string>{"ada-bot:wt3:d"}));
  // A continued report without paths for a new worktree is dropped at once.
  p.apply_message("#dev", "ada-bot", working_message("s1", {}, true, "wt4"), 100);
  EXPECT_EQ(member_paths(p, "#dev"), (std::vector<std::string>{"ada-bot:wt3:d"}));
  // A fresh empty report takes the nick out.
  p.apply_message("#dev", "ada-bot", working_message("s1", {}), 100);
  EXPECT_TRUE(p.members("#dev").empty());
  // The channel's own entry stays behind, empty. If it were erased as well, at would throw here.
  EXPECT_TRUE(p.changing.at("#dev").empty());

  proto::Message watcher = working_message("watcher", {"x"});
  watcher.name = "Watcher";
  p.apply_message("#dev", "eve", watcher, 100);
  ASSERT_EQ(p.members("#dev").size(), 1u);
  // A report from the watcher session lists the nick, but neither the session nor its name is
  // shown for it.
  EXPECT_EQ(p.members("#dev")[0].session, std::nullopt);
  EXPECT_EQ(p.members("#dev")[0].session_name, std::nullopt);
}

// A split report takes effect only when its last part arrives with none missing before it. Until
// then the earlier report stands: after 1/3 and 3/3 the path is still old, while 1/3, 2/3, 3/3
// give p1, p2 and p3 together.
TEST(Presence, MultiPartReportsApplyOnlyInSequence) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> parts;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"1/3 2/3 3/3", {{1, 3}, {2, 3}, {3, 3}}, {"bob:-:p1", "bob:-:p2", "bob:-:p3"}},
      {"1/3 3/3", {{1, 3}, {3, 3}}, {"bob:-:old"}},
      {"2/3", {{2, 3}}, {"bob:-:old"}},
      {"1/1", {{1, 1}}, {"bob:-:p1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Presence p;
    p.apply_message("#dev", "bob", working_message("s1", {"old"}), 1);
    for (auto [n, count] : c.parts) p.apply_message("#dev", "bob", part({"p" + std::to_string(n)}, n, count), 1);
    EXPECT_EQ(member_paths(p, "#dev"), c.paths);
    // After several parts the buffer has to be empty, whether the report was completed or broken
    // by a gap. Rows with a single part are exempt, because a lone part may still be waiting for
    // others.
    EXPECT_TRUE(p.partial_reports.empty() || c.parts.size() == 1);
  }
}

TEST(Presence, ClaimWords) {
  Presence p;
  // A missing task means that no claim is expected, except in the row with the bare word, which
  // the loop handles by itself.
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"taking: fix the build", "fix the build"},
      {"  taking:   spaced task \n", "spaced task"},
      {"taking:", std::nullopt},  // 7 bytes is "longer than 6": an empty task
      {"Taking: shouted", std::nullopt},
      {"TAKING: shouted", std::nullopt},
  };
  for (auto [text, task] : cases) {
    // Each row gets its own Presence, so a claim left by one row cannot hide a failure in the
    // next. The outer p serves the sequence after the loop.
    Presence q;
    q.apply_message("#dev", "ada-bot", text_event("s1", std::string(text)), 5);
    const auto claims = q.claims_of("#dev");
    // This row has no task in the table, just like the rejected ones, so it must be picked out by
    // its text before the task is looked at.
    if (text == "taking:") {
      ASSERT_EQ(claims.size(), 1u);
      EXPECT_EQ(claims[0].task, "");
    } else if (task) {
      ASSERT_EQ(claims.size(), 1u) << text;
      EXPECT_EQ(claims[0].task, *task);
      EXPECT_EQ(claims[0].since, 5u);
    } else {
      EXPECT_TRUE(claims.empty()) << text;
    }
  }

  // One nick holds a claim and an intent in each of two sessions, so ending one session must leave
  // the other untouched.
  p.apply_message("#dev", "ada-bot", text_event("s1", "taking: one"), 1);
  p.apply_message("#dev", "ada-bot", text_event("s2", "taking: two"), 1);
  p.apply_message("#dev", "ada-bot", intent_event("s1", std::nullopt), 1);
  p.apply_message("#dev", "ada-bot", intent_event("s2", std::nullopt), 1);
  // Neither line ends the claim: the first lacks the colon and the second has a capital letter.
  p.apply_message("#dev", "ada-bot", text_event("s1", "done"), 1);
  p.apply_message("#dev", "ada-bot", text_event("s1", "Done: x"), 1);
  EXPECT_EQ(p.claims_of("#dev").size(), 2u);
  // Leading space is allowed. The word ends both the claim and the intent of its own session,
  // which leaves s2.
  p.apply_message("#dev", "ada-bot", text_event("s1", " done: finished"), 1);
  ASSERT_EQ(p.claims_of("#dev").size(), 1u);
  EXPECT_EQ(p.claims_of("#dev")[0].session, "s2");
  ASSERT_EQ(p.intents_at("#dev", 1).size(), 1u);
  EXPECT_EQ(p.intents_at("#dev", 1)[0].session, "s2");
  // The other closing word works with nothing after its colon.
  p.apply_message("#dev", "ada-bot", text_event("s2", "dropped:"), 1);
  EXPECT_TRUE(p.claims_of("#dev").empty());
  EXPECT_TRUE(p.intents_at("#dev", 1).empty());
}

TEST(Presence, IntentsExpireWithoutOverflow) {
  Presence p;
  // The expiry is 1000 + 0, and an intent is visible only while now is below its expiry, so it is
  // hidden in the very second it was made.
  p.apply_message("#dev", "a", intent_event("s1", 0), 1000);
  EXPECT_TRUE(p.intents_at("#dev", 1000).empty()) << "lasts 0 is hidden at once";
  // A plain sum would wrap around to 999 and hide the intent at once. The expiry is held at the
  // largest value instead.
  p.apply_message("#dev", "b", intent_event("s1", std::numeric_limits<std::uint64_t>::max()), 1000);
  p.apply_message("#dev", "c", intent_event("s1", std::nullopt), 1000);
  p.apply_message("#dev", "d", intent_event("s1", 10), 1000);
  p.apply_message("#dev", "e", intent_event("s1", std::nullopt, 1005), 1000);
  const auto nicks = [&](std::uint64_t now) {
    std::vector<std::string> out;
    for (const Intent& i : p.intents_at("#dev", now)) out.push_back(i.nick);
    return out;
  };
  EXPECT_EQ(nicks(1004), (std::vector<std::string>{"b", "c", "d", "e"}));
  EXPECT_EQ(nicks(1005), (std::vector<std::string>{"b", "c", "d"}));
  // This time is one below the largest value, so b's capped expiry still lies ahead, and c has no
  // expiry at all. The intent of d ended at 1010.
  EXPECT_EQ(nicks(~0ull - 1), (std::vector<std::string>{"b", "c"})) << "a saturated expiry never wraps";
  // Four, not five: the intent of a had already expired when b's arrived, and was purged then.
  EXPECT_EQ(p.intents.at("#dev").size(), 4u) << "expired intents stay until the next intent";
  // A new intent purges the expired ones of every nick in the channel.
  p.apply_message("#dev", "f", intent_event("s1", 1), 2000);
  // At 2000 the intents of d and e are past and go, leaving b, c and the new one of f.
  EXPECT_EQ(p.intents.at("#dev").size(), 3u);
}

// An overlap needs two different nicks on the same path in the same channel. One nick in two
// worktrees does not count, although src/a is listed twice.
TEST(Presence, OverlapsAcrossNicksNotAcrossWorktrees) {
  Presence p;
  p.apply_message("#dev", "ada-bot", working_message("s1", {"src/a", "src/b"}, false, "wt1"), 1);
  p.apply_message("#dev", "ada-bot", working_message("s1", {"src/a"}, true, "wt2"), 1);
  EXPECT_TRUE(p.overlaps("#dev").empty()) << "one nick in two worktrees";
  p.apply_message("#dev", "eve-bot", working_message("s9", {"src/a", "src/c"}), 1);
  // This path matches src/b of ada-bot in the other channel, and has to stay out of the result for
  // #dev.
  p.apply_message("#ops", "zed", working_message("s9", {"src/b"}), 1);
  EXPECT_EQ(p.overlaps("#dev"),
            (std::vector<PathOverlap>{{"src/a", {"ada-bot", "eve-bot"}}}));
  EXPECT_TRUE(p.overlaps("#none").empty());
}

// Removal from a channel takes the nick's reports and claims there only, while remove_nick reaches
// the remaining channels. Nicks are compared byte for byte, so callers must pass the same spelling
// that was used when the messages were applied.
TEST(Presence, RemovalsAndRenames) {
  Presence p;
  p.apply_message("#dev", "bob", working_message("s1", {"x"}), 1);
  p.apply_message("#dev", "bob", text_event("s1", "taking: t1"), 1);
  p.apply_message("#ops", "bob", text_event("s1", "taking: t2"), 1);
  p.remove_member("#dev", "BOB");
  EXPECT_EQ(p.members("#dev").size(), 1u) << "keys are exact bytes";
  p.remove_member("#dev", "bob");
  EXPECT_TRUE(p.members("#dev").empty());
  EXPECT_TRUE(p.claims_of("#dev").empty());
  EXPECT_EQ(p.claims_of("#ops").size(), 1u);
  p.remove_nick("bob");
  EXPECT_TRUE(p.claims_of("#ops").empty());

  // Renaming onto a nick that holds a claim of the same session replaces it.
  proto::Message named = text_event("s1", "taking: old");
  named.name = "Old name";
  p.apply_message("#dev", "new", named, 1);
  p.apply_message("#dev", "old", text_event("s1", "taking: moved"), 2);
  p.apply_message("#dev", "old", working_message("s1", {"y"}), 2);
  // Both nicks now hold a claim for s1 in this channel. The one being moved survives, so a single
  // claim is left with the task moved.
  p.rename("old", "new");
  const auto claims = p.claims_of("#dev");
  ASSERT_EQ(claims.size(), 1u);
  EXPECT_EQ(claims[0].nick, "new");
  EXPECT_EQ(claims[0].task, "moved");
  // The messages of old carried no session name. The name shown was stored for new and s1, and the
  // moved claim picks it up under that key.
  EXPECT_EQ(claims[0].session_name, "Old name") << "names stay keyed by (nick, session)";
  EXPECT_EQ(member_paths(p, "#dev"), (std::vector<std::string>{"new:-:y"}));
}

TEST(Presence, ClaimsSortBySinceStably) {
  Presence p;
  p.apply_message("#dev", "zed", text_event("s1", "taking: late"), 9);
  p.apply_message("#dev", "bob", text_event("s2", "taking: b2"), 5);
  // Applied after b2 with the same time, yet expected before it: ties follow the order of nick and
  // session, not of arrival.
  p.apply_message("#dev", "bob", text_event("s1", "taking: b1"), 5);
  std::vector<std::string> tasks;
  for (const Claim& c : p.claims_of("#dev")) tasks.push_back(c.task);
  EXPECT_EQ(tasks, (std::vector<std::string>{"b1", "b2", "late"}));
}

// Two paths overlap when they are equal or one is a directory above the other. Leading ./ and
// trailing slashes do not count, and an empty path or a single dot covers everything. The match
// has to end at a slash, so src/a and src/ab stay apart although one is a prefix of the other.
TEST(PathsOverlap, Table) {
  const std::tuple<std::string_view, std::string_view, bool> cases[] = {
      {"./src/", "src", true},   {"src", "src/a.rs", true}, {"", "any/path", true}, {".", "x", true},
      {"././a", "a/", true},     {"src/a", "src/ab", false}, {"src/ab", "src/a", false}, {"a", "b", false},
      {"src//", "src/x", true}};
  for (auto [a, b, want] : cases) EXPECT_EQ(paths_overlap(a, b), want) << a << " vs " << b;
}

}  // namespace
}  // namespace velk::chat
