/*
 * Feeds server lines one at a time to handle_line and checks what they change in the model: away
 * states, member lists, the channel list, metadata, read markers, topics and notices. The tests
 * mostly start from in_dev, whose open view is a joined #dev, so notices meant for the current
 * view can be read from there. Lines to send come back as the return value, which texts turns into
 * comparable strings.
 */
#include <gtest/gtest.h>

#include "chat_test_util.hpp"
#include "velk/chat/vendor.hpp"

namespace velk::chat {
namespace {

using testing::at;
using testing::line;

std::vector<std::string> texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(l.to_text());
  return out;
}

// Collects only the informational notices, so chat messages and topic changes in the same
// conversation do not disturb the expected list.
std::vector<std::string> infos(const Conversation& c) {
  std::vector<std::string> out;
  for (const ChatMessage& m : c.messages)
    if (auto* info = m.kind.get<MessageKind::Info>()) out.push_back(info->text);
  return out;
}

// Sets the joined flag by hand instead of feeding a JOIN, so the conversation starts without
// members or messages.
Chat in_dev() {
  Chat chat = testing::registered_chat("ada");
  chat.current = chat.ensure_conversation("#dev", ConversationKind::Channel);
  chat.conversations[chat.current].joined = true;
  return chat;
}

TEST(Replies, AwayRealnamesAndWhoFlags) {
  Chat chat = in_dev();
  chat.handle_line(line(":bob!b@h AWAY :lunch"));
  EXPECT_EQ(chat.away_message("bob"), "lunch");
  // G means away but carries no reason, so it must not wipe the one learnt from the AWAY line. H,
  // further down, clears it.
  chat.handle_line(line(":srv 352 ada #dev u h srv bob G :0"));
  EXPECT_EQ(chat.away_message("bob"), "lunch") << "G keeps a known message";
  // The last field holds the hop count and then the real name. With nothing after the count the
  // name is known to be empty, which differs from the null pointer of a nick never described.
  EXPECT_EQ(*chat.realname("bob"), "");
  chat.handle_line(line(":srv 352 ada #dev u h srv bob H :3 Bob Builder"));
  EXPECT_EQ(chat.away_message("bob"), std::nullopt);
  EXPECT_EQ(*chat.realname("bob"), "Bob Builder");
  // Carol has no earlier message, so G leaves an empty one that still marks her as away. An
  // account of 0 means not logged in and is stored as an entry without a value.
  chat.handle_line(line(":srv 354 ada 42 Carol G 0 :Carol C"));
  EXPECT_EQ(chat.away_message("carol"), "");
  EXPECT_EQ(chat.accounts.at("carol"), std::nullopt);
  chat.handle_line(line(":srv 354 ada 7 dave H dacct :Dave"));
  EXPECT_EQ(chat.realname("dave"), nullptr) << "another token changes nothing";
  chat.handle_line(line(":srv 301 ada erin :out"));
  EXPECT_EQ(chat.away_message("Erin"), "out");
  // An AWAY line without text means that the nick is back.
  chat.handle_line(line(":erin!e@h AWAY"));
  EXPECT_EQ(chat.away_message("erin"), std::nullopt);
  chat.handle_line(line(":erin!e@h SETNAME :Erin E"));
  EXPECT_EQ(*chat.realname("erin"), "Erin E");

  chat.set_away("brb");
  // The reply itself carries no reason, so the notice takes it from the text passed to set_away.
  chat.handle_line(line(":srv 306 ada :You have been marked as being away"));
  EXPECT_EQ(infos(chat.conversations[chat.current]).back(), "You're away: brb");
}

// Name lines collect until the end line, and the next burst replaces the list instead of adding to
// it. That is why bob, carol and dave are gone after the second one.
TEST(Replies, NamesBurstsReplaceMembers) {
  Chat chat = in_dev();
  chat.handle_line(line(":srv 353 ada = #dev :@bob carol"));
  chat.handle_line(line(":srv 353 ada = #dev :+dave"));
  chat.handle_line(line(":srv 366 ada #dev :End"));
  EXPECT_EQ(chat.conversation("#dev")->members.size(), 3u);
  // The double space must not produce a member with an empty nick, and the ~ has to end up in the
  // prefix, not in the key.
  chat.handle_line(line(":srv 353 ada = #dev :erin  ~ada"));
  chat.handle_line(line(":srv 366 ada #dev :End"));
  const auto& members = chat.conversation("#dev")->members;
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members.at("ada").prefix, '~');
  EXPECT_TRUE(members.contains("erin"));
}

TEST(Replies, ListEndJoinsWhatIsNeitherJoinedNorLeft) {
  Chat chat = Chat::with_options("", "server", {"#c", "#A"}, ChatOptions::desktop());
  chat.clock = [] { return at(0); };
  chat.on_registered(testing::summary("ada"));
  // The configured name is #A, so the joined check has to fold case or the channel would be joined
  // again.
  chat.conversations[chat.ensure_conversation("#a", ConversationKind::Channel)].joined = true;
  chat.part("#b", std::nullopt);
  chat.handle_line(line(":srv 322 ada #a 5 :topic"));
  chat.handle_line(line(":srv 322 ada #b x :topic"));
  // Of the configured #c and #A only #c is missing: #a is joined, and #b was parted on purpose.
  // That #c is not in the server's list does not matter.
  EXPECT_EQ(texts(chat.handle_line(line(":srv 323 ada :End"))), (std::vector<std::string>{"JOIN #c"}));
  // A member count that is not a number becomes 0, and the channel is still listed.
  EXPECT_EQ(chat.channel_list, (std::vector<ListedChannel>{{"#a", 5}, {"#b", 0}}));
  // Entries gather in listing and move to channel_list at the end line, so the buffer has to be
  // empty for the next run.
  EXPECT_TRUE(chat.listing.empty());

  Chat only = Chat::with_options("", "server", {}, ChatOptions::desktop());
  only.clock = [] { return at(0); };
  only.on_registered(testing::summary("ada"));
  only.conversations[only.ensure_conversation("#a", ConversationKind::Channel)].joined = true;
  only.part("#b", std::nullopt);
  only.handle_line(line(":srv 322 ada #a 5 :t"));
  only.handle_line(line(":srv 322 ada #b 2 :t"));
  EXPECT_TRUE(only.handle_line(line(":srv 323 ada :End")).empty());
  // The join is offered again because no JOIN for #c has come back since the first list.
  EXPECT_EQ(texts(chat.handle_line(line(":srv 323 ada :End"))), (std::vector<std::string>{"JOIN #c"}));
}

TEST(Replies, MetadataMarkreadAndTopic) {
  Chat chat = in_dev();
  chat.handle_line(line(":srv METADATA Bob display-name * :Bobby"));
  chat.handle_line(line(":srv 761 ada bob avatar * :https://media.test/b.png"));
  EXPECT_EQ(chat.metadata.at("bob"), (MetadataEntry{"Bobby", "https://media.test/b.png"}));
  // Without a value the key is cleared, where an empty value would have set it.
  chat.handle_line(line(":srv METADATA bob display-name *"));
  EXPECT_EQ(chat.metadata.at("bob").display_name, std::nullopt);
  chat.handle_line(line(fmt::format(":srv METADATA bob {} * 1", vendor::SIGNED_IN_KEY)));
  EXPECT_TRUE(chat.signed_in.at("bob"));
  // Of the two values tried, 1 reads as signed in and yes as not.
  chat.handle_line(line(fmt::format(":srv METADATA bob {} * yes", vendor::SIGNED_IN_KEY)));
  EXPECT_FALSE(chat.signed_in.at("bob"));
  // The line is too short to name a key, and it must not leave an empty entry behind.
  chat.handle_line(line(":srv METADATA carol"));
  EXPECT_FALSE(chat.metadata.contains("carol"));

  chat.handle_line(line("MARKREAD #DEV timestamp=2026-03-01T09:29:00.000Z"));
  EXPECT_EQ(chat.conversation("#dev")->read_marker, at(-60));
  // A star gives no time, so the marker already held stays.
  chat.handle_line(line("MARKREAD #dev *"));
  EXPECT_EQ(chat.conversation("#dev")->read_marker, at(-60));

  // The control bytes for bold are stripped. The escape ends before the p because p is no hex
  // digit; a word starting with a to f would be swallowed by it.
  chat.handle_line(line(":srv 332 ada #dev :\x02plans\x02"));
  EXPECT_EQ(chat.conversation("#dev")->topic, "plans");
  EXPECT_TRUE(chat.conversation("#dev")->messages.empty());
  chat.handle_line(line("@msgid=t1 :bob!b@h TOPIC #dev :"));
  // An empty topic clears the field, but the change is still recorded as a message. The numeric
  // above only reports the topic and adds none.
  EXPECT_EQ(chat.conversation("#dev")->topic, std::nullopt);
  EXPECT_EQ(chat.conversation("#dev")->messages.back().kind, MessageKind(MessageKind::Topic{""}));
}

TEST(Replies, TextOnlyReplies) {
  Chat chat = in_dev();
  chat.handle_line(line("FAIL CHATHISTORY INVALID_TARGET #x :No such target"));
  chat.handle_line(line("FAIL REDACT REDACT_FORBIDDEN #dev m1 :Not yours"));
  // With no parameters at all, the command and the text are both empty, and only the separator is
  // left in the notice.
  chat.handle_line(line("FAIL"));
  chat.handle_line(line(":srv 433 ada bob :Nickname is already in use"));
  // A missing message of the day is not worth a notice, so nothing from this line appears in the
  // list below.
  chat.handle_line(line(":srv 422 ada :MOTD File is missing"));
  EXPECT_EQ(infos(chat.conversations[chat.current]),
            (std::vector<std::string>{"CHATHISTORY: No such target", "couldn't trim the message: Not yours", ": ",
                                      "bob Nickname is already in use"}));

  chat.handle_line(line("ERROR :Closing \x02link\x02"));
  EXPECT_EQ(chat.status.events.back().text, "Closing link");
  // The notice is recognised inside a line of the message of the day, despite the leading dash and
  // the trailing spaces.
  chat.handle_line(line(
      ":srv 372 ada :- Debug logging is on: messages here, direct messages too, are logged for the organisation's "
      "owners.  "));
  EXPECT_EQ(chat.debug_logging, proto::DebugLogging::everywhere);
  // An ordinary line must not reset what the notice has set.
  chat.handle_line(line(":srv 372 ada :- welcome"));
  EXPECT_EQ(chat.debug_logging, proto::DebugLogging::everywhere);
}

}  // namespace
}  // namespace velk::chat
