// The chat model fed by real connections: two clients against a real
// inspircd, and a scripted server for what inspircd does not send.

#include <gtest/gtest.h>

#include "integration_client.hpp"
#include "support/inspircd.hpp"
#include "support/scripted_server.hpp"
#include "velk/chat/chat.hpp"
#include "velk/chat/vendor.hpp"

namespace velk::chat {
namespace {

using testing::Client;

const ChatMessage& last(const Chat& chat, std::string_view name) { return chat.conversation(name)->messages.back(); }

TEST(IntegrationInspircd, MessagesTypingAndReactionsBetweenTwoClients) {
  irc::testing::Inspircd server;
  Client ada, bob;
  // bob stays on the server view, so #team's messages count as unread.
  bob.chat.options.auto_open = false;
  ASSERT_TRUE(ada.connect(server.port(), "ada"));
  ASSERT_TRUE(bob.connect(server.port(), "bob"));
  ASSERT_TRUE(ada.chat.connection.summary()->echo);
  ada.send("JOIN #team");
  ASSERT_TRUE(ada.pump_until_line("JOIN", "ada"));
  bob.send("JOIN #team");
  ASSERT_TRUE(ada.pump_until_line("JOIN", "bob"));
  ada.send("PRIVMSG #team :hello bob");
  const auto holds_text = [](const Chat& c) {
    const Conversation* team = c.conversation("#team");
    return team && !team->messages.empty() && team->messages.back().kind.text();
  };
  ASSERT_TRUE(bob.pump_until(holds_text));
  const ChatMessage hello = last(bob.chat, "#team");
  EXPECT_EQ(hello.sender, "ada");
  EXPECT_EQ(*hello.kind.text(), "hello bob");
  EXPECT_TRUE(hello.mention);
  ASSERT_TRUE(hello.msgid) << "the server's msgid";
  EXPECT_NE(hello.time, testing::at(0)) << "dated by the server-time tag";
  EXPECT_EQ(bob.chat.conversation("#team")->unread_mentions, 1u);
  ASSERT_EQ(bob.chat.notifications.size(), 1u);
  EXPECT_EQ(bob.chat.unread_total(), 1u);

  // ada's own echo lands in #team, not counted.
  ASSERT_TRUE(ada.pump_until(holds_text));
  EXPECT_EQ(last(ada.chat, "#team").msgid, hello.msgid);
  EXPECT_EQ(ada.chat.conversation("#team")->unread, 0u);
  EXPECT_TRUE(ada.chat.notifications.empty());

  // A channel notice, then direct messages both ways; the echo of bob's
  // own message lands in the conversation named after ada.
  ada.send("NOTICE #team :deploy at noon");
  ASSERT_TRUE(bob.pump_until([](const Chat& c) { return c.conversation("#team")->messages.size() == 2; }));
  EXPECT_EQ(last(bob.chat, "#team").kind.value.index(), 2u);
  bob.send("PRIVMSG ada :private hi");
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return c.conversation("bob"); }));
  EXPECT_TRUE(last(ada.chat, "bob").mention);
  EXPECT_EQ(ada.chat.unread_count("bob"), 1u);
  ASSERT_TRUE(bob.pump_until([](const Chat& c) { return c.conversation("ada"); }));
  EXPECT_EQ(last(bob.chat, "ada").sender, "bob");
  EXPECT_EQ(bob.chat.conversation("ada")->unread, 0u);
  bob.send("NOTICE ada :a direct notice");
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return c.conversation("bob")->messages.size() == 2; }));

  // Typing over TAGMSG, relayed as a client-only tag.
  ada.send("@+typing=active TAGMSG #team");
  ASSERT_TRUE(bob.pump_until([](const Chat& c) {
    auto it = c.typers.find("#team");
    return it != c.typers.end() && it->second.size() == 1;
  }));
  ada.send("@+typing=done TAGMSG #team");
  ASSERT_TRUE(bob.pump_until([](const Chat& c) { return c.typers.at("#team").empty(); }));

  // React, then unreact: bob's model applies the server's TAGMSG.
  for (irc::Line& l : bob.chat.react("#team", *hello.msgid, "👍")) bob.send(std::move(l));
  const auto reacted = [&](std::size_t n) {
    return [&, n](const Chat& c) { return c.conversation("#team")->reactions_of(*hello.msgid).size() == n; };
  };
  ASSERT_TRUE(ada.pump_until(reacted(1)));
  ASSERT_TRUE(bob.pump_until(reacted(1)));
  EXPECT_TRUE(ada.chat.conversation("#team")->reactions_of(*hello.msgid)[0].has_nick("bob"));
  const auto unreact = bob.chat.react("#team", *hello.msgid, "👍");
  EXPECT_EQ(unreact[0].tags[0].key, "+draft/unreact");
  bob.send(unreact[0]);
  ASSERT_TRUE(ada.pump_until(reacted(0)));
  ASSERT_TRUE(bob.pump_until(reacted(0)));
  EXPECT_EQ(ada.chat.take_changed("#team"), (std::vector<std::string>{*hello.msgid}));
}

TEST(IntegrationScripted, MultilineAgentsAndSupportTags) {
  irc::testing::ScriptedServer server;
  Client ada;
  auto attempt = ada.session.start(irc::testing::plain_config(server.port(), "ada"));
  auto peer = server.accept();
  ASSERT_TRUE(peer);
  peer->register_client("ada",
                        "message-tags server-time batch draft/multiline=max-bytes=4096,max-lines=20 echo-message "
                        "draft/read-marker draft/chathistory account-tag");
  ASSERT_TRUE(ada.session.adopt(attempt.get()));
  ada.registered();
  ASSERT_TRUE(ada.chat.connection.summary()->read_marker);
  ada.chat.current = ada.chat.ensure_conversation("#dev", ConversationKind::Channel);
  // The connection runs before the script goes on.
  ada.send("PING :sync");
  ASSERT_TRUE(peer->read_until("PING"));

  // An inbound multiline batch becomes one message; nothing is marked read
  // while it is open.
  peer->send_line("@msgid=ml1;time=2026-03-01T09:30:00.000Z :bob!b@h BATCH +m1 draft/multiline #dev");
  peer->send_line("@batch=m1 :bob!b@h PRIVMSG #dev :first line");
  peer->send_line("@batch=m1 :bob!b@h PRIVMSG #dev :second line");
  peer->send_line(":bob!b@h BATCH -m1");
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return !c.conversation("#dev")->messages.empty(); }));
  EXPECT_EQ(*last(ada.chat, "#dev").kind.text(), "first line\nsecond line");
  auto markread = peer->read_until("MARKREAD");
  ASSERT_TRUE(markread);
  EXPECT_EQ(*markread, "MARKREAD #dev timestamp=2026-03-01T09:30:00.000Z");

  // An own agent's session: its sub-conversation and its typing key.
  const std::string session_tag(vendor::SESSION_TAG);
  proto::Message report;
  report.session = "s1";
  report.event = proto::Event::Text{"tests pass"};
  peer->send_line("@" + session_tag + "=s1;+typing=active :ada-bot!a@h TAGMSG ada");
  peer->send_line("@msgid=a1;" + session_tag + "=s1 :ada-bot!a@h PRIVMSG ada :" + *report.to_action());
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return c.conversation("ada-bot/s1"); }));
  EXPECT_EQ(*last(ada.chat, "ada-bot/s1").kind.agent(), report);
  EXPECT_TRUE(ada.chat.typers.at("ada-bot/s1").empty()) << "the message ends the typing";
  EXPECT_FALSE(ada.chat.conversation("ada-bot"));

  // Support tags from a guest reach a person of the organisation.
  peer->send_line("@account=guest-42;msgid=g1 :guest-42!g@h PRIVMSG ada :hi, anyone?");
  peer->send_line("@account=guest-42;+velk/support=opened;msgid=g2 :guest-42!g@h TAGMSG ada");
  peer->send_line("@+velk/support=email:g@example.org :guest-42!g@h TAGMSG ada");
  ASSERT_TRUE(ada.pump_until([](const Chat& c) {
    const Conversation* g = c.conversation("guest-42");
    return g && g->messages.size() == 3;
  }));
  EXPECT_TRUE(ada.chat.is_guest("guest-42"));
  EXPECT_EQ(ada.chat.guest_label("guest-42"), "g@example.org");
  EXPECT_EQ(support_state(ada.chat.conversation("guest-42")->messages, "guest-42").opened_by, "guest-42");
  EXPECT_EQ(ada.chat.conversation("guest-42")->unread, 1u);
}

}  // namespace
}  // namespace velk::chat
