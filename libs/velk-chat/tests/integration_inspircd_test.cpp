// Chat models on real connections to a real inspircd: membership, people,
// away states, invitations, channel lists and messages as the server relays
// them.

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

// The newest Info text of the current conversation. Info entries take the
// model's clock, which stands before the server's times, so they sort first.
std::string last_info(const Chat& chat) {
  const auto& messages = chat.conversations.at(chat.current).messages;
  for (auto it = messages.rbegin(); it != messages.rend(); ++it)
    if (const auto* info = it->kind.get<MessageKind::Info>()) return info->text;
  return {};
}

// The texts of the conversation's messages of the five message kinds.
std::vector<std::string> texts(const Chat& chat, std::string_view name) {
  std::vector<std::string> out;
  if (const Conversation* c = chat.conversation(name))
    for (const ChatMessage& m : c->messages)
      if (const std::string* t = m.kind.text()) out.push_back(*t);
  return out;
}

std::vector<std::string> returned_of(const Client& client, std::string_view command) {
  std::vector<std::string> out;
  for (const irc::Line& l : client.returned) {
    if (l.command != command) continue;
    std::string params;
    for (const std::string& p : l.params) params += (params.empty() ? "" : " ") + p;
    out.push_back(params);
  }
  return out;
}

// The conversation's entries of one kind, oldest first.
template <class K>
std::vector<std::pair<std::string, K>> entries(const Chat& chat, std::string_view name) {
  std::vector<std::pair<std::string, K>> out;
  for (const ChatMessage& m : conv(chat, name).messages)
    if (const K* k = m.kind.get<K>()) out.emplace_back(m.sender, *k);
  return out;
}

// The conversation exists and has the member.
bool has_member(const Chat& chat, std::string_view name, std::string_view nick) {
  const Conversation* c = chat.conversation(name);
  return c && c->has_member(nick);
}

std::vector<std::string> member_list(const Chat& chat, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& [key, m] : conv(chat, name).members) out.push_back(m.prefix ? *m.prefix + m.nick : m.nick);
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

  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return c.realname("bob") != nullptr; }));
  EXPECT_FALSE(ada.chat.away_message("bob"));

  // bob goes away: 306 for bob, away-notify for ada, 301 for cat who shares
  // no channel with bob and learns it by writing to him.
  bob.send_all(bob.chat.set_away("lunch"));
  ASSERT_TRUE(bob.pump_until([](const Chat& c) { return c.away_request == AwayRequest::None; }));
  EXPECT_EQ(bob.chat.away_message("bob"), "lunch");
  EXPECT_EQ(last_info(bob.chat), "You're away: lunch");
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return c.away_message("bob").has_value(); }));
  EXPECT_EQ(ada.chat.away_message("bob"), "lunch");
  cat.send("PRIVMSG bob :are you there?");
  ASSERT_TRUE(cat.pump_until([](const Chat& c) { return c.away_message("bob").has_value(); }));
  EXPECT_EQ(cat.chat.away_message("bob"), "lunch");

  // WHO flags "G" keep the known message.
  ada.send("WHO #team %tnfar,42");
  ASSERT_TRUE(ada.pump_until_line("315", "irc.test"));
  EXPECT_EQ(ada.chat.away_message("bob"), "lunch");

  // Back: 305, and the AWAY without a message clears ada's entry.
  bob.send_all(bob.chat.set_away(std::nullopt));
  ASSERT_TRUE(bob.pump_until([](const Chat& c) { return c.away_request == AwayRequest::None; }));
  EXPECT_FALSE(bob.chat.away_message("bob"));
  EXPECT_EQ(last_info(bob.chat), "You're back.");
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
  EXPECT_EQ(bob.chat.typing_line("#team"), "ada is typing…") << "a person's title is the nick";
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


TEST_F(IntegrationInspircdTeam, JoinNamesWhoAndTopic) {
  // The own JOIN opens the channel and asks WHO for realnames and accounts.
  const std::vector<irc::Line> join = ada.chat.join({"#team"});
  ASSERT_EQ(join.size(), 1u);
  ada.send_all(join);
  ASSERT_TRUE(ada.pump_until_line("315", "irc.test")) << "the end of WHO";
  EXPECT_EQ(ada.chat.conversations.at(ada.chat.current).name, "#team");
  EXPECT_EQ(returned_of(ada, "WHO"), std::vector<std::string>{"#team %tnfar,42"});
  EXPECT_EQ(member_list(ada.chat, "#team"), std::vector<std::string>{"@ada"});
  EXPECT_TRUE(conv(ada.chat, "#team").joined);
  ada.send("TOPIC #team :ship \x02it\x02");
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return c.conversation("#team")->topic.has_value(); }));
  EXPECT_EQ(conv(ada.chat, "#team").topic, "ship it");
  EXPECT_EQ((entries<MessageKind::Topic>(ada.chat, "#team")),
            (std::vector<std::pair<std::string, MessageKind::Topic>>{{"ada", {"ship it"}}}));

  // bob joins: ada learns his realname and account from extended-join; bob
  // gets the topic from 332 (no entry), the members from NAMES and ada's
  // realname from WHOX.
  bob.send_all(bob.chat.join({"#team"}));
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return has_member(c, "#team", "bob"); }));
  EXPECT_EQ(*ada.chat.realname("bob"), "Bob Builder");
  ASSERT_TRUE(ada.chat.accounts.contains("bob"));
  EXPECT_EQ(ada.chat.accounts.at("bob"), std::nullopt) << "extended-join's account *";
  EXPECT_EQ(member_list(ada.chat, "#team"), (std::vector<std::string>{"@ada", "bob"}));
  EXPECT_EQ(entries<MessageKind::Join>(ada.chat, "#team").back().first, "bob");
  ASSERT_TRUE(bob.pump_until([](const Chat& c) { return c.realname("ada") != nullptr; }));
  EXPECT_EQ(bob.chat.display_name("ada"), "Ada Lovelace");
  EXPECT_EQ(bob.chat.accounts.at("ada"), std::nullopt);
  EXPECT_EQ(conv(bob.chat, "#team").topic, "ship it");
  EXPECT_TRUE(entries<MessageKind::Topic>(bob.chat, "#team").empty());
  EXPECT_EQ(member_list(bob.chat, "#team"), (std::vector<std::string>{"@ada", "bob"}));
  EXPECT_TRUE(conv(bob.chat, "#team").names_complete);

  // A second NAMES burst replaces the list; a refused TOPIC is an Info entry.
  cat.send_all(cat.chat.join({"#team"}));
  ASSERT_TRUE(cat.sync());
  bob.send("NAMES #team");
  ASSERT_TRUE(bob.pump_until_line("366", "irc.test"));
  EXPECT_EQ(member_list(bob.chat, "#team"), (std::vector<std::string>{"@ada", "bob", "cat"}));
  bob.send("TOPIC #team :mine now");
  ASSERT_TRUE(bob.pump_until_line("482", "irc.test"));
  EXPECT_TRUE(last_info(bob.chat).starts_with("#team You must be a channel op")) << last_info(bob.chat);
  EXPECT_EQ(conv(bob.chat, "#team").topic, "ship it");
}

TEST_F(IntegrationInspircdTeam, NickPartKickAndQuit) {
  for (Client* c : {&ada, &bob, &cat}) {
    c->send_all(c->chat.join({"#team"}));
    ASSERT_TRUE(c->sync());
  }
  for (Client* c : {&ada, &bob, &cat})
    ASSERT_TRUE(c->pump_until([](const Chat& chat) { return chat.conversation("#team")->members.size() == 3; }));
  bob.send_all(bob.chat.send("ada", "a word", false));
  cat.send_all(cat.chat.send("ada", "psst", false));
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return c.conversation("bob") && c.conversation("cat"); }));
  ASSERT_TRUE(bob.pump_until([](const Chat& c) { return c.conversation("ada") != nullptr; }));

  // ada renames herself: her own nick, bob's member list and bob's direct
  // conversation with her follow.
  ada.send("NICK ada2");
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return c.nick == "ada2"; }));
  EXPECT_EQ(ada.chat.status.events.back().text, "you are now ada2");
  EXPECT_EQ(member_list(ada.chat, "#team"), (std::vector<std::string>{"@ada2", "bob", "cat"}));
  ASSERT_TRUE(bob.pump_until([](const Chat& c) { return c.conversation("ada2") != nullptr; }));
  EXPECT_FALSE(bob.chat.conversation("ada"));
  EXPECT_EQ(member_list(bob.chat, "#team"), (std::vector<std::string>{"@ada2", "bob", "cat"}));
  EXPECT_EQ((entries<MessageKind::Nick>(bob.chat, "#team")),
            (std::vector<std::pair<std::string, MessageKind::Nick>>{{"ada", {"ada2"}}}));
  EXPECT_EQ(texts(bob.chat, "ada2"), std::vector<std::string>{"a word"});

  // bob renames onto a direct conversation ada2 has open already: one
  // conversation stays, in its sorted place, and it stays current.
  ada.send_all(ada.chat.open("bobby"));
  bob.send("NICK bobby");
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return !c.conversation("bob"); }));
  EXPECT_EQ(texts(ada.chat, "bobby"), std::vector<std::string>{"a word"});
  EXPECT_EQ(ada.chat.conversations.at(ada.chat.current).name, "bobby");
  EXPECT_TRUE(std::ranges::is_sorted(ada.chat.conversations, {}, &Conversation::sort_key));
  EXPECT_EQ(*ada.chat.realname("bobby"), "Bob Builder");
  EXPECT_FALSE(ada.chat.realname("bob"));

  // bobby parts with a reason.
  bob.send_all(bob.chat.part("#team", "lunch"));
  ASSERT_TRUE(bob.pump_until([](const Chat& c) { return !c.conversation("#team")->joined; }));
  EXPECT_TRUE(conv(bob.chat, "#team").members.empty());
  EXPECT_TRUE(bob.chat.left.contains("#team"));
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return !has_member(c, "#team", "bobby"); }));
  EXPECT_EQ((entries<MessageKind::Part>(ada.chat, "#team")),
            (std::vector<std::pair<std::string, MessageKind::Part>>{{"bobby", {"lunch"}}}));

  // ada2 kicks cat.
  ada.send("KICK #team cat :out");
  ASSERT_TRUE(cat.pump_until([](const Chat& c) { return !c.conversation("#team")->joined; }));
  EXPECT_TRUE(conv(cat.chat, "#team").members.empty());
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return !has_member(c, "#team", "cat"); }));
  EXPECT_EQ((entries<MessageKind::Kick>(ada.chat, "#team")),
            (std::vector<std::pair<std::string, MessageKind::Kick>>{{"ada2", {"cat", "out"}}}));
  EXPECT_EQ(member_list(ada.chat, "#team"), std::vector<std::string>{"@ada2"});

  // cat comes back and quits: the entry goes to #team and to the direct
  // conversation with cat.
  cat.send_all(cat.chat.join({"#team"}));
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return has_member(c, "#team", "cat"); }));
  ASSERT_TRUE(cat.session.quit("gone"));
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return !has_member(c, "#team", "cat"); }));
  const auto quits = entries<MessageKind::Quit>(ada.chat, "#team");
  ASSERT_EQ(quits.size(), 1u);
  EXPECT_EQ(quits[0].first, "cat");
  EXPECT_EQ(quits[0].second, entries<MessageKind::Quit>(ada.chat, "cat").at(0).second);
  EXPECT_TRUE(quits[0].second.reason && quits[0].second.reason->ends_with("gone")) << *quits[0].second.reason;
}

TEST_F(IntegrationInspircdTeam, InvitationsToChannelsAndGroups) {
  const std::string group = "#dm-ab12cd34ef";
  Client guest;
  ASSERT_TRUE(guest.connect(server.port(), "guest-7"));
  cat.send_all(cat.chat.join({"#team"}));
  guest.send_all(guest.chat.join({"#team"}));
  ASSERT_TRUE(cat.pump_until([](const Chat& c) { return has_member(c, "#team", "guest-7"); }));
  ASSERT_TRUE(cat.chat.is_guest("guest-7"));

  // An invitation to a plain channel is only told; one from a person to a
  // group is accepted; one from a guest to a group is only told.
  ada.send_all(ada.chat.join({"#side", group}));
  ASSERT_TRUE(ada.sync());
  ada.send("INVITE cat #side");
  ASSERT_TRUE(cat.pump_until_line("INVITE", "ada"));
  EXPECT_EQ(last_info(cat.chat), "ada invites you to #side");
  EXPECT_EQ(returned_of(cat, "JOIN"), std::vector<std::string>{"#team"}) << "no JOIN for a plain channel";
  ada.send("INVITE cat " + group);
  ASSERT_TRUE(cat.pump_until([&](const Chat& c) { return has_member(c, group, "ada"); }));
  EXPECT_TRUE(conv(cat.chat, group).joined);
  EXPECT_EQ(returned_of(cat, "JOIN").back(), group);
  EXPECT_EQ(member_list(cat.chat, group), (std::vector<std::string>{"@ada", "cat"}));

  const std::string guest_group = "#dm-zz99yy88xx";
  guest.send_all(guest.chat.join({guest_group}));
  ASSERT_TRUE(guest.sync());
  guest.send("INVITE cat " + guest_group);
  ASSERT_TRUE(cat.pump_until_line("INVITE", "guest-7"));
  EXPECT_EQ(last_info(cat.chat), "guest-7 invites you to " + guest_group);
  EXPECT_EQ(returned_of(cat, "JOIN").back(), group) << "no JOIN for the guest's group";

  // A group the user left is not joined again on a new invitation.
  cat.send_all(cat.chat.part(group, std::nullopt));
  ASSERT_TRUE(cat.pump_until([&](const Chat& c) { return !c.conversation(group)->joined; }));
  ada.send("INVITE cat " + group);
  ASSERT_TRUE(cat.pump_until_line("INVITE", "ada"));
  EXPECT_EQ(returned_of(cat, "JOIN").back(), group);
  EXPECT_EQ(returned_of(cat, "JOIN").size(), 2u);
}

TEST(IntegrationInspircd, ListedChannelsAreJoinedUnlessLeft) {
  irc::testing::Inspircd server(server_options());
  Client ada, bob;
  ASSERT_TRUE(bob.connect(server.port(), "bob"));
  bob.send_all(bob.chat.join({"#a", "#b"}));
  ASSERT_TRUE(bob.sync());

  // Registration asks for the list; its end joins what was listed.
  ASSERT_TRUE(ada.connect(server.port(), "ada", std::nullopt, /*follow_ups=*/true));
  ASSERT_EQ(returned_of(ada, "LIST"), std::vector<std::string>{""});
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return c.channel_list.size() == 2; }));
  std::vector<ListedChannel> listed = ada.chat.channel_list;
  std::ranges::sort(listed, {}, &ListedChannel::name);
  EXPECT_EQ(listed, (std::vector<ListedChannel>{{"#a", 1}, {"#b", 1}}));
  ASSERT_EQ(returned_of(ada, "JOIN").size(), 1u);
  std::string joined = returned_of(ada, "JOIN")[0];
  EXPECT_TRUE(joined == "#a,#b" || joined == "#b,#a") << joined;
  ASSERT_TRUE(ada.pump_until([](const Chat& c) {
    return c.conversation("#a") && c.conversation("#b") && c.conversation("#b")->names_complete;
  }));

  // ada leaves #b, bob opens #c: the next list joins #c only.
  ada.send_all(ada.chat.part("#b", std::nullopt));
  bob.send_all(bob.chat.join({"#c"}));
  ASSERT_TRUE(bob.sync());
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return !c.conversation("#b")->joined; }));
  ada.returned.clear();
  ada.send_all(ada.chat.request_channel_list());
  ASSERT_TRUE(ada.pump_until([](const Chat& c) { return c.channel_list.size() == 3; }));
  EXPECT_EQ(returned_of(ada, "JOIN"), std::vector<std::string>{"#c"});
  for (const ListedChannel& l : ada.chat.channel_list) EXPECT_EQ(l.users, l.name == "#a" ? 2u : 1u) << l.name;
}

}  // namespace
}  // namespace velk::chat
