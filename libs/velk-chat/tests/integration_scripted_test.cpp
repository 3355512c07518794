// The chat model against the scripted server, over real sockets: history
// paging, read markers, metadata, redaction, multiline batches and group
// setup, as only a scripted peer can play them.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "integration_client.hpp"
#include "support/scripted_server.hpp"
#include "velk/chat/chat.hpp"
#include "velk/chat/vendor.hpp"

namespace velk::chat {
namespace {

using irc::testing::history_time;
using irc::testing::ScriptedIrcd;
using irc::testing::StoredLine;
using namespace std::chrono_literals;
using testing::Client;

bool sign_in(Client& client, const ScriptedIrcd& server) {
  return client.connect(server.port(), "ana", std::nullopt, true);
}

// Quits, then signs in again with the same model.
bool reconnect(Client& client, const ScriptedIrcd& server) {
  client.chat.go_offline("connection lost");
  (void)client.session.quit("bye");
  if (!client.session.ends()) return false;
  client.session.reset();
  return sign_in(client, server);
}

// The CHATHISTORY requests for one target, without TARGETS.
std::vector<std::string> history_requests(const ScriptedIrcd& server, std::string_view target) {
  std::vector<std::string> out;
  for (std::string& l : server.received("CHATHISTORY"))
    if (l.find(" " + std::string(target) + " ") != std::string::npos) out.push_back(std::move(l));
  return out;
}

std::vector<std::string> msgids_of(const Conversation& c) {
  std::vector<std::string> out;
  for (const ChatMessage& m : c.messages) out.push_back(m.msgid.value_or("-"));
  return out;
}

std::vector<std::string> numbered(std::string_view prefix, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(fmt::format("{}{:04}", prefix, i));
  return out;
}

bool history_done(const Chat& c, std::string_view target, std::size_t held) {
  const Conversation* conv = c.conversation(target);
  return conv && !c.history_requests.contains(std::string(target)) && c.history_batches.empty() &&
         conv->messages.size() >= held;
}

TEST(IntegrationScriptedHistory, UnanchoredRequestFillsToFortyHeldMessages) {
  // carol's history: out of every ten lines three messages and seven
  // reactions, so a page of 100 holds only 30 messages.
  ScriptedIrcd server;
  for (int i = 1; i <= 250; ++i) {
    const std::string id = fmt::format("c{:04}", i);
    if (i % 10 < 3)
      server.add_history("carol", {id, history_time(i), "carol!c@h", "PRIVMSG", "ana", "carol " + id, ""});
    else
      server.add_history("carol", {id, history_time(i), "carol!c@h", "TAGMSG", "ana", "",
                                   "+draft/react=👍;+draft/reply=c0001"});
  }
  server.set_read_marker("carol", history_time(240));
  Client ana;
  ASSERT_TRUE(sign_in(ana, server));
  ASSERT_TRUE(ana.pump_until([](const Chat& c) { return history_done(c, "carol", 60); }));
  ASSERT_TRUE(ana.sync());

  const auto targets = server.received("CHATHISTORY");
  ASSERT_FALSE(targets.empty());
  EXPECT_EQ(targets[0], "CHATHISTORY TARGETS timestamp=2026-01-30T09:30:00.000Z timestamp=2026-03-01T09:30:00.000Z 50");
  // The first page holds 30 messages, the second brings 60: the fill stops.
  EXPECT_EQ(history_requests(server, "carol"),
            (std::vector<std::string>{"CHATHISTORY LATEST carol * 100", "CHATHISTORY BEFORE carol msgid=c0151 100"}));
  EXPECT_EQ(server.received("MARKREAD"), (std::vector<std::string>{"MARKREAD carol"}));

  const Conversation& carol = *ana.chat.conversation("carol");
  std::vector<std::string> expected;
  for (int i = 51; i <= 250; ++i)
    if (i % 10 < 3) expected.push_back(fmt::format("c{:04}", i));
  EXPECT_EQ(msgids_of(carol), expected);
  EXPECT_EQ(*carol.messages.front().kind.text(), "carol c0051");
  EXPECT_TRUE(carol.messages.back().history);
  // The stored marker came before the pages: c0241, c0242 and c0250 are newer.
  EXPECT_EQ(carol.read_marker, proto::parse_rfc3339(history_time(240)));
  EXPECT_EQ(carol.unread, 3u);
  EXPECT_TRUE(ana.chat.notifications.empty());
}

TEST(IntegrationScriptedHistory, CatchUpStopsAtTwentyPages) {
  ScriptedIrcd server;
  server.fill_history("dave", "dave!d@h", "ana", 10, 0, "d");
  Client ana;
  ASSERT_TRUE(sign_in(ana, server));
  ASSERT_TRUE(ana.pump_until([](const Chat& c) { return history_done(c, "dave", 10); }));
  EXPECT_EQ(history_requests(server, "dave"), (std::vector<std::string>{"CHATHISTORY LATEST dave * 100"}))
      << "a short page ends the request";

  // While away, 2500 messages came: the catch-up after d0010 pages back
  // 20 times and never further.
  server.fill_history("dave", "dave!d@h", "ana", 2500, 1000, "n");
  ASSERT_TRUE(reconnect(ana, server));
  ASSERT_TRUE(ana.pump_until([](const Chat& c) { return history_done(c, "dave", 2000); }, 30s));
  ASSERT_TRUE(ana.sync());

  std::vector<std::string> expected{"CHATHISTORY LATEST dave * 100", "CHATHISTORY LATEST dave msgid=d0010 100"};
  for (int first = 2401; first >= 601; first -= 100)
    expected.push_back(fmt::format("CHATHISTORY BEFORE dave msgid=n{:04} 100", first));
  EXPECT_EQ(history_requests(server, "dave"), expected);
  EXPECT_EQ(expected.size(), 21u) << "one first page and twenty after the reconnection";
  // The cap keeps the newest 2000: d0001…d0010 and n0001…n0500 are gone.
  EXPECT_EQ(msgids_of(*ana.chat.conversation("dave")), numbered("n", 501, 2500));
}

TEST(IntegrationScriptedHistory, CatchUpStopsAtTheAnchor) {
  ScriptedIrcd server;
  server.fill_history("eve", "eve!e@h", "ana", 200, 0, "e");
  Client ana;
  ASSERT_TRUE(sign_in(ana, server));
  ASSERT_TRUE(ana.pump_until([](const Chat& c) { return history_done(c, "eve", 100); }));
  // 100 held without an anchor: no second page.
  EXPECT_EQ(history_requests(server, "eve"), (std::vector<std::string>{"CHATHISTORY LATEST eve * 100"}));

  // 150 new messages: the second page reaches e0200, the anchor.
  server.fill_history("eve", "eve!e@h", "ana", 150, 1000, "n");
  ASSERT_TRUE(reconnect(ana, server));
  ASSERT_TRUE(ana.pump_until([](const Chat& c) { return history_done(c, "eve", 250); }));
  ASSERT_TRUE(ana.sync());
  EXPECT_EQ(history_requests(server, "eve"),
            (std::vector<std::string>{"CHATHISTORY LATEST eve * 100", "CHATHISTORY LATEST eve msgid=e0200 100",
                                      "CHATHISTORY BEFORE eve msgid=n0051 100"}));
  std::vector<std::string> expected = numbered("e", 101, 200);
  for (std::string& id : numbered("n", 1, 150)) expected.push_back(std::move(id));
  EXPECT_EQ(msgids_of(*ana.chat.conversation("eve")), expected) << "each message once, in order";
}

}  // namespace
}  // namespace velk::chat
