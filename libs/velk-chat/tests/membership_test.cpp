/*
 * Feeds raw IRC lines into a Chat model and checks how joins, parts, kicks, quits, nick changes
 * and invites alter its conversations, member lists and view. A test builds its own model, often
 * through in_dev, drives it with feed, and reads the lines the model sends in answer from feed's
 * return value. Helpers turn timelines, member lists and conversation lists into short words, so
 * one comparison covers content and order together. The order of the fed lines matters, because
 * each one acts on the state the earlier ones left. Lines tagged with an open chathistory batch
 * are replays and have to leave live state alone.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "chat_test_util.hpp"

namespace velk::chat {
namespace {

using testing::at;
using testing::feed;

using Lines = std::vector<std::string>;

// Formats the instant that at(seconds) returns, so a line tagged with rfc(5) can later be checked
// against at(5).
std::string rfc(std::int64_t seconds) { return proto::format_rfc3339_millis(at(seconds)); }

// One word per membership entry, for whole-timeline comparisons.
std::string describe(const ChatMessage& m) {
  // Each alternative that has a branch returns at once. A kind without one falls through to
  // "other", so an unexpected entry still shows up in a comparison.
  return std::visit(
      [&](const auto& k) -> std::string {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, MessageKind::Join>) return "join " + m.sender;
        // A missing reason prints as "-", while an empty one would print nothing after the colon.
        // The two stay distinct in the expected words.
        if constexpr (std::is_same_v<T, MessageKind::Part>) return "part " + m.sender + ":" + k.reason.value_or("-");
        if constexpr (std::is_same_v<T, MessageKind::Quit>) return "quit " + m.sender + ":" + k.reason.value_or("-");
        // The sender is the one who kicks and k.nick is the one removed, so "kick dave by bob:-"
        // means that bob removed dave.
        if constexpr (std::is_same_v<T, MessageKind::Kick>)
          return "kick " + k.nick + " by " + m.sender + ":" + k.reason.value_or("-");
        // The sender holds the old nick and k.nick the new one.
        if constexpr (std::is_same_v<T, MessageKind::Nick>) return "nick " + m.sender + ">" + k.nick;
        if constexpr (std::is_same_v<T, MessageKind::Info>) return "info " + k.text;
        if constexpr (std::is_same_v<T, MessageKind::Text>) return "text " + m.sender + ":" + k.text;
        return "other";
      },
      m.kind.value);
}

Lines entries(const Chat& chat, std::string_view name) {
  Lines out;
  const Conversation* c = chat.conversation(name);
  if (!c) return {"<none>"};
  for (const ChatMessage& m : c->messages) out.push_back(describe(m));
  return out;
}

// Dereferences the conversation without a check, so it must exist. The words follow the
// container's own order, which the tests expect to be by nick with the prefix ignored: "@bob"
// stands between "ada" and "carol".
Lines member_words(const Chat& chat, std::string_view name) {
  Lines out;
  for (const auto& [key, m] : chat.conversation(name)->members)
    out.push_back((m.prefix ? std::string(1, *m.prefix) : std::string()) + m.nick);
  return out;
}

// Gives the names in stored order, the order that indices such as chat.current refer to.
Lines names(const Chat& chat) {
  Lines out;
  for (const Conversation& c : chat.conversations) out.push_back(c.name);
  return out;
}

// ada in #dev with @bob, carol and +dave.
Chat in_dev() {
  // The own JOIN comes first because it creates #dev; the 353 line then supplies members with
  // their prefixes and 366 ends the list. None of this leaves a timeline entry, and later tests
  // rely on #dev starting out empty.
  Chat chat = testing::registered_chat("ada");
  feed(chat, ":ada!u@h JOIN #dev");
  feed(chat, ":srv 353 ada = #dev :ada @bob carol +dave");
  feed(chat, ":srv 366 ada #dev :End");
  return chat;
}

// ---- JOIN -----------------------------------------------------------------

TEST(Membership, OtherUsersJoin) {
  Chat chat = in_dev();
  // In an extended JOIN the account follows the channel and the realname comes last, so erin gets
  // the account "erin-acct".
  feed(chat, "@msgid=j1;time=" + rfc(5) + " :erin!e@h JOIN #dev erin-acct :Erin E");
  EXPECT_EQ(member_words(chat, "#dev"), (Lines{"ada", "@bob", "carol", "+dave", "erin"}));
  const ChatMessage& join = chat.conversation("#dev")->messages.back();
  EXPECT_EQ(describe(join), "join erin");
  EXPECT_EQ(join.msgid, "j1");
  EXPECT_EQ(join.time, at(5));
  // A join is recorded in the timeline but neither counts as unread nor raises a notification.
  EXPECT_EQ(chat.conversation("#dev")->unread, 0u);
  EXPECT_TRUE(chat.notifications.empty());

  // No conversation: only what extended-join tells about the nick.
  const std::size_t count = chat.conversations.size();
  // The "*" stands for no account. #ops has no conversation here and another user's join must not
  // create one, yet the realname and account state are still learned.
  feed(chat, ":guest-7f3a!g@h JOIN #ops * :Visitor");
  EXPECT_EQ(chat.conversations.size(), count);
  EXPECT_EQ(*chat.realname("guest-7f3a"), "Visitor");
  // The key is present with an empty value, meaning the nick is known to have no account. With the
  // key absent, at() would throw.
  EXPECT_EQ(chat.accounts.at("guest-7f3a"), std::nullopt);
  EXPECT_TRUE(chat.is_guest("guest-7f3a")) << "no account: the nick decides";
  EXPECT_EQ(chat.accounts.at("erin"), "erin-acct");
}

// One row of the opening table: the joins are fed in order, then current and auto_opened are
// compared with the model. The open_on_join value is the channel that was asked for before any
// join arrives.
struct OpenCase {
  const char* what;
  bool auto_open;
  std::optional<std::string> open_on_join;
  Lines joins;
  std::string current;
  bool auto_opened;
};

// Two ways of opening compete here. An asked channel opens when its own join arrives, whatever its
// case, and later joins do not displace it. With auto_open a channel opens by itself, and one that
// sorts lower may replace it: #alpha replaces #dev, but #zeta does not.
TEST(Membership, OwnJoinOpening) {
  const std::vector<OpenCase> cases = {
      {"the first channel from the server view", true, std::nullopt, {"#dev"}, "#dev", true},
      {"a lower channel replaces an auto-opened one", true, std::nullopt, {"#dev", "#alpha"}, "#alpha", true},
      {"a higher channel does not", true, std::nullopt, {"#dev", "#zeta"}, "#dev", true},
      {"a group never opens by itself", true, std::nullopt, {"#dm-abcdefghij"}, "server", false},
      {"nothing opens without auto_open", false, std::nullopt, {"#dev"}, "server", false},
      {"the asked channel opens, in any case", false, "#DEV", {"#alpha", "#dev"}, "#dev", false},
      {"after the asked one nothing opens by itself", true, "#zeta", {"#zeta", "#alpha"}, "#zeta", false},
  };
  for (const OpenCase& c : cases) {
    Chat chat = Chat::with_options("", "server", {}, ChatOptions::desktop(c.auto_open));
    chat.clock = [] { return at(0); };
    chat.on_registered(testing::summary("ada"));
    // Set before the joins are fed, since the matching join is what consumes it. In the "#DEV" row
    // the join of #alpha leaves the view alone, and #dev then matches and opens.
    chat.open_on_join = c.open_on_join;
    for (const std::string& name : c.joins) feed(chat, ":ada!u@h JOIN " + name);
    EXPECT_EQ(chat.conversations[chat.current].name, c.current) << c.what;
    EXPECT_EQ(chat.auto_opened, c.auto_opened) << c.what;
    // Holds for each row: the request was either never set or was used up by the matching join.
    // Left in place, it could open the channel again on a later rejoin.
    EXPECT_EQ(chat.open_on_join, std::nullopt) << c.what;
    // Joining and opening are separate, so the last channel counts as joined even in rows where
    // the view stays on the server.
    EXPECT_TRUE(chat.conversation(c.joins.back())->joined) << c.what;
  }
}

TEST(Membership, OwnJoinLines) {
  Chat chat = testing::registered_chat("ada");
  const Lines create = [&] {
    Lines out;
    // The lines are turned into text so that the group's name, which create_group picks, can be
    // read back from them.
    for (const Line& l : chat.create_group({"bob"})) out.push_back(l.to_text());
    return out;
  }();
  ASSERT_EQ(create.size(), 1u);
  // Drops the five characters of "JOIN " and keeps the group's name, which the rest of the test
  // builds its lines from.
  const std::string group = create[0].substr(5);
  // The asked group opens, and the invitees come after its setup.
  EXPECT_EQ(feed(chat, ":ada!u@h JOIN " + group),
            (Lines{"MODE " + group + " +si", "PRIVMSG ChanServ :REGISTER " + group,
                   "PRIVMSG ChanServ :AMODE " + group + " +v bob", "INVITE bob " + group,
                   "WHO " + group + " %tnfar,42", "CHATHISTORY LATEST " + group + " * 100"}));
  EXPECT_EQ(chat.conversations[chat.current].name, group);
  // The invitees wait in group_invites until the own join arrives. Once the setup lines are sent
  // the entry is gone, which is why the rejoin below sends no second round of invites.
  EXPECT_FALSE(chat.group_invites.contains(group));

  // A rejoin with held messages catches up after the newest msgid, starts
  // with the members reset to the own nick, and leaves the view alone.
  feed(chat, "@msgid=m9;time=" + rfc(9) + " :bob!b@h PRIVMSG " + group + " :hi");
  // Adds bob to the members, so that the reset to the own nick on the rejoin can be seen.
  feed(chat, ":srv 353 ada = " + group + " :ada bob");
  feed(chat, ":srv 366 ada " + group + " :End");
  // Moves the view off the group first; otherwise a rejoin that wrongly opened it would go
  // unnoticed.
  chat.open_conversation(*chat.conversation_index("server"));
  EXPECT_EQ(feed(chat, ":ada!u@h JOIN " + group),
            (Lines{"WHO " + group + " %tnfar,42", "CHATHISTORY LATEST " + group + " msgid=m9 100"}));
  EXPECT_EQ(member_words(chat, group), (Lines{"ada"}));
  EXPECT_EQ(chat.conversations[chat.current].name, "server");

  // A model whose registration reports no history asks for the member details with WHO but sends
  // no CHATHISTORY.
  Chat plain = Chat::with_options("", "server", {}, ChatOptions::desktop());
  plain.clock = [] { return at(0); };
  RegistrationSummary no_history = testing::summary("ada");
  no_history.history = false;
  plain.on_registered(no_history);
  EXPECT_EQ(feed(plain, ":ada!u@h JOIN #dev"), (Lines{"WHO #dev %tnfar,42"}));
}

// ---- PART, KICK and QUIT --------------------------------------------------

TEST(Membership, PartKickQuitEntries) {
  // Runs one script of departures against a channel and two direct conversations. bob shares #dev
  // with the user, while erin is known through a direct message alone.
  Chat chat = in_dev();
  // Marks bob as away, so the later check that he has no away message shows that his QUIT cleared
  // it.
  feed(chat, ":srv 301 ada bob :lunch");
  feed(chat, "@time=" + rfc(1) + " :erin!e@h PRIVMSG ada :hi");
  feed(chat, "@time=" + rfc(2) + " :bob!b@h PRIVMSG ada :hey");
  // Each pair holds extra tags and a raw line. The extra tags go in front of the time tag, so they
  // are either empty or end in a semicolon.
  const std::vector<std::pair<std::string, std::string>> script = {
      {"", ":carol!c@h PART #dev :bye"},
      {"", ":erin!e@h PART #dev :not a member"},
      {"msgid=k1;", ":bob!b@h KICK #dev dave :"},
      {"", ":bob!b@h QUIT :gone"},
      {"", ":erin!e@h QUIT"},
  };
  // Step i is stamped at 10 + i seconds, later than the messages at 1 and 2, so the entries follow
  // them in time order.
  for (std::size_t i = 0; i < script.size(); ++i)
    feed(chat, "@" + script[i].first + "time=" + rfc(10 + static_cast<std::int64_t>(i)) + " " + script[i].second);

  // Neither of erin's lines appears, because she was never a member of #dev. The kick was sent
  // with an empty reason and reads "-", so an empty reason is kept as none.
  EXPECT_EQ(entries(chat, "#dev"), (Lines{"part carol:bye", "kick dave by bob:-", "quit bob:gone"}));
  EXPECT_EQ(chat.conversation("#dev")->messages[1].msgid, "k1");
  EXPECT_EQ(member_words(chat, "#dev"), (Lines{"ada"}));
  // One QUIT is written to the shared channel and to the direct conversation alike.
  EXPECT_EQ(entries(chat, "bob"), (Lines{"text bob:hey", "quit bob:gone"}));
  EXPECT_EQ(entries(chat, "erin"), (Lines{"text erin:hi", "quit erin:-"})) << "a DM without a shared channel";
  EXPECT_EQ(chat.away_message("bob"), std::nullopt);
  // The sum of 2 comes from the two private messages, one for each peer; the quit entries add
  // nothing.
  EXPECT_EQ(chat.conversation("bob")->unread + chat.conversation("erin")->unread, 2u) << "entries count no unread";

  // After the user's own PART the conversation and its timeline stay, but joined turns false and
  // the members are cleared.
  feed(chat, "@time=" + rfc(20) + " :ada!u@h PART #dev");
  EXPECT_FALSE(chat.conversation("#dev")->joined);
  EXPECT_TRUE(chat.conversation("#dev")->members.empty());
  EXPECT_EQ(entries(chat, "#dev").back(), "part ada:-");

  Chat kicked = in_dev();
  // Being kicked ends in the same state as leaving: not joined, no members, and one entry that
  // tells why.
  feed(kicked, ":bob!b@h KICK #dev ada :out");
  EXPECT_FALSE(kicked.conversation("#dev")->joined);
  EXPECT_TRUE(kicked.conversation("#dev")->members.empty());
  EXPECT_EQ(entries(kicked, "#dev"), (Lines{"kick ada by bob:out"}));
}

// Replayed lines describe the past, so applying them would corrupt the present: an old PART would
// drop a current member and an old NICK would rename the user.
TEST(Membership, HistoryLinesChangeNoMembership) {
  const std::vector<std::string> lines = {
      ":erin!e@h JOIN #dev", ":bob!b@h PART #dev",       ":bob!b@h KICK #dev carol",
      ":bob!b@h QUIT :x",    ":ada!u@h NICK adb",        ":carol!c@h NICK caz",
      ":ada!u@h JOIN #new",  ":bob!b@h TOPIC #dev :new", ":ada!u@h PART #dev",
  };
  Chat chat = in_dev();
  // Opens the batch that the lines below refer to by batch=h. It is not closed in this test, so
  // the checks cover what happens as lines arrive and not what the batch delivers at its end.
  feed(chat, "BATCH +h chathistory #dev");
  // The checks run after each line on the same model, and the raw line is printed on failure, so
  // the first failure names the line that changed something.
  for (const std::string& raw : lines) {
    feed(chat, "@batch=h " + raw);
    EXPECT_EQ(member_words(chat, "#dev"), (Lines{"ada", "@bob", "carol", "+dave"})) << raw;
    EXPECT_TRUE(chat.conversation("#dev")->messages.empty()) << raw;
    EXPECT_TRUE(chat.conversation("#dev")->joined) << raw;
    EXPECT_EQ(chat.conversation("#dev")->topic, std::nullopt) << raw;
    EXPECT_EQ(chat.conversation("#new"), nullptr) << raw;
    EXPECT_EQ(chat.nick, "ada") << raw;
  }
}

// ---- NICK -----------------------------------------------------------------

TEST(Membership, OwnNickChange) {
  Chat chat = in_dev();
  feed(chat, "@time=" + rfc(3) + " :ada!u@h NICK adb");
  EXPECT_EQ(chat.nick, "adb");
  ASSERT_FALSE(chat.status.events.empty());
  // The event carries the time from the line's tag, 3 seconds, and an empty first field.
  EXPECT_EQ(chat.status.events.back(), (RecentEvent{"", "you are now adb", at(3)}));
  // The entry for the own nick is replaced and not added, so no "ada" is left behind.
  EXPECT_EQ(member_words(chat, "#dev"), (Lines{"adb", "@bob", "carol", "+dave"}));
  EXPECT_EQ(entries(chat, "#dev"), (Lines{"nick ada>adb"}));
  // Later lines from the new nick are the user's own.
  feed(chat, "@msgid=o1 :adb!u@h PRIVMSG bob :hello");
  EXPECT_EQ(entries(chat, "bob"), (Lines{"text adb:hello"}));
  EXPECT_EQ(chat.conversation("bob")->unread, 0u);
  EXPECT_TRUE(chat.notifications.empty());
}

// Conversations are kept sorted and chat.current is an index into them, so a rename that moves one
// has to correct the index as well. What is known about the peer must also move to the new nick.
TEST(Membership, PeerNickKeepsTheListSortedAndCurrent) {
  Chat chat = in_dev();
  // One line supplies both facts checked after the rename: the account from the tag and the
  // realname from SETNAME.
  feed(chat, "@account=bobacct :bob!b@h SETNAME :Bob B");
  feed(chat, ":srv 301 adb bob :lunch");
  for (const char* peer : {"bob", "carol", "dave"}) feed(chat, fmt::format(":{}!x@h PRIVMSG ada :hi", peer));
  chat.current = *chat.conversation_index("carol");
  EXPECT_EQ(names(chat), (Lines{"server", "#dev", "bob", "carol", "dave"}));

  // bob moves from index 2 to the end as zed, which shifts carol from 3 to 2. An uncorrected index
  // of 3 would now show dave.
  feed(chat, "@time=" + rfc(4) + " :bob!b@h NICK zed");
  EXPECT_EQ(names(chat), (Lines{"server", "#dev", "carol", "dave", "zed"}));
  EXPECT_EQ(chat.conversations[chat.current].name, "carol");
  // The prefix travels with the member, so @bob becomes @zed and sorts last.
  EXPECT_EQ(member_words(chat, "#dev"), (Lines{"ada", "carol", "+dave", "@zed"}));
  EXPECT_EQ(entries(chat, "#dev"), (Lines{"nick bob>zed"}));
  EXPECT_EQ(entries(chat, "zed"), (Lines{"text bob:hi", "nick bob>zed"}));
  EXPECT_EQ(chat.conversation("zed")->messages.back().msgid, std::nullopt);
  EXPECT_EQ(*chat.realname("zed"), "Bob B");
  EXPECT_EQ(chat.accounts.at("zed"), "bobacct");
  EXPECT_EQ(chat.away_message("zed"), "lunch");
  // The old nick's realname is removed and not just copied, so someone who takes the nick bob
  // later does not inherit it.
  EXPECT_EQ(chat.realname("bob"), nullptr);
  // The binary search of new conversations still finds its place.
  feed(chat, ":erin!e@h PRIVMSG ada :hi");
  EXPECT_EQ(names(chat), (Lines{"server", "#dev", "carol", "dave", "erin", "zed"}));
  EXPECT_EQ(chat.conversations[chat.current].name, "carol");

  // The current conversation is the renamed one.
  chat.current = *chat.conversation_index("carol");
  // This time the open conversation itself moves, from index 2 to wherever aaron sorts, and the
  // view has to follow it.
  feed(chat, ":carol!c@h NICK aaron");
  EXPECT_EQ(names(chat), (Lines{"server", "#dev", "aaron", "dave", "erin", "zed"}));
  EXPECT_EQ(chat.conversations[chat.current].name, "aaron");
}

// When the new nick already has a conversation, two histories have to become one: messages
// interleaved by time, with reactions, seen msgids, unread counts and read markers all carried
// over.
TEST(Membership, PeerNickOntoAnExistingDirectConversationMerges) {
  Chat chat = testing::registered_chat("ada", false);
  feed(chat, "@msgid=m1;time=" + rfc(10) + " :bob!b@h PRIVMSG ada :from bob");
  feed(chat, "@msgid=m2;time=" + rfc(20) + " :robert!r@h PRIVMSG ada :from robert");
  feed(chat, "@msgid=m4;time=" + rfc(40) + " :robert!r@h PRIVMSG ada :again");
  feed(chat, "@+draft/react=\xF0\x9F\x91\x8D;+draft/reply=m1 :bob!b@h TAGMSG ada");
  // With this marker at 5 bob's message at 10 is unread. The marker at 25 below leaves robert's
  // message at 40 unread but covers the one at 20, so each side brings one unread message.
  feed(chat, "MARKREAD bob timestamp=" + rfc(5));
  feed(chat, "MARKREAD robert timestamp=" + rfc(25));
  // No message has this msgid; the call just records it as redacted, which tests that such ids
  // survive the merge.
  chat.conversation("bob")->redact("gone", "ada");
  // Opens the conversation that is about to disappear, so the view has to end up on the one it
  // merges into.
  chat.current = *chat.conversation_index("bob");

  feed(chat, "@time=" + rfc(50) + " :bob!b@h NICK robert");
  EXPECT_EQ(names(chat), (Lines{"server", "robert"}));
  EXPECT_EQ(chat.conversations[chat.current].name, "robert");
  const Conversation& merged = *chat.conversation("robert");
  EXPECT_EQ(entries(chat, "robert"),
            (Lines{"text bob:from bob", "text robert:from robert", "text robert:again", "nick bob>robert"}));
  ASSERT_EQ(merged.reactions_of("m1").size(), 1u);
  EXPECT_EQ(merged.reactions_of("m1")[0].nicks, (std::vector<std::string>{"bob"}));
  EXPECT_TRUE(merged.has_msgid("m1"));
  EXPECT_TRUE(merged.has_msgid("gone")) << "a redacted msgid stays seen";
  // The counts are added, 1 + 1. Counting again from the merged marker at 25 would give 1, because
  // bob's message at 10 lies before it.
  EXPECT_EQ(merged.unread, 2u);
  // The later of the two markers, 5 and 25, is kept.
  EXPECT_EQ(merged.read_marker, at(25));

  // A copy of a message already held is not inserted twice.
  feed(chat, "@msgid=m1;time=" + rfc(10) + " :robert!r@h PRIVMSG ada :from bob");
  // Three texts and one nick entry remain. The msgid m1 came over from bob's side, so the copy is
  // recognised even though it now arrives from robert.
  EXPECT_EQ(chat.conversation("robert")->messages.size(), 4u);
}

// ---- INVITE ---------------------------------------------------------------

struct InviteCase {
  const char* what;
  // Prepares the model before the invite is fed; its own effects on the view are undone before the
  // check.
  std::function<void(Chat&)> setup;
  std::string invite;
  // The lines the model sends in answer to the invite; empty when it does not join.
  Lines answer;
  Lines info;  // Info entries of the current conversation
};

// A group invite from a person is joined at once, while one from a guest or an agent becomes an
// Info entry for the user to decide on. A replayed invite counts if it is newer than the read
// marker: at 20 seconds it is ignored with the marker at 30 and joined with it at 10.
TEST(Membership, Invitations) {
  const std::string group = "#dm-abcdefghij";
  const auto lines = [](Lines raw) {
    // Captures the lines by value, because the returned function outlives the parameter it was
    // built from.
    return [raw](Chat& chat) {
      for (const std::string& l : raw) feed(chat, l);
    };
  };
  const std::vector<InviteCase> cases = {
      {"a person", lines({}), ":carol!c@h INVITE ada " + group, {"JOIN " + group}, {}},
      {"a guest, known by its account", lines({}), "@account=guest-visitor :visitor!v@h INVITE ada " + group, {},
       {"info visitor invites you to " + group}},
      {"an agent of bob", lines({":bob-bot!b@h SETNAME :bob"}), ":bob-bot!b@h INVITE ada " + group, {},
       {"info bob-bot invites you to " + group}},
      {"a group already joined", lines({":ada!u@h JOIN " + group}), ":carol!c@h INVITE ada " + group, {}, {}},
      {"a group the user left", [&](Chat& chat) { chat.part(group, std::nullopt); },
       ":carol!c@h INVITE ada " + group, {}, {}},
      {"a group seen on history",
       lines({"MARKREAD " + group + " timestamp=" + rfc(30), "BATCH +h chathistory " + group}),
       "@batch=h;time=" + rfc(20) + " :carol!c@h INVITE ada " + group, {}, {}},
      {"a group not yet seen on history",
       lines({"MARKREAD " + group + " timestamp=" + rfc(10), "BATCH +h chathistory " + group}),
       "@batch=h;time=" + rfc(20) + " :carol!c@h INVITE ada " + group, {"JOIN " + group}, {}},
      {"another channel", lines({}), ":carol!c@h INVITE ada #ops", {}, {"info carol invites you to #ops"}},
      {"another channel on history", lines({"BATCH +h chathistory #ops"}), "@batch=h :carol!c@h INVITE ada #ops", {},
       {}},
      {"someone else invited", lines({}), ":carol!c@h INVITE bob " + group, {}, {}},
  };
  for (const InviteCase& c : cases) {
    Chat chat = testing::registered_chat("ada");
    // The group's conversation exists beforehand but is not joined, so its mere presence must not
    // stop the join.
    chat.ensure_conversation(group, ConversationKind::Channel);
    chat.current = *chat.conversation_index("server");
    c.setup(chat);
    // A setup that joins the group may have opened it. Info entries land in the current
    // conversation, so the view goes back to the server, where they are looked for.
    chat.current = *chat.conversation_index("server");
    EXPECT_EQ(feed(chat, c.invite), c.answer) << c.what;
    EXPECT_EQ(entries(chat, "server"), c.info) << c.what;
  }
}

}  // namespace
}  // namespace velk::chat
