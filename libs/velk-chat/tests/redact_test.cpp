/*
 * Checks who may take a message out of a conversation with a REDACT line, and that its
 * notification and unread mention go with it. The fixture holds three messages, c1, b1 and a1, in
 * three different conversations, and holds and queued look for them by msgid. A redaction changes
 * the chat, so each table row starts from a new fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "chat_test_util.hpp"

namespace velk::chat {
namespace {

using testing::feed;
using testing::line;

// A conversation that does not exist counts as not holding the message. The table test therefore
// asserts that the message is there before it checks that it has gone.
bool holds(const Chat& chat, std::string_view name, std::string_view msgid) {
  const Conversation* c = chat.conversation(name);
  return c && std::ranges::any_of(c->messages, [&](const ChatMessage& m) { return m.msgid == msgid; });
}

bool queued(const Chat& chat, std::string_view msgid) {
  return std::ranges::any_of(chat.notifications, [&](const Notification& n) { return n.message.msgid == msgid; });
}

// ada on the server view; #dev with ~ada @bob carol +dave, carol's c1 there;
// bob's b1 to ada; ada's a1 in her agent's session ada-bot/s1.
Chat fixture() {
  Chat chat = testing::registered_chat("ada");
  chat.options.auto_open = false;
  feed(chat, ":ada!u@h JOIN #dev");
  feed(chat, ":srv 353 ada = #dev :~ada @bob carol +dave");
  feed(chat, ":srv 366 ada #dev :End");
  // The text addresses ada by name, so it counts as an unread mention and queues a notification.
  // The table test relies on both.
  feed(chat, "@msgid=c1 :carol!c@h PRIVMSG #dev :ada: a typo");
  feed(chat, "@msgid=b1 :bob!b@h PRIVMSG ada :psst");
  chat.ensure_sub_conversation("ada-bot", "s1");
  // The text names session s1, which places the message in the sub-conversation made just above.
  feed(chat, "@msgid=a1 :ada!u@h PRIVMSG ada-bot :/agent s1 do it");
  return chat;
}

// The conversation to look in is given apart from the raw line, because some rows send the
// redaction to a different target than the one that holds the message.
struct RedactCase {
  const char* what;
  std::string raw;
  std::string where;
  std::string msgid;
  bool removed;
};

TEST(Redact, OnlyWhoMayWhereTheLinePoints) {
  // The sender has to be the author, a channel operator or the server; voice is not enough. The
  // message is also looked for only where the line points: a line from carol to ada means their
  // direct conversation, so c1 in #dev stays even though carol wrote it.
  const std::vector<RedactCase> cases = {
      {"the author", ":carol!c@h REDACT #dev c1", "#dev", "c1", true},
      {"the author in another case", ":CAROL!c@h REDACT #DEV c1 :oops", "#dev", "c1", true},
      {"an operator", ":bob!b@h REDACT #dev c1", "#dev", "c1", true},
      {"the server", ":irc.example REDACT #dev c1", "#dev", "c1", true},
      {"a voiced member", ":dave!d@h REDACT #dev c1", "#dev", "c1", false},
      {"someone outside the channel", ":eve!e@h REDACT #dev c1", "#dev", "c1", false},
      {"a line to the user naming a channel's msgid", ":carol!c@h REDACT ada c1", "#dev", "c1", false},
      {"a direct peer", ":bob!b@h REDACT ada b1", "bob", "b1", true},
      {"a direct peer naming another's msgid", ":bob!b@h REDACT ada a1", "ada-bot/s1", "a1", false},
      {"the user in an agent session", ":ada!u@h REDACT ada-bot a1", "ada-bot/s1", "a1", true},
  };
  for (const RedactCase& c : cases) {
    Chat chat = fixture();
    ASSERT_TRUE(holds(chat, c.where, c.msgid)) << c.what;
    const std::uint64_t unread = chat.conversation("#dev")->unread_mentions;
    EXPECT_TRUE(feed(chat, c.raw).empty()) << c.what;
    EXPECT_EQ(holds(chat, c.where, c.msgid), !c.removed) << c.what;
    // Only c1 is a mention in #dev, so only its rows check the queue and the counter. A permitted
    // redaction lowers the count by exactly one, a refused one leaves it as it was.
    if (c.msgid == "c1") {
      EXPECT_EQ(queued(chat, "c1"), !c.removed) << c.what;
      EXPECT_EQ(chat.conversation("#dev")->unread_mentions, unread - (c.removed ? 1 : 0)) << c.what;
    }
  }
}

// A redaction can arrive before the message it names. Its msgid is remembered, so a copy delivered
// afterwards is not added.
TEST(Redact, AMsgidNotHeldStaysOut) {
  Chat chat = fixture();
  feed(chat, ":carol!c@h REDACT #dev c9");
  feed(chat, "@msgid=c9 :carol!c@h PRIVMSG #dev :late copy");
  EXPECT_FALSE(holds(chat, "#dev", "c9"));
  // No conversation named: nothing is made.
  const std::size_t count = chat.conversations.size();
  // There is no conversation with zed yet, and a redaction alone must not open one.
  feed(chat, ":zed!z@h REDACT ada z1");
  EXPECT_EQ(chat.conversations.size(), count);
}

// A redaction needs both a target and a msgid, and anything shorter gives no record. A failure
// needs a code, a target and a closing text, with the msgid optional between the last two.
// Failures of other commands are not taken.
TEST(Redact, ParsesRedactAndItsFailure) {
  EXPECT_EQ(parse_redaction(line(":bob!b@h REDACT #dev m1 :why")),
            (RedactionRecord{RedactionRecord::Redact{"#dev", "m1", "bob"}}));
  EXPECT_EQ(parse_redaction(line(":bob!b@h REDACT #dev")), std::nullopt);
  EXPECT_EQ(parse_redaction(line("FAIL REDACT REDACT_FORBIDDEN #dev m1 :Not yours")),
            (RedactionRecord{RedactionRecord::Failed{"REDACT_FORBIDDEN", "#dev", "m1", "Not yours"}}));
  EXPECT_EQ(parse_redaction(line("FAIL REDACT UNKNOWN_MSGID #dev :No such message")),
            (RedactionRecord{RedactionRecord::Failed{"UNKNOWN_MSGID", "#dev", std::nullopt, "No such message"}}));
  EXPECT_EQ(parse_redaction(line("FAIL REDACT X :short")), std::nullopt);
  EXPECT_EQ(parse_redaction(line("FAIL CHATHISTORY A #dev m1 :x")), std::nullopt);
}

}  // namespace
}  // namespace velk::chat
