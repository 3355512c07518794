#include "velk/chat/chat.hpp"

#include <gtest/gtest.h>

#include "chat_test_util.hpp"
#include "velk/chat/vendor.hpp"

namespace velk::chat {
namespace {

using testing::at;
using testing::feed;
using testing::registered_chat;
using testing::text_message;
using testing::texts_of;

std::vector<std::string> names(const Chat& chat) {
  std::vector<std::string> out;
  for (const Conversation& c : chat.conversations) out.push_back(c.name);
  return out;
}

TEST(Chat, StartsWithTheServerConversation) {
  const Chat chat = Chat::with_options("", "server", {}, ChatOptions::desktop());
  EXPECT_EQ(names(chat), (std::vector<std::string>{"server"}));
  EXPECT_EQ(chat.current, 0u);
  EXPECT_EQ(chat.conversations[0].kind, ConversationKind::Server);
  EXPECT_FALSE(chat.connection.is_registered());
  EXPECT_EQ(chat.status.link, Link{Link::Idle{}});
  EXPECT_EQ(chat.away_request, AwayRequest::None);
  EXPECT_EQ(chat.options.name, "vd");
  EXPECT_EQ(chat.options.history_page, 100u);
  EXPECT_EQ(ChatOptions::defaults().history_page, 200u);
  EXPECT_EQ(ChatOptions::defaults().name, "velk");
}

TEST(Chat, EnsureConversationKeepsOrderAndCurrent) {
  Chat chat = registered_chat();
  const std::size_t dev = chat.ensure_conversation("#dev", ConversationKind::Channel);
  chat.current = dev;
  EXPECT_EQ(chat.ensure_conversation("#Dev", ConversationKind::Channel), dev);
  chat.ensure_conversation("bob", ConversationKind::Direct);
  EXPECT_EQ(chat.ensure_conversation("#ALPHA", ConversationKind::Channel), 1u);
  EXPECT_EQ(names(chat), (std::vector<std::string>{"server", "#ALPHA", "#dev", "bob"}));
  EXPECT_EQ(chat.conversations[chat.current].name, "#dev");
  EXPECT_EQ(chat.conversation_index("BOB"), 3u);
  EXPECT_FALSE(chat.conversation_index("carol"));

  Chat empty = registered_chat();
  empty.conversations.clear();
  empty.ensure_conversation("#a", ConversationKind::Channel);
  EXPECT_EQ(empty.current, 0u);
}

TEST(Chat, RecordMessageCountsUnreadAndQueuesLiveMessages) {
  Chat chat = registered_chat("ada");
  const std::size_t dev = chat.ensure_conversation("#dev", ConversationKind::Channel);
  const std::size_t bob = chat.ensure_conversation("bob", ConversationKind::Direct);
  chat.current = bob;

  ChatMessage mention = text_message("eve", "ada: hi", at(1), "m1");
  mention.mention = true;
  chat.record_message(dev, mention);
  chat.record_message(dev, mention);  // a duplicate counts nothing
  chat.record_message(dev, text_message("ADA", "mine", at(2), "m2"));
  EXPECT_EQ(chat.conversations[dev].unread, 1u);
  EXPECT_EQ(chat.conversations[dev].unread_mentions, 1u);
  ASSERT_EQ(chat.notifications.size(), 1u);
  EXPECT_EQ(chat.notifications[0].conversation, "#dev");

  // The current conversation gains no count but still notifies.
  chat.record_message(bob, text_message("bob", "hey", at(3), "m3"));
  EXPECT_EQ(chat.conversations[bob].unread, 0u);
  EXPECT_EQ(chat.notifications.size(), 2u);

  // History: unread only against a marker, and never queued.
  ChatMessage old = text_message("eve", "old", at(-10), "h1");
  old.history = true;
  chat.record_message(dev, old);
  EXPECT_EQ(chat.conversations[dev].unread, 1u);
  chat.conversations[dev].read_marker = at(-20);
  old.msgid = "h2";
  chat.record_message(dev, old);
  old.msgid = "h3";
  old.time = at(-30);
  chat.record_message(dev, old);
  EXPECT_EQ(chat.conversations[dev].unread, 2u);
  EXPECT_EQ(chat.notifications.size(), 2u);

  // Recording clears the sender's typing there.
  chat.typers["#dev"] = {{"Eve", std::nullopt, at(0)}, {"zed", std::nullopt, at(0)}, {"eve", "s1", at(0)}};
  chat.record_message(dev, text_message("eve", "typed", at(5)));
  ASSERT_EQ(chat.typers["#dev"].size(), 1u);
  EXPECT_EQ(chat.typers["#dev"][0].nick, "zed");
}

TEST(Chat, NotifyFilterDecidesWhatIsQueuedNotWhatIsKept) {
  Chat chat = registered_chat("ada");
  const std::size_t dev = chat.ensure_conversation("#dev", ConversationKind::Channel);
  std::vector<std::string> asked;
  chat.notify_filter = [&](std::string_view conversation, const ChatMessage& m) {
    asked.push_back(std::string(conversation) + ":" + *m.kind.text());
    return m.mention;
  };
  ChatMessage mention = text_message("eve", "ada: hi", at(1), "m1");
  mention.mention = true;
  chat.record_message(dev, text_message("eve", "plain", at(2), "m2"));
  chat.record_message(dev, mention);
  chat.record_message(dev, text_message("ada", "mine", at(3), "m3"));
  // Own messages are not even asked about.
  EXPECT_EQ(asked, (std::vector<std::string>{"#dev:plain", "#dev:ada: hi"}));
  ASSERT_EQ(chat.notifications.size(), 1u);
  EXPECT_EQ(chat.notifications[0].message.msgid, "m1");
  EXPECT_EQ(chat.conversations[dev].unread, 2u);
  EXPECT_EQ(chat.conversations[dev].messages.size(), 3u);
}

TEST(Chat, SubConversationTakesOnlyOwnCommandsForTheSession) {
  Chat chat = registered_chat("ada");
  const std::size_t peer = chat.ensure_conversation("ada-bot", ConversationKind::Direct);
  chat.insert_at(peer, text_message("ada", "/agent s1 run tests", at(1), "a"));
  chat.insert_at(peer, text_message("ada-bot", "/agent s1 not mine", at(2), "b"));
  chat.insert_at(peer, text_message("ada", "/agent s12 other", at(3), "c"));
  chat.insert_at(peer, text_message("ADA", "/agent  s1", at(4), "d"));
  chat.insert_at(peer, text_message("ada", "plain", at(5), "e"));
  const std::uint64_t changes = chat.conversations[peer].changes;

  const std::size_t sub = chat.ensure_sub_conversation("ada-bot", "s1");
  const std::size_t peer_now = *chat.conversation_index("ada-bot");
  EXPECT_EQ(chat.conversations[sub].name, "ada-bot/s1");
  EXPECT_EQ(texts_of(chat.conversations[sub]), "ada:run tests|ADA:");
  EXPECT_EQ(texts_of(chat.conversations[peer_now]),
            "ada-bot:/agent s1 not mine|ada:/agent s12 other|ada:plain");
  EXPECT_EQ(chat.conversations[peer_now].changes, changes + 1);
  EXPECT_EQ(chat.ensure_sub_conversation("ADA-BOT", "s1"), sub) << "found again by name";
}

TEST(Chat, AgentsAndLabels) {
  Chat chat = registered_chat("ada");
  EXPECT_TRUE(chat.is_own_agent("ada-bot"));
  EXPECT_TRUE(chat.is_own_agent("ADA-bot"));
  EXPECT_FALSE(chat.is_own_agent("bob-bot"));
  EXPECT_EQ(chat.agent_label("ada-bot"), "ada \u00b7 bot");
  EXPECT_EQ(chat.agent_label("bob"), "bob");
  chat.realnames["bob-x"] = "bob";
  EXPECT_FALSE(chat.is_own_agent("bob-x"));
  EXPECT_EQ(chat.agent_label("bob-x"), "bob \u00b7 x");
}

TEST(Chat, GoOfflineKeepsConversationsAndClearsMembers) {
  Chat chat = registered_chat("ada");
  feed(chat, ":ada!u@h JOIN #dev");
  const std::size_t dev = chat.ensure_conversation("#dev", ConversationKind::Channel);
  chat.conversations[dev].joined = true;
  chat.conversations[dev].apply_prefixes("@bob");
  feed(chat, "@msgid=m1 :bob!u@h PRIVMSG #dev :hello");
  chat.history_batches.insert("b1");
  chat.away["bob"] = "lunch";
  chat.away_request = AwayRequest::Away;
  chat.debug_logging = proto::DebugLogging::channel;

  chat.go_offline("connection reset");
  EXPECT_FALSE(chat.connection.is_registered());
  EXPECT_EQ(chat.status.link, Link{Link::Lost{"connection reset"}});
  EXPECT_EQ(chat.conversations[dev].messages.size(), 1u);
  EXPECT_TRUE(chat.conversations[dev].members.empty());
  EXPECT_FALSE(chat.conversations[dev].joined);
  EXPECT_TRUE(chat.history_batches.empty());
  EXPECT_TRUE(chat.away.empty());
  EXPECT_EQ(chat.away_request, AwayRequest::None);
  EXPECT_EQ(chat.debug_logging, proto::DebugLogging::none);
  chat.clear_problem();
  EXPECT_EQ(chat.status.link, Link{Link::Idle{}});
  chat.on_registered(testing::summary("ada2"));
  EXPECT_EQ(chat.nick, "ada2");
  EXPECT_EQ(chat.status.link, Link{Link::Registered{}});
}

TEST(Chat, TakeChangedEmptiesInByteOrder) {
  Chat chat = registered_chat("ada");
  feed(chat, "@msgid=m2 :bob!u@h PRIVMSG #dev :one");
  feed(chat, "@+draft/react=👍;+draft/reply=mb :eve!u@h TAGMSG #dev");
  feed(chat, "@+draft/react=👍;+draft/reply=ma :eve!u@h TAGMSG #dev");
  EXPECT_EQ(chat.take_changed("#DEV"), (std::vector<std::string>{"ma", "mb"}));
  EXPECT_TRUE(chat.take_changed("#dev").empty());
  EXPECT_TRUE(chat.take_changed("#nowhere").empty());
}

TEST(Chat, PushInfoGoesToTheCurrentConversation) {
  Chat chat = registered_chat("ada");
  chat.push_info("you were invited");
  ASSERT_EQ(chat.conversations[0].messages.size(), 1u);
  EXPECT_EQ(chat.conversations[0].messages[0].kind, MessageKind(MessageKind::Info{"you were invited"}));
  EXPECT_EQ(chat.conversations[0].messages[0].time, at(0));
  chat.current = 7;
  chat.push_info("dropped");
  EXPECT_EQ(chat.conversations[0].messages.size(), 1u);
}

// ---- reactions, redaction and read markers

TEST(ChatActions, ReactTogglesOnTheUsersOwnReaction) {
  Chat chat = registered_chat("ada");
  feed(chat, "@msgid=m1 :bob!u@h PRIVMSG #dev :hello");
  EXPECT_EQ(chat.react("#dev", "m1", "👍")[0].to_text(), "@+draft/react=👍;+draft/reply=m1 TAGMSG #dev");
  feed(chat, "@+draft/react=👍;+draft/reply=m1 :eve!u@h TAGMSG #dev");
  EXPECT_EQ(chat.react("#dev", "m1", "👍")[0].tags[0].key, "+draft/react") << "another's reaction";
  feed(chat, "@+draft/react=👍;+draft/reply=m1 :ADA!u@h TAGMSG #dev");
  EXPECT_EQ(chat.react("#dev", "m1", "👍")[0].tags[0].key, "+draft/unreact");
  EXPECT_EQ(chat.react("#dev", "m1", "🎉")[0].tags[0].key, "+draft/react");
  EXPECT_EQ(chat.react("ada-bot/s1", "m9", "👍")[0].params, (std::vector<std::string>{"ada-bot"}));
}

TEST(ChatActions, RedactLines) {
  const Chat chat = registered_chat("ada");
  EXPECT_EQ(chat.redact("#dev", "m1", "")[0].to_text(), "REDACT #dev m1");
  EXPECT_EQ(chat.redact("#dev", "m1", std::nullopt)[0].to_text(), "REDACT #dev m1");
  EXPECT_EQ(chat.redact("ada-bot/s1", "m1", "oops typo")[0].to_text(), "REDACT ada-bot m1 :oops typo");
}

TEST(ChatActions, ReadMarkerLineMovesForwardOnlyOverIds) {
  Chat chat = registered_chat("ada");
  feed(chat, "@msgid=m1;time=2026-03-01T09:30:00.000Z :bob!u@h PRIVMSG #dev :one");
  const std::size_t dev = *chat.conversation_index("#dev");
  // A local copy without msgid is newer, but never counts.
  chat.insert_at(dev, text_message("ada", "local", at(60)));
  const auto lines = chat.read_marker_line(dev);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].to_text(), "MARKREAD #dev timestamp=2026-03-01T09:30:00.000Z");
  EXPECT_EQ(chat.conversations[dev].unread, 0u);
  EXPECT_TRUE(chat.read_marker_line(dev).empty());
  EXPECT_TRUE(chat.read_marker_line(0).empty()) << "the server conversation";
  EXPECT_TRUE(chat.open_conversation(dev).empty()) << "the marker is not older";

  Chat no_cap = registered_chat("ada", false);
  feed(no_cap, "@msgid=m1 :bob!u@h PRIVMSG #dev :one");
  EXPECT_TRUE(no_cap.read_marker_line(*no_cap.conversation_index("#dev")).empty());
  EXPECT_FALSE(no_cap.conversation("#dev")->read_marker);
}

TEST(ChatActions, OpenAndMarkRead) {
  Chat chat = registered_chat("ada");
  feed(chat, "@msgid=a1;time=2026-03-01T09:30:01Z :bob!u@h PRIVMSG #a :ada one");
  feed(chat, "@msgid=b1;time=2026-03-01T09:30:02Z :bob!u@h PRIVMSG #b :two");
  feed(chat, "@msgid=c1;time=2026-03-01T09:30:03Z :bob!u@h PRIVMSG #c :three");
  const std::size_t a = *chat.conversation_index("#a");
  EXPECT_EQ(chat.conversations[a].unread, 1u);
  EXPECT_EQ(chat.conversations[a].unread_mentions, 1u);

  const auto opened = chat.open_conversation(a);
  EXPECT_EQ(chat.first_unread, "a1");
  EXPECT_EQ(chat.current, a);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].to_text(), "MARKREAD #a timestamp=2026-03-01T09:30:01.000Z");
  EXPECT_EQ(chat.conversations[a].unread, 0u);

  EXPECT_EQ(chat.mark_read("#b").size(), 1u);
  EXPECT_EQ(chat.first_unread, "a1") << "#b is not current";
  EXPECT_TRUE(chat.mark_read("#nowhere").empty());
  // Only #c still moves.
  const auto all = chat.mark_all_read();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].params[0], "#c");
  EXPECT_FALSE(chat.first_unread);
  EXPECT_EQ(chat.unread_total(), 0u);
  EXPECT_TRUE(chat.open_conversation(99).empty());
}

// ---- unread figures

TEST(ChatUnread, CountsByKindAndLevel) {
  Chat chat = registered_chat("ada");
  for (int i = 0; i < 3; ++i) {
    const std::string text = i == 0 ? "ada!" : "hi";
    feed(chat, fmt::format(":bob!u@h PRIVMSG #dev :{}", text));
    feed(chat, fmt::format(":bob!u@h PRIVMSG #dm-0123456789 :{}", text));
    feed(chat, fmt::format(":bob!u@h PRIVMSG ada :{}", text));
  }
  feed(chat, ":irc.example NOTICE * :hello");
  EXPECT_EQ(chat.unread_count("#dev"), 1u);
  EXPECT_EQ(chat.unread_count("#DM-0123456789"), 3u);
  EXPECT_EQ(chat.unread_count("bob"), 3u);
  EXPECT_EQ(chat.unread_count("server"), 0u);
  EXPECT_EQ(chat.unread_count("nobody"), 0u);
  EXPECT_EQ(chat.unread_total(), 7u);
  EXPECT_EQ(chat.notify_level("bob"), NotifyLevel::Default);
  EXPECT_FALSE(chat.is_snoozed("bob"));

  chat.notify_levels["bob"] = NotifyLevel::Mute;
  EXPECT_EQ(chat.unread_count("Bob"), 0u);
  EXPECT_EQ(chat.unread({"bob", "#dev"}), 1u);
  EXPECT_TRUE(chat.has_unread({"bob"})) << "the level plays no part";
  chat.snoozed["bob"] = at(1).unix_seconds();
  EXPECT_TRUE(chat.is_snoozed("bob"));
  EXPECT_FALSE(chat.has_unread({"bob"}));
  chat.snoozed["bob"] = at(0).unix_seconds();
  EXPECT_FALSE(chat.is_snoozed("bob"));
  chat.snoozed["#dev"] = std::nullopt;
  EXPECT_TRUE(chat.is_snoozed("#dev"));
  EXPECT_EQ(chat.unread({"#dev"}), 1u) << "quiet periods play no part";
}

TEST(ChatUnread, FirstUnreadWithAndWithoutMarker) {
  Chat chat = registered_chat("ada");
  const std::size_t bob = chat.ensure_conversation("bob", ConversationKind::Direct);
  chat.insert_at(bob, text_message("bob", "1", at(1), "m1"));
  chat.insert_at(bob, text_message("bob", "2", at(2), "m2"));
  chat.insert_at(bob, text_message("ada", "own", at(3), "m3"));
  chat.insert_at(bob, text_message("bob", "3", at(4)));
  chat.conversations[bob].unread = 2;
  EXPECT_EQ(chat.first_unread_of("bob"), "m2") << "the last two, the first with an id";
  chat.conversations[bob].unread = 9;
  EXPECT_FALSE(chat.first_unread_of("bob"));
  chat.conversations[bob].unread = 1;
  chat.conversations[bob].read_marker = at(2);
  EXPECT_FALSE(chat.first_unread_of("bob")) << "own messages and messages without id do not count";
  chat.conversations[bob].read_marker = at(1);
  EXPECT_EQ(chat.first_unread_of("bob"), "m2");
  chat.conversations[bob].unread = 0;
  EXPECT_FALSE(chat.first_unread_of("bob"));
  EXPECT_FALSE(chat.first_unread_of("nobody"));
}

// ---- recent events and line builders

TEST(ChatEvents, KeepsFiftyAndShowsThemForTwoMinutes) {
  Chat chat = registered_chat("ada");
  for (int i = 0; i < 51; ++i) chat.record_event(at(i), "", std::to_string(i));
  chat.record_event(at(60), "x", "");
  ASSERT_EQ(chat.status.events.size(), 50u);
  EXPECT_EQ(chat.status.events.front().text, "1");
  EXPECT_EQ(recent_event_text(*recent_event(chat.status.events, at(50 + 119))), "50");
  EXPECT_EQ(recent_event(chat.status.events, at(50 + 119, 999'999'999))->text, "50");
  EXPECT_FALSE(recent_event(chat.status.events, at(50 + 120)));
  EXPECT_FALSE(recent_event({}, at(0)));
  EXPECT_EQ(recent_event_text(RecentEvent{"NickServ", "hello", at(0)}), "NickServ: hello");
}

TEST(ChatLines, JoinPackingAndAway) {
  const std::string a(199, 'a'), b(200, 'b');
  auto join = Chat::join_lines({"#" + a.substr(1), "#" + b.substr(1)});  // 199 + 1 + 200 bytes
  ASSERT_EQ(join.size(), 1u);
  EXPECT_EQ(join[0].params[0].size(), 400u);
  join = Chat::join_lines({"#" + a, "#" + b.substr(1)});  // 401 bytes
  EXPECT_EQ(join.size(), 2u);
  join = Chat::join_lines({"#" + std::string(449, 'x')});
  ASSERT_EQ(join.size(), 1u);
  EXPECT_EQ(join[0].params[0].size(), 450u);
  EXPECT_TRUE(Chat::join_lines({}).empty());
  EXPECT_EQ(Chat::join_lines({"#a", "#b"})[0].to_text(), "JOIN #a,#b");
  EXPECT_EQ(Chat::away_line(std::nullopt)[0].to_text(), "AWAY");
  EXPECT_EQ(Chat::away_line("gone fishing")[0].to_text(), "AWAY :gone fishing");
}

// ---- guests

TEST(ChatGuests, TestsAndLabels) {
  Chat chat = registered_chat("ada");
  feed(chat, "@account=guest-7f3a :guest-7f3a!u@h PRIVMSG ada :hi");
  feed(chat, ":guest-99!u@h PRIVMSG ada :no account tag");
  feed(chat, "@account=GUEST-X :carol!u@h PRIVMSG ada :hi");
  chat.accounts["guest-noacc"] = std::nullopt;
  EXPECT_TRUE(chat.is_guest("guest-7f3a"));
  EXPECT_FALSE(chat.is_guest("guest-99"));
  EXPECT_TRUE(chat.is_guest("carol"));
  EXPECT_TRUE(chat.is_guest("guest-noacc"));
  EXPECT_FALSE(chat.is_person("carol"));
  EXPECT_TRUE(chat.is_person("bob"));
  EXPECT_FALSE(chat.is_person("ada-bot"));
  chat.realnames["ann-marie"] = "Ann Marie";
  EXPECT_TRUE(chat.is_person("ann-marie")) << "a realname that is no owner";
  EXPECT_TRUE(chat.user_is_person());

  EXPECT_EQ(guest_label("guest-7f3a9c"), "Guest 7f3a");
  EXPECT_EQ(guest_label("guest-"), "Guest");
  EXPECT_EQ(guest_label("guest-\u00e9t\u00e9s!"), "Guest \u00e9t\u00e9s");
  chat.realnames["guest-7f3a"] = std::string(vendor::GUEST_REALNAME);
  EXPECT_EQ(chat.guest_label("guest-7f3a"), "Guest 7f3a");
  feed(chat, "@+velk/support=email:g@example.org :guest-7f3a!u@h TAGMSG ada");
  EXPECT_EQ(chat.guest_label("guest-7f3a"), "g@example.org");
  chat.realnames["guest-7f3a"] = "  Grace  ";
  EXPECT_EQ(chat.guest_label("guest-7f3a"), "Grace");
}

TEST(ChatGuests, SupportStateAndTexts) {
  using proto::SupportTag;
  Messages ms;
  auto support = [&](std::string sender, SupportTag tag) {
    ChatMessage m;
    m.sender = std::move(sender);
    m.kind = MessageKind::Support{std::move(tag)};
    ms.push_back(std::move(m));
  };
  support("alice", SupportTag::Opened{});
  support("bob", SupportTag::Opened{});
  support("x", SupportTag::Assigned{"carol"});
  support("x", SupportTag::Assigned{"dave"});
  ms.push_back(text_message("Guest-1", "help", at(1)));
  support("dave", SupportTag::Closed{});
  SupportState s = support_state(ms, "guest-1");
  EXPECT_EQ(s.opened_by, "alice");
  EXPECT_EQ(s.assignee, "dave");
  EXPECT_TRUE(s.closed);
  ms.push_back(text_message("dave", "bye", at(2)));
  s = support_state(ms, "guest-1");
  EXPECT_TRUE(s.closed) << "another person's message keeps it closed";
  EXPECT_FALSE(s.last_from_guest);
  EXPECT_EQ(s.last_text, std::pair(std::string("bye"), at(2)));
  ms.push_back(text_message("guest-1", "again", at(3)));
  EXPECT_FALSE(support_state(ms, "guest-1").closed);

  EXPECT_EQ(support_event_text("ann", SupportTag::Opened{}, "g"), "ann opened this conversation");
  EXPECT_EQ(support_event_text("ann", SupportTag::Assigned{"bo"}, "g"), "ann assigned this to bo");
  EXPECT_EQ(support_event_text("ann", SupportTag::Closed{}, "g"), "ann closed this");
  EXPECT_EQ(support_event_text("ann", SupportTag::Email{"e"}, "g"), "g left an email");
  EXPECT_EQ(support_event_text("ann", SupportTag::Joined{"zo"}, "g"), "zo joined");
}

TEST(ChatPresence, LastActivityIsTheLaterOfMessagesAndTargets) {
  Chat chat = registered_chat("ada");
  feed(chat, "@time=2026-03-01T09:30:05Z :bob!u@h PRIVMSG #dev :hi");
  chat.push_info("later info does not count");
  EXPECT_EQ(chat.last_activity("#DEV"), at(5));
  chat.target_activity["#dev"] = at(9);
  EXPECT_EQ(chat.last_activity("#dev"), at(9));
  chat.target_activity["#dev"] = at(1);
  EXPECT_EQ(chat.last_activity("#dev"), at(5));
  chat.target_activity["carol"] = at(2);
  EXPECT_EQ(chat.last_activity("Carol"), at(2));
  EXPECT_FALSE(chat.last_activity("nobody"));
}

TEST(ChatVendor, KeysCarryTheWebDomain) {
  const std::string domain(proto::product::WEB_DOMAIN);
  EXPECT_EQ(vendor::CLIENT_TAG, "+" + domain + "/client");
  EXPECT_EQ(vendor::SESSION_TAG, "+" + domain + "/session");
  EXPECT_EQ(vendor::SIGNED_IN_KEY, domain + "/signed-in");
  EXPECT_EQ(vendor::GUEST_REALNAME, domain + " guest");
}

// Lines of one instant share a time tag; each line still gets its own tag's
// time, and a tag that does not parse falls back to the clock.
TEST(Chat, EachLineTakesItsOwnTimeTag) {
  Chat chat = registered_chat();
  for (std::string_view tag : {"2026-03-01T09:30:05.000Z", "2026-03-01T09:30:05.000Z", "2026-03-01T09:30:07Z",
                               "2026-03-01T09:30:05.000Z", "2026-03-01T09:30:99Z", "", "2026-03-01T09:30:05.000Z"})
    feed(chat, fmt::format("@time={} :bob!u@h PRIVMSG #dev :hi", tag));
  std::vector<UtcTime> times;
  for (const ChatMessage& m : chat.conversation("#dev")->messages) times.push_back(m.time);
  // Kept in time order: the clock's two, then 05 four times, then 07.
  EXPECT_EQ(times, (std::vector<UtcTime>{at(0), at(0), at(5), at(5), at(5), at(5), at(7)}));
}

// The account is filed under the lower-cased nick however the source spells it.
TEST(Chat, AccountTagFiledUnderTheLowerCasedNick) {
  Chat chat = registered_chat();
  feed(chat, "@account=bobby :Bob!u@h PRIVMSG #dev :hi");
  feed(chat, "@account=bobby2 :bob!u@h PRIVMSG #dev :hi");
  ASSERT_EQ(chat.accounts.size(), 1u);
  EXPECT_EQ(chat.accounts.at("bob"), "bobby2");
}

}  // namespace
}  // namespace velk::chat
