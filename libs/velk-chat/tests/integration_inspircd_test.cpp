// Three chat models on real connections to a real inspircd: people, away
// states, channel lists and messages as the server relays them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "integration_client.hpp"
#include "support/inspircd.hpp"
#include "velk/chat/chat.hpp"
#include "velk/chat/vendor.hpp"

namespace velk::chat {
namespace {

using testing::Client;

irc::testing::Inspircd::Options server_options() {
  irc::testing::Inspircd::Options o;
  o.extra_config = "<setname operonly=\"no\" notifyopers=\"no\">";
  return o;
}

const Conversation& conv(const Chat& chat, std::string_view name) {
  const Conversation* c = chat.conversation(name);
  if (!c) throw std::runtime_error("no conversation " + std::string(name));
  return *c;
}

const ChatMessage& last_message(const Chat& chat) { return chat.conversations.at(chat.current).messages.back(); }

// The texts of the conversation's messages of the five message kinds.
std::vector<std::string> texts(const Chat& chat, std::string_view name) {
  std::vector<std::string> out;
  if (const Conversation* c = chat.conversation(name))
    for (const ChatMessage& m : c->messages)
      if (const std::string* t = m.kind.text()) out.push_back(*t);
  return out;
}

// ada, bob and cat, each with a realname of their own.
class IntegrationInspircdTeam : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ada.connect(server.port(), "ada", "Ada Lovelace"));
    ASSERT_TRUE(bob.connect(server.port(), "bob", "Bob Builder"));
    ASSERT_TRUE(cat.connect(server.port(), "cat", "Cat Stevens"));
  }

  irc::testing::Inspircd server{server_options()};
  Client ada, bob, cat;
};

TEST_F(IntegrationInspircdTeam, WhoAwayAndSetnameReachTheOtherModels) {
  ada.send_all(ada.chat.join({"#team"}));
  ASSERT_TRUE(ada.sync());
  bob.send_all(bob.chat.join({"#team"}));
  ASSERT_TRUE(bob.sync());

  // WHOX with the model's fields and token: realname and no account.
  ada.send("WHO #team %tnfar,42");
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return c.accounts.contains("bob"); }));
  EXPECT_EQ(*ada.chat.realname("bob"), "Bob Builder");
  EXPECT_EQ(ada.chat.accounts.at("bob"), std::nullopt) << "354 gives the account 0";
  EXPECT_EQ(ada.chat.display_name("bob"), "Bob Builder");
  EXPECT_FALSE(ada.chat.away_message("bob"));

  // bob goes away: 306 for bob, away-notify for ada, 301 for cat who shares
  // no channel with bob and learns it by writing to him.
  bob.send_all(bob.chat.set_away("lunch"));
  ASSERT_TRUE(bob.pump_until([](const Chat& c) { return c.away_request == AwayRequest::None; }));
  EXPECT_EQ(bob.chat.away_message("bob"), "lunch");
  EXPECT_EQ(*last_message(bob.chat).kind.get<MessageKind::Info>(), MessageKind::Info{"You're away: lunch"});
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return c.away_message("bob").has_value(); }));
  EXPECT_EQ(ada.chat.away_message("bob"), "lunch");
  cat.send("PRIVMSG bob :are you there?");
  ASSERT_TRUE(cat.pump_until([](const Chat& c) { return c.away_message("bob").has_value(); }));
  EXPECT_EQ(cat.chat.away_message("bob"), "lunch");

  // WHO flags "G" keep the known message.
  ada.send("WHO #team %tnfar,42");
  ASSERT_TRUE(ada.sync());
  EXPECT_EQ(ada.chat.away_message("bob"), "lunch");

  // Back: 305, and the AWAY without a message clears ada's entry.
  bob.send_all(bob.chat.set_away(std::nullopt));
  ASSERT_TRUE(bob.pump_until([](const Chat& c) { return c.away_request == AwayRequest::None; }));
  EXPECT_FALSE(bob.chat.away_message("bob"));
  EXPECT_EQ(*last_message(bob.chat).kind.get<MessageKind::Info>(), MessageKind::Info{"You're back."});
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return !c.away_message("bob"); }));

  // SETNAME reaches those who share a channel and asked for it.
  bob.send("SETNAME :Robert Builder");
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return *c.realname("bob") == "Robert Builder"; }));
  EXPECT_EQ(ada.chat.display_name("bob"), "Robert Builder");
  ASSERT_TRUE(cat.sync());
  EXPECT_FALSE(cat.chat.realname("bob")) << "cat shares no channel with bob";
}

TEST_F(IntegrationInspircdTeam, MessagesCarryTheClientTagAndLongTextsArriveInChunks) {
  for (Client* c : {&ada, &bob, &cat}) {
    c->send_all(c->chat.join({"#team"}));
    ASSERT_TRUE(c->sync());
  }
  ASSERT_FALSE(ada.chat.connection.summary()->multiline) << "this server has no multiline batches";

  // A channel text, as bob and cat see it and as ada's echo brings it back.
  const std::vector<irc::Line> hello = ada.chat.send("#team", "hello team", false);
  ASSERT_EQ(hello.size(), 1u);
  EXPECT_EQ(hello[0].tag(vendor::CLIENT_TAG), "desktop");
  ada.send_all(hello);
  for (Client* c : {&bob, &cat, &ada}) {
    ASSERT_TRUE(c->pump_until([](const Chat& chat) { return !texts(chat, "#team").empty(); }));
    const ChatMessage& m = conv(c->chat, "#team").messages.back();
    EXPECT_EQ(m.sender, "ada");
    EXPECT_EQ(m.client, "desktop") << "the client tag as relayed";
    EXPECT_TRUE(m.msgid);
  }
  EXPECT_FALSE(conv(ada.chat, "#team").messages.back().unsent);
  const std::string hello_id = *conv(bob.chat, "#team").messages.back().msgid;

  // An action and a reply.
  ada.send_all(ada.chat.send("#team", "waves", true));
  ASSERT_TRUE(bob.pump_until([](const Chat& c) { return texts(c, "#team").size() == 2; }));
  EXPECT_EQ(*conv(bob.chat, "#team").messages.back().kind.get<MessageKind::Action>(), MessageKind::Action{"waves"});
  cat.send_all(cat.chat.send_reply("#team", hello_id, "hi ada"));
  ASSERT_TRUE(bob.pump_until([](const Chat& c) { return texts(c, "#team").size() == 3; }));
  const ChatMessage& reply = conv(bob.chat, "#team").messages.back();
  EXPECT_EQ(reply.sender, "cat");
  EXPECT_EQ(reply.reply_to, hello_id);
  EXPECT_EQ(reply.client, "desktop");
  EXPECT_EQ(conv(bob.chat, "#team").replied_message(reply)->text, "hello team");

  // 1000 bytes without a space go out as 390, 390 and 220 bytes, each line
  // with the client tag, and arrive as three messages in that order.
  std::string long_text;
  for (int i = 0; i < 1000; ++i) long_text += static_cast<char>('a' + i % 26);
  const std::vector<irc::Line> chunks = ada.chat.send("bob", long_text, false);
  ASSERT_EQ(chunks.size(), 3u);
  for (const irc::Line& l : chunks) EXPECT_EQ(l.tag(vendor::CLIENT_TAG), "desktop");
  ada.send_all(chunks);
  ASSERT_TRUE(bob.pump_until([](const Chat& c) { return texts(c, "ada").size() == 3; }));
  EXPECT_EQ(texts(bob.chat, "ada"), (std::vector<std::string>{long_text.substr(0, 390), long_text.substr(390, 390),
                                                               long_text.substr(780)}));
  for (const ChatMessage& m : conv(bob.chat, "ada").messages) EXPECT_EQ(m.client, "desktop");
  EXPECT_EQ(bob.chat.unread_count("ada"), 3u);
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return texts(c, "bob").size() == 3; }));
  EXPECT_EQ(ada.chat.unread_count("bob"), 0u) << "own echoes count nothing";

  // Typing: "active" at most every 3 s on ada's clock, then "done".
  std::vector<std::string> sent_typing;
  auto type = [&](bool done) {
    std::vector<irc::Line> lines = ada.chat.send_typing("#team", done);
    for (const irc::Line& l : lines) sent_typing.emplace_back(*l.tag("+typing"));
    ada.send_all(std::move(lines));
  };
  const auto bob_sees_typing = [](const Chat& c) { return !c.typers_now("#team").empty(); };
  type(false);
  ASSERT_TRUE(bob.pump_until(bob_sees_typing));
  EXPECT_EQ(bob.chat.typers_now("#team")[0].nick, "ada");
  EXPECT_EQ(bob.chat.typing_line("#team"), bob.chat.title("ada") + " is typing…");
  ada.now = ada.now.plus_nanos(2'900'000'000);
  type(false);
  ada.now = ada.now.plus_nanos(100'000'000);
  type(false);
  type(true);
  type(true);
  EXPECT_EQ(sent_typing, (std::vector<std::string>{"active", "active", "done"}));
  ASSERT_TRUE(bob.pump_until([&](const Chat& c) { return c.typers_now("#team").empty(); }));
  EXPECT_FALSE(bob.chat.typing_line("#team"));
}

}  // namespace
}  // namespace velk::chat
