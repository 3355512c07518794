/*
 * Checks the functions that judge nicks and channel names: whether a text mentions a nick, what
 * kind of user a nick stands for, and how session names and agent nicks split in two. The tests
 * walk tables of inputs and print the failing input. The mention search gets the most cases, since
 * its answer must not depend on letter case, on where the nick stands or on how long the text is.
 */
#include "velk/irc/names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velk::irc {
namespace {

using Pair = std::optional<std::pair<std::string_view, std::string_view>>;

// A match counts when neither neighbour is a nick character; letters, digits, '_' and '-' are such
// characters, '@', '!' and ',' are not. A rejected match doesn't end the search: in "bob-bob bob"
// the first two fall to the hyphen and the third, after a space, counts. An empty nick gives
// false.
TEST(Names, Mentions) {
  struct Case {
    std::string_view text, nick;
    bool want;
  };
  for (const Case& c : {
           Case{"hey bob!", "Bob", true},
           Case{"bobby", "bob", false},
           Case{"bob_2", "bob", false},
           Case{"x-bob", "bob", false},
           Case{"@bob", "bob", true},
           Case{"bob-bob bob", "bob", true},
           Case{"bob-bob", "bob", false},
           Case{"bob", "", false},
           Case{"", "bob", false},
           Case{"BOB", "bob", true},
           Case{"ÉMILE, look", "émile", true},     // full lower-casing
           Case{"émilex", "émile", false},
           Case{"éanna", "anna", false},           // a letter before
           Case{"→anna←", "anna", true},           // arrows are no nick characters
           Case{"anna٣", "anna", false},           // a digit (Nd) after
           Case{"annaⅫ", "anna", false},           // a letter number (Nl) after
           Case{"anna²", "anna", false},           // another number (No) after
           Case{"İbo", "i̇bo", true},               // U+0130 lower-cases to two characters
           // Long texts, searched eight places at a time.
           Case{"the build is green again and adam is here", "ada", false},
           Case{"the build is green again and ADA is here", "ada", true},
           Case{"the build is green again and adam is here, ada", "ada", true},
           Case{"a long text without the nick anywhere in it at all", "bob", false},
           Case{"a long text that ends with the nick, Bob", "bob", true},
           Case{"a long text that ends with the nick, Bobs", "bob", false},
           Case{"ping for the bot named [bot] in a long line", "[bot]", true},
           Case{"ping for the bot named {bot] in a long line", "[bot]", false},
           Case{"a single letter nick in a long text: x", "X", true},
           Case{"a single letter nick in a long text: xy", "x", false},
           Case{"more than eight bytes before ÉMILE", "émile", true},
       })
    EXPECT_EQ(mentions(c.text, c.nick), c.want) << c.text << " / " << c.nick;
}

// Long texts are searched eight places at a time: the nick is found at any
// offset, in either case, and a longer word is still no mention.
TEST(Names, MentionsAtEveryOffset) {
  // With 60 characters the loop runs 61 times, so the nick starts at every remainder of eight.
  const std::string filler = "the build on main is green again and the flaky test is fixed";
  for (std::size_t at = 0; at <= filler.size(); ++at) {
    // At 0 there is no space, so the nick opens the text; elsewhere the space keeps the cut word
    // from touching it.
    const std::string before = filler.substr(0, at) + (at ? " " : "");
    const std::string after = " " + filler.substr(at);
    EXPECT_TRUE(mentions(before + "Ada" + after, "ada")) << at;
    EXPECT_TRUE(mentions(before + "[bot]" + after, "[BOT]")) << at;
    EXPECT_FALSE(mentions(before + "adam" + after, "ada")) << at;
    // '[' and '{' differ in the same bit (0x20) as a capital and its small letter, so folding case
    // by that bit alone would take them for equal.
    EXPECT_FALSE(mentions(before + "{bot]" + after, "[bot]")) << at;
    // At the very end, where the last sixteen places are searched at once.
    for (auto* search : {&mentions, &mentions_ascii}) {
      EXPECT_TRUE(search(before + "Ada", "ada")) << at;
      EXPECT_TRUE(search(before + "X", "x")) << at;
      EXPECT_FALSE(search(before + "Adam", "ada")) << at;
      EXPECT_FALSE(search(before + "Xy", "x")) << at;
    }
  }
}

TEST(Names, NickKind) {
  struct Case {
    std::string_view nick;
    NickKind want;
  };
  // "velk" itself or the start "velk-" makes an App, whatever the case. Otherwise a hyphen with
  // text on both sides makes an Agent, though guest-4711 stays a Person.
  for (const Case& c : {Case{"VELK", NickKind::App}, Case{"velk-bot", NickKind::App}, Case{"velk-", NickKind::App},
                        Case{"velkbot", NickKind::Person}, Case{"guest-4711", NickKind::Person},
                        Case{"alice-worker", NickKind::Agent}, Case{"a-b-c", NickKind::Agent},
                        Case{"-alice", NickKind::Person}, Case{"alice-", NickKind::Person},
                        Case{"alice", NickKind::Person}, Case{"", NickKind::Person}})
    EXPECT_EQ(nick_kind(c.nick), c.want) << c.nick;
}

TEST(Names, SplitSessionName) {
  // The first slash splits, so later ones stay in the second part.
  EXPECT_EQ(split_session_name("alice-worker/s1"), Pair(std::pair("alice-worker", "s1")));
  EXPECT_EQ(split_session_name("a/b/c"), Pair(std::pair("a", "b/c")));
  for (std::string_view name : {"#a/b", "&a/b", "/s1", "alice/", "alice", ""})
    EXPECT_EQ(split_session_name(name), std::nullopt) << name;
}

TEST(Names, AgentSuffix) {
  // The owner is trimmed and compared without case, but the first part is taken from the nick: "
  // alice " gives "Alice".
  EXPECT_EQ(agent_suffix("Alice-worker", " alice "), Pair(std::pair("Alice", "worker")));
  EXPECT_EQ(agent_suffix("alice-w-2", "alice"), Pair(std::pair("alice", "w-2")));
  struct Case {
    std::string_view nick;
    std::optional<std::string_view> owner;
  };
  // No result without a suffix after the hyphen, or with a missing or blank owner.
  for (const Case& c : {Case{"alice", "alice"}, Case{"alice-", "alice"}, Case{"alice-x", std::nullopt},
                        Case{"alice-x", " \t"}, Case{"alicex", "alice"}, Case{"bob-x", "alice"}, Case{"al", "alice"}})
    EXPECT_EQ(agent_suffix(c.nick, c.owner), std::nullopt) << c.nick;
}

TEST(Names, ServiceAndChannelNames) {
  for (std::string_view n : {"NickServ", "nickserv", "CHANSERV", "HostServ", "histserv"})
    EXPECT_TRUE(is_service_nick(n)) << n;
  for (std::string_view n : {"NickServ2", "MemoServ", "Nick", ""}) EXPECT_FALSE(is_service_nick(n)) << n;
  for (std::string_view n : {"#a", "&a", "#"}) EXPECT_TRUE(is_channel_name(n)) << n;
  for (std::string_view n : {"", "a#", "!a", "+a"}) EXPECT_FALSE(is_channel_name(n)) << n;
  // Only ASCII letters change: B, C and D become small, 'À' keeps its bytes.
  EXPECT_EQ(to_ascii_lowercase("ÀBC-Déf"), "Àbc-déf");
}

}  // namespace
}  // namespace velk::irc
