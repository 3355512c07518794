/*
 * Feeds single server lines to a Chat and checks what each one changes: the conversation it lands
 * in, mentions and unread counts, presence, typing, reactions, and the lines sent back, mostly
 * read markers. Tests reach a conversation through conv and compare its timeline through texts_of.
 * Lines inside an open batch are held back or marked as history, so several cases insert a batch
 * id by hand to put the Chat in that state. The last tests check that floods of lines stay bounded
 * in memory and in answers.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

#include "chat_test_util.hpp"
#include "velk/chat/chat.hpp"
#include "velk/chat/vendor.hpp"

namespace velk::chat {
namespace {

using proto::Event;
using testing::at;
using testing::feed;
using testing::registered_chat;
using testing::texts_of;
using testing::working_message;

// The message must have an action form, as the result is used unchecked.
std::string action_of(const proto::Message& m) { return *m.to_action(); }

proto::Message text_event(std::string session, std::string body) {
  proto::Message m;
  m.session = std::move(session);
  m.event = Event::Text{std::move(body)};
  return m;
}

const Conversation& conv(const Chat& chat, std::string_view name) {
  const Conversation* c = chat.conversation(name);
  // Throwing makes a missing conversation fail the test with its name, where a null pointer would
  // crash it.
  if (!c) throw std::runtime_error("no conversation " + std::string(name));
  return *c;
}

TEST(Inbound, RoutesMessagesToTheirConversations) {
  Chat chat = registered_chat("ada");
  chat.ensure_conversation("#team", ConversationKind::Channel);
  feed(chat, ":bob!u@h PRIVMSG #Team :hello all");
  EXPECT_EQ(texts_of(conv(chat, "#team")), "bob:hello all");
  // The server conversation and #team; the line's spelling #Team found the existing channel and
  // opened no second one.
  EXPECT_EQ(chat.conversations.size(), 2u);

  feed(chat, "@msgid=e1 :ada!u@h PRIVMSG bob :echoed");
  // An echo of the user's own message belongs to the person it was sent to, so no conversation
  // named ada appears.
  EXPECT_EQ(texts_of(conv(chat, "bob")), "ada:echoed");
  EXPECT_FALSE(conv(chat, "bob").messages[0].mention);
  EXPECT_FALSE(chat.conversation("ada"));

  feed(chat, ":irc.example NOTICE * :*** Looking up your hostname");
  feed(chat, ":NickServ!s@services PRIVMSG ada :\x02Welcome\x02 back");
  feed(chat, ":ada!u@h PRIVMSG NickServ :IDENTIFY secret");
  feed(chat, ":irc.example NOTICE ada :server says");
  feed(chat, ":irc.example NOTICE #team :server notice to a channel");
  feed(chat, ":carol!u@h NOTICE #team :a channel notice");
  // Five server or service lines were fed, but the user's own IDENTIFY line leaves no event. The
  // server's notice to #team is among the four and stays out of the channel, while carol's notice
  // goes into it.
  ASSERT_EQ(chat.status.events.size(), 4u);
  EXPECT_EQ(recent_event_text(chat.status.events[0]), "*** Looking up your hostname");
  EXPECT_EQ(recent_event_text(chat.status.events[1]), "NickServ: Welcome back");
  EXPECT_EQ(recent_event_text(chat.status.events[2]), "server says");
  EXPECT_FALSE(chat.conversation("NickServ"));
  EXPECT_EQ(texts_of(conv(chat, "#team")), "bob:hello all|carol:a channel notice");
  EXPECT_EQ(conv(chat, "#team").messages[1].kind.value.index(), 2u) << "Notice";
}

TEST(Inbound, MentionsOnWordsInChannelsAndAlwaysInDirect) {
  Chat chat = registered_chat("Ada");
  const std::pair<std::string_view, bool> cases[] = {
      {"hey ada!", true}, {"adalbert", false}, {"@ADA look", true}, {"x-ada", false}, {"no", false}};
  for (auto [text, mention] : cases) {
    feed(chat, fmt::format(":bob!u@h PRIVMSG #dev :{}", text));
    // The nick must stand as a word of its own, in either case. A hyphen counts as part of a word,
    // so x-ada is no mention.
    EXPECT_EQ(conv(chat, "#dev").messages.back().mention, mention) << text;
  }
  feed(chat, ":ada!u@h PRIVMSG #dev :ada ada");
  EXPECT_FALSE(conv(chat, "#dev").messages.back().mention) << "own messages never mention";
  feed(chat, ":bob!u@h PRIVMSG ada :anything");
  EXPECT_TRUE(conv(chat, "bob").messages.back().mention);
  // Two of the five lines mention the user; neither bob's direct message nor the user's own line
  // adds to the channel's count.
  EXPECT_EQ(conv(chat, "#dev").unread_mentions, 2u);
}

TEST(Inbound, BodiesTagsAndFormatting) {
  Chat chat = registered_chat("ada");
  // The literal is split after \x01 because the A of ACTION is a hex digit and would otherwise
  // become part of the escape.
  feed(chat, "@+velk.chat/client=desktop;+draft/reply=p1 :bob!u@h PRIVMSG #dev :\x01" "ACTION \x02waves\x02\x01");
  feed(chat, ":bob!u@h PRIVMSG #dev :\x01VERSION\x01");
  feed(chat, ":bob!u@h PRIVMSG #dev :plain");
  const Conversation& dev = conv(chat, "#dev");
  ASSERT_EQ(dev.messages.size(), 2u) << "a CTCP request is ignored";
  // The action text has its formatting codes removed, while formatted keeps the body with them. A
  // message without such codes has no formatted text, as the last check shows.
  EXPECT_EQ(dev.messages[0].kind, MessageKind(MessageKind::Action{"waves"}));
  EXPECT_EQ(dev.messages[0].formatted, "\x02waves\x02");
  EXPECT_EQ(dev.messages[0].client, "desktop");
  EXPECT_EQ(dev.messages[0].reply_to, "p1");
  EXPECT_FALSE(dev.messages[1].formatted);
}

TEST(Inbound, ClientTagUsesTheVendorConstant) {
  Chat chat = registered_chat("ada");
  irc::Line l = testing::line(":bob!u@h PRIVMSG #dev :x");
  // The tag is added under the constant's name, so this case follows the constant if its value
  // changes, whereas the case above spells the tag out.
  l.tags.push_back({std::string(vendor::CLIENT_TAG), "cli"});
  chat.handle_line(l);
  EXPECT_EQ(conv(chat, "#dev").messages[0].client, "cli");
}

TEST(Inbound, AgentActionLines) {
  Chat chat = registered_chat("ada");
  proto::Message m = text_event("s1", "hello ada");
  m.name = "Fix The Build!";
  feed(chat, ":eve-bot!u@h PRIVMSG #dev :" + action_of(m));
  feed(chat, ":eve-bot!u@h PRIVMSG #dev :\x01" "ACTION VELK %%%% :broken \x03" "4thing\x01");
  const Conversation& dev = conv(chat, "#dev");
  ASSERT_EQ(dev.messages.size(), 2u);
  EXPECT_EQ(*dev.messages[0].kind.agent(), m);
  EXPECT_TRUE(dev.messages[0].mention) << "the text event's body mentions";
  // A line that starts like an agent message but cannot be decoded falls back to its readable
  // part. The colour code \x03 with its digit 4 is removed, which leaves "broken thing".
  EXPECT_EQ(dev.messages[1].kind, MessageKind(MessageKind::Undecoded{"broken thing"}));
  // The session's name is stored in a plain form, lower case with hyphens for spaces and without
  // the exclamation mark.
  EXPECT_EQ(chat.agent_names.at("s1"), "fix-the-build");
  EXPECT_EQ(chat.presence.claims.count("#dev"), 1u) << "text events reach the presence model";
}

TEST(Inbound, LatestWorkingGatesReplayedReports) {
  Chat chat = registered_chat("ada");
  // Marks the batch as open without a BATCH line, so lines tagged h1 count as replayed history.
  chat.history_batches.insert("h1");
  const std::string report = action_of(working_message("s1", {"src/a"}));
  // Replayed from history for a sender who is not a member now.
  feed(chat, "@batch=h1;time=2026-03-01T09:00:00Z :eve-bot!u@h PRIVMSG #dev :" + report);
  // A replayed report from someone not in the channel sets neither the time of the latest report
  // nor any presence.
  EXPECT_TRUE(chat.latest_working.empty());
  EXPECT_TRUE(chat.presence.members("#dev").empty());
  // A member: counted.
  chat.conversation("#dev")->apply_prefixes("eve-bot");
  feed(chat, "@batch=h1;time=2026-03-01T09:00:10Z :eve-bot!u@h PRIVMSG #dev :" + report);
  EXPECT_EQ(chat.presence.members("#dev").size(), 1u);
  // Live, newer report, then an older replayed one that must not undo it.
  chat.history_batches.clear();
  // An empty list of paths says that the session works on nothing, so eve-bot leaves the presence
  // list.
  feed(chat, "@time=2026-03-01T09:00:20Z :eve-bot!u@h PRIVMSG #dev :" + action_of(working_message("s1", {})));
  EXPECT_TRUE(chat.presence.members("#dev").empty());
  chat.history_batches.insert("h1");
  feed(chat, "@batch=h1;time=2026-03-01T09:00:15Z :eve-bot!u@h PRIVMSG #dev :" + report);
  // The replayed report is from 09:00:15, before the live one of 09:00:20, and so cannot bring the
  // old claim back even though eve-bot is a member.
  EXPECT_TRUE(chat.presence.members("#dev").empty());
  EXPECT_EQ(chat.latest_working.at({"#dev", "eve-bot"}), *proto::parse_rfc3339("2026-03-01T09:00:20Z"));
}

TEST(Inbound, WorkingReportsInChannelsMergeAndAnnounceOverlaps) {
  Chat chat = registered_chat("ada");
  // Lets working reports enter a channel's timeline, which the message counts below depend on.
  chat.options.working_in_channels = true;
  feed(chat, "@time=2026-03-01T09:30:01Z :eve-bot!u@h PRIVMSG #dev :" + action_of(working_message("s1", {"a"})));
  feed(chat, "@time=2026-03-01T09:30:02Z :eve-bot!u@h PRIVMSG #dev :" + action_of(working_message("s1", {"b"})));
  EXPECT_EQ(conv(chat, "#dev").messages.size(), 1u) << "merged";
  feed(chat, "@time=2026-03-01T09:30:03Z :zed-bot!u@h PRIVMSG #dev :" + action_of(working_message("s2", {"b"})));
  const Conversation& dev = conv(chat, "#dev");
  // The merged report of s1, the report of s2 and the overlap entry. The overlap names b, the path
  // that both sessions report at that point.
  ASSERT_EQ(dev.messages.size(), 3u);
  EXPECT_EQ(dev.messages[2].kind,
            MessageKind(MessageKind::Overlap{{"eve-bot", "zed-bot"}, {"b"}}));
  // Neither the reports nor the overlap count as unread or notify.
  EXPECT_EQ(dev.unread, 0u);
  EXPECT_TRUE(chat.notifications.empty());
  // The same overlap is not announced twice.
  feed(chat, "@time=2026-03-01T09:30:04Z :zed-bot!u@h PRIVMSG #dev :" + action_of(working_message("s2", {"b"})));
  const auto overlap_entries = std::ranges::count_if(
      conv(chat, "#dev").messages, [](const ChatMessage& m) { return m.kind.get<MessageKind::Overlap>(); });
  // Counts the overlap entries and not the whole timeline, so the case does not depend on how the
  // repeated report itself is stored.
  EXPECT_EQ(overlap_entries, 1);
}

TEST(Inbound, OwnAgentSessionsGetSubConversations) {
  Chat chat = registered_chat("ada");
  proto::Message m = text_event("s1", "done with it");
  feed(chat, ":ada-bot!u@h PRIVMSG ada :" + action_of(m));
  // The user's own agent writes for a session, so the message goes to the conversation named
  // agent/session and none is opened for the agent itself.
  EXPECT_EQ(conv(chat, "ada-bot/s1").messages.size(), 1u);
  EXPECT_FALSE(chat.conversation("ada-bot"));
  feed(chat, ":ada!u@h PRIVMSG ada-bot :/agent s1 next task");
  feed(chat, ":ada!u@h PRIVMSG ada-bot :/agent s2 no such session");
  // The echo "/agent s1 next task" goes to the session's conversation without its prefix. s2 has
  // no conversation, so that line stays whole in the agent's direct chat.
  EXPECT_EQ(texts_of(conv(chat, "ada-bot/s1")), "ada-bot:#3|ada:next task");
  EXPECT_EQ(texts_of(conv(chat, "ada-bot")), "ada:/agent s2 no such session");
  // Someone else's agent, and the watcher session, stay in the direct chat.
  feed(chat, ":bob-bot!u@h PRIVMSG ada :" + action_of(text_event("s1", "hi")));
  feed(chat, ":ada-bot!u@h PRIVMSG ada :" + action_of(text_event("watcher", "hi")));
  EXPECT_TRUE(chat.conversation("bob-bot"));
  EXPECT_FALSE(chat.conversation("bob-bot/s1"));
  // The s2 line from above and the watcher's message.
  EXPECT_EQ(conv(chat, "ada-bot").messages.size(), 2u);
}

TEST(Inbound, NewDirectConversationAsksForItsReadMarker) {
  Chat chat = registered_chat("ada");
  // The marker is asked for when the conversation opens, so carol's second message sends nothing.
  EXPECT_EQ(feed(chat, ":carol!u@h PRIVMSG ada :hi"), (std::vector<std::string>{"MARKREAD carol"}));
  EXPECT_TRUE(feed(chat, ":carol!u@h PRIVMSG ada :again").empty());
  Chat no_cap = registered_chat("ada", false);
  // A Chat registered with false as second argument stores the message but does not ask for a
  // marker.
  EXPECT_TRUE(feed(no_cap, ":carol!u@h PRIVMSG ada :hi").empty());
}

TEST(Inbound, TailMarksTheCurrentConversationReadUnlessHistoryIsOpen) {
  Chat chat = registered_chat("ada");
  chat.current = chat.ensure_conversation("#dev", ConversationKind::Channel);
  EXPECT_EQ(feed(chat, "@msgid=m1;time=2026-03-01T09:30:00Z :bob!u@h PRIVMSG #dev :hi"),
            (std::vector<std::string>{"MARKREAD #dev timestamp=2026-03-01T09:30:00.000Z"}));
  chat.history_batches.insert("h1");
  // While a history batch is open, the marker is held back although the message went into the
  // current conversation.
  EXPECT_TRUE(feed(chat, "@msgid=m2;time=2026-03-01T09:31:00Z :bob!u@h PRIVMSG #dev :hi").empty());
  chat.history_batches.clear();
  // The held marker goes out with the next line once no batch is open, even an unrelated one such
  // as this PING, and carries the time of the newest message.
  EXPECT_EQ(feed(chat, "PING :x"),
            (std::vector<std::string>{"MARKREAD #dev timestamp=2026-03-01T09:31:00.000Z"}));
}

TEST(Inbound, MultilineBatchBecomesOneMessage) {
  Chat chat = registered_chat("ada");
  chat.current = chat.ensure_conversation("#dev", ConversationKind::Channel);
  EXPECT_TRUE(feed(chat, "@msgid=ml1;time=2026-03-01T09:30:00Z :bob!u@h BATCH +ml draft/multiline #dev").empty());
  EXPECT_TRUE(feed(chat, "@batch=ml :bob!u@h PRIVMSG #dev :first").empty());
  EXPECT_TRUE(feed(chat, "@batch=ml :bob!u@h PRIVMSG #dev :second").empty());
  // The parts are held until the batch ends, so neither a message nor a read marker exists yet.
  EXPECT_TRUE(conv(chat, "#dev").messages.empty());
  EXPECT_FALSE(conv(chat, "#dev").read_marker);
  const auto out = feed(chat, ":irc.example BATCH -ml");
  EXPECT_EQ(texts_of(conv(chat, "#dev")), "bob:first\nsecond");
  // The time comes from the line that opened the batch; the parts carry none of their own.
  EXPECT_EQ(out, (std::vector<std::string>{"MARKREAD #dev timestamp=2026-03-01T09:30:00.000Z"}));
}

TEST(Inbound, TimeTagsAccountTagsAndSourceNicks) {
  Chat chat = registered_chat("ada");
  feed(chat, "@time=2025-03-01T09:30:00.123Z :bob!u@h PRIVMSG #dev :a");
  feed(chat, "@time=soon :bob!u@h PRIVMSG #dev :b");
  feed(chat, "@time=2025-03-01T11:30:01+02:00 :bob!u@h PRIVMSG #dev :c");
  const Conversation& dev = conv(chat, "#dev");
  EXPECT_EQ(proto::format_rfc3339_millis(dev.messages[0].time), "2025-03-01T09:30:00.123Z");
  EXPECT_EQ(dev.messages[2].time, at(0)) << "the clock";
  // 11:30:01+02:00 is 09:30:01 UTC, one second after a. The unreadable time of b is replaced by
  // the clock, which is later, so b moves behind c although it was fed first.
  EXPECT_EQ(texts_of(dev), "bob:a|bob:c|bob:b");

  feed(chat, "@account=bobacc :Bob!u@h PRIVMSG #dev :x");
  feed(chat, "@account=srv :irc.example NOTICE * :x");
  feed(chat, "@account= :eve!u@h PRIVMSG #dev :x");
  // The key is the lower-case nick. A server as source and an empty account tag leave no entry.
  EXPECT_EQ(chat.accounts.at("bob"), "bobacc");
  EXPECT_FALSE(chat.accounts.contains("irc.example"));
  EXPECT_FALSE(chat.accounts.contains("eve"));

  // The source's nick is the text before the first "!".
  const std::pair<std::string_view, std::string_view> sources[] = {
      {"nick!user@host", "nick"}, {"nick", "nick"},  {"nick@host", "nick@host"},
      {"irc.example", "irc.example"}, {"a!b!c", "a"}, {"!x", ""}};
  for (auto [source, nick] : sources) EXPECT_EQ(source_nick(std::string(source)), nick) << source;
  EXPECT_EQ(source_nick(std::nullopt), "");
}

TEST(Inbound, HistoryLinesAreFlaggedCountedAndHistServIgnored) {
  Chat chat = registered_chat("ada");
  chat.history_batches.insert("h1");
  // A pending record for #dev with m2 as the anchor, no first msgid yet and a count of 0.
  chat.history_records["h1"] = HistoryBatch{"#dev", "m2", std::nullopt, 0, false};
  feed(chat, "@batch=h1;msgid=m1 :bob!u@h PRIVMSG #dev :one");
  feed(chat, "@batch=h1;msgid=m2 :bob!u@h PRIVMSG #dev :two");
  feed(chat, "@batch=h1 :bob!u@h PRIVMSG #dev :no id");
  feed(chat, "@batch=h1;msgid=m3 :HistServ!h@s PRIVMSG #dev :replay notice");
  const HistoryBatch b = chat.history_records.at("h1");
  // The count takes in the lines with a msgid, HistServ's among them, and skips the one without.
  // The timeline below also holds three messages, but other ones: HistServ's is left out and the
  // one without an id is in.
  EXPECT_EQ(b.count, 3u);
  EXPECT_EQ(b.first_msgid, "m1");
  EXPECT_TRUE(b.anchor_seen);
  // The batch's messages join the timeline when it ends.
  const Conversation& dev = conv(chat, "#dev");
  EXPECT_TRUE(dev.messages.empty());
  feed(chat, ":irc.example BATCH -h1");
  EXPECT_EQ(dev.messages.size(), 3u);
  EXPECT_TRUE(dev.messages[0].history);
  // History adds neither unread messages nor notifications.
  EXPECT_EQ(dev.unread, 0u);
  EXPECT_TRUE(chat.notifications.empty());
}

TEST(Inbound, UnknownCommandsChangeNothing) {
  Chat chat = registered_chat("ada");
  feed(chat, ":irc.example 422 ada :MOTD File is missing");
  feed(chat, ":irc.example 250 ada :stats");
  feed(chat, "FOO bar");
  feed(chat, ":bob!u@h privmsg #dev :lower-case command, upper-cased by the parser");
  // The server conversation and #dev, which the lower-case privmsg opened; the unknown commands
  // added nothing.
  EXPECT_EQ(chat.conversations.size(), 2u);
  EXPECT_EQ(chat.conversations[0].messages.size(), 0u);
  EXPECT_TRUE(chat.status.events.empty());
}

// ---- TAGMSG

TEST(InboundTagmsg, TypingStates) {
  Chat chat = registered_chat("ada");
  const std::string session(vendor::SESSION_TAG);
  feed(chat, "@+typing=active :bob!u@h TAGMSG #dev");
  feed(chat, "@+typing=active :bob!u@h TAGMSG #dev");
  // Repeated typing from one person keeps a single entry. The done below is matched although it
  // uses the draft tag and spells the nick BOB.
  ASSERT_EQ(chat.typers["#dev"].size(), 1u);
  feed(chat, "@+draft/typing=done :BOB!u@h TAGMSG #dev");
  EXPECT_TRUE(chat.typers["#dev"].empty());
  feed(chat, "@+typing=paused :eve!u@h TAGMSG ada");
  // Typing sent to the user is kept under the sender's name, not under ada.
  EXPECT_EQ(chat.typers["eve"].size(), 1u) << "any other value counts as typing";
  feed(chat, "@+typing=active :ada!u@h TAGMSG #dev");
  EXPECT_TRUE(chat.typers["#dev"].empty()) << "own typing is ignored";

  // The session tag counts from own agents and in channels only.
  feed(chat, "@+typing=active;" + session + "=s1 :ada-bot!u@h TAGMSG ada");
  feed(chat, "@+typing=active;" + session + "=s1 :bob-bot!u@h TAGMSG ada");
  feed(chat, "@+typing=active;" + session + "=s1 :bob-bot!u@h TAGMSG #dev");
  feed(chat, "@+typing=active;" + session + "=a/b :ada-bot!u@h TAGMSG ada");
  // The session tag from the user's own agent leads to the key agent/session.
  ASSERT_EQ(chat.typers["ada-bot/s1"].size(), 1u);
  EXPECT_EQ(chat.typers["ada-bot/s1"][0].session, "s1");
  EXPECT_EQ(chat.typers["ada-bot/s1"][0].time, at(0));
  EXPECT_EQ(chat.typers["bob-bot"].size(), 1u);
  // bob-bot is not the user's agent, so in a direct chat its session tag is dropped, while the
  // same tag is kept in #dev.
  EXPECT_FALSE(chat.typers["bob-bot"][0].session);
  EXPECT_EQ(chat.typers["#dev"][0].session, "s1");
  EXPECT_EQ(chat.typers["ada-bot"].size(), 1u) << "a session with \"/\" is dropped";

  // Keys are lower-cased whole, so the session's message clears its typing.
  feed(chat, "@+typing=active;" + session + "=S2 :ada-bot!u@h TAGMSG ada");
  ASSERT_EQ(chat.typers["ada-bot/s2"].size(), 1u);
  feed(chat, ":ada-bot!u@h PRIVMSG ada :" + action_of(text_event("S2", "hi")));
  EXPECT_TRUE(chat.typers["ada-bot/s2"].empty());

  // A message of the typer clears it.
  feed(chat, ":bob-bot!u@h PRIVMSG ada :hi");
  EXPECT_TRUE(chat.typers["bob-bot"].empty());
}

TEST(InboundTagmsg, SupportTagsByRole) {
  Chat person = registered_chat("ada");
  feed(person, "@account=guest-1 :guest-1!u@h PRIVMSG ada :hello");
  feed(person, "@+velk/support=opened;msgid=s1 :guest-1!u@h TAGMSG ada");
  feed(person, "@+velk/support=assigned:ada :bob!u@h TAGMSG guest-1");
  feed(person, "@+velk/support=joined:ada :bob!u@h TAGMSG guest-1");
  feed(person, "@+velk/support=opened :bob!u@h TAGMSG carol");
  feed(person, "@+velk/support=bogus :guest-1!u@h TAGMSG ada");
  const Conversation& g = conv(person, "guest-1");
  // The guest's opened tag and one of bob's two tags appear. The tag sent to carol, who is no
  // guest, and the unknown value bogus leave nothing.
  EXPECT_EQ(texts_of(g), "guest-1:hello|guest-1:#13|bob:#13");
  EXPECT_EQ(g.messages[1].msgid, "s1");
  EXPECT_EQ(g.unread, 1u) << "support entries count no unread";
  EXPECT_EQ(person.notifications.size(), 1u);
  EXPECT_FALSE(person.conversation("carol"));

  Chat guest = registered_chat("guest-7");
  feed(guest, "@account=guest-7 :guest-7!u@h PRIVMSG ada :hi");
  feed(guest, "@+velk/support=assigned:ada :ada!u@h TAGMSG guest-7");
  feed(guest, "@+velk/support=joined:ada :ada!u@h TAGMSG guest-7");
  // On the guest's side the joined tag appears and the assigned one does not, so the pair that an
  // assignment sends shows up once.
  EXPECT_EQ(texts_of(conv(guest, "ada")), "guest-7:hi|ada:#13");
  EXPECT_EQ(conv(guest, "ada").messages[1].kind,
            MessageKind(MessageKind::Support{proto::SupportTag::Joined{"ada"}}));
}

TEST(InboundTagmsg, ReactionsStayInTheNamedConversation) {
  Chat chat = registered_chat("ada");
  feed(chat, "@msgid=c1 :bob!u@h PRIVMSG #dev :channel message");
  feed(chat, "@msgid=d1 :bob!u@h PRIVMSG ada :direct message");
  feed(chat, "@+draft/react=👍;+draft/reply=c1 :eve!u@h TAGMSG #dev");
  feed(chat, "@+react=🎉;+draft/reply=c1 :zed!u@h TAGMSG #dev");
  feed(chat, "@+draft/react=👍;+draft/reply=d1 :ada!u@h TAGMSG bob");
  // Both spellings of the tag, with and without draft, are read as reactions to the same message.
  EXPECT_EQ(conv(chat, "#dev").reactions_of("c1").size(), 2u);
  EXPECT_TRUE(conv(chat, "#dev").reactions_of("c1")[0].has_nick("eve"));
  EXPECT_TRUE(conv(chat, "bob").reactions_of("d1")[0].has_nick("ada")) << "an own echo names the target";
  feed(chat, "@+draft/unreact=👍;+draft/reply=c1 :eve!u@h TAGMSG #dev");
  // The unreact takes away eve's reaction; zed's remains.
  EXPECT_EQ(conv(chat, "#dev").reactions_of("c1").size(), 1u);

  // A reaction sent directly for a channel's msgid leaves the channel alone.
  feed(chat, "@+draft/react=💀;+draft/reply=c1 :mallory!u@h TAGMSG ada");
  // The lookup goes by the conversation the line names, not by msgid alone. The line is direct and
  // names c1 of #dev, so it neither changes the channel nor opens a conversation with mallory.
  EXPECT_EQ(conv(chat, "#dev").reactions_of("c1").size(), 1u);
  EXPECT_FALSE(chat.conversation("mallory"));
  // Unknown msgid: kept on the named conversation for when it arrives.
  feed(chat, "@+draft/react=👀;+draft/reply=later :bob!u@h TAGMSG ada");
  EXPECT_EQ(conv(chat, "bob").reactions_of("later").size(), 1u);
  feed(chat, "@+draft/react=👀 :bob!u@h TAGMSG ada");
  feed(chat, "@+draft/reply=d1 :bob!u@h TAGMSG ada");
  // A reaction without a reply tag and a reply without a reaction are both ignored, which leaves
  // ada's reaction from above.
  EXPECT_EQ(conv(chat, "bob").reactions_of("d1").size(), 1u);

  // In an agent's sub-conversation.
  feed(chat, "@msgid=a1 :ada-bot!u@h PRIVMSG ada :" + action_of(text_event("s1", "result")));
  feed(chat, "@+draft/react=✅;+draft/reply=a1 :ada!u@h TAGMSG ada-bot");
  // The line names ada-bot, which has no conversation of its own; a1 is found in that of its
  // session s1.
  EXPECT_EQ(conv(chat, "ada-bot/s1").reactions_of("a1").size(), 1u);
  EXPECT_FALSE(chat.conversation("ada-bot"));
}

TEST(InboundTagmsg, ReactionsToUnheldMessagesAndTypersStayBounded) {
  Chat chat = registered_chat("ada");
  feed(chat, "@msgid=held :bob!u@h PRIVMSG #dev :hello");
  feed(chat, "@+draft/react=👍;+draft/reply=held :eve!u@h TAGMSG #dev");
  feed(chat, "@+draft/react=👍;+draft/reply=early :eve!u@h TAGMSG #dev");
  // 500 more than are kept, so x0 to x499 must go and x500 is the oldest left.
  const std::size_t flood = MAX_UNHELD_REACTIONS + 500;
  for (std::size_t i = 0; i < flood; ++i) {
    chat.handle_line(testing::line(fmt::format("@+draft/react=💀;+draft/reply=x{} :mallory!u@h TAGMSG #dev", i)));
    chat.handle_line(testing::line(fmt::format("@+typing=active;{}=s{} :mallory!u@h TAGMSG #dev", vendor::SESSION_TAG, i)));
  }
  const Conversation& dev = conv(chat, "#dev");
  // The held message's reactions stay; of the others the latest are kept.
  EXPECT_EQ(dev.reactions.size(), MAX_UNHELD_REACTIONS + 1);
  EXPECT_EQ(dev.reactions_of("held").size(), 1u);
  // This one came before the flood for a message never seen, so it is among the oldest and is
  // dropped first.
  EXPECT_TRUE(dev.reactions_of("early").empty());
  EXPECT_TRUE(dev.reactions_of("x499").empty());
  EXPECT_EQ(dev.reactions_of("x500").size(), 1u);
  EXPECT_EQ(dev.reactions_of(fmt::format("x{}", flood - 1)).size(), 1u);
  // The list of changed messages has to stay bounded as well, or the flood would grow it instead.
  EXPECT_EQ(chat.take_changed("#dev").size(), MAX_UNHELD_REACTIONS + 1);
  const std::vector<TyperEntry>& typers = chat.typers.at("#dev");
  ASSERT_EQ(typers.size(), MAX_TYPERS);
  EXPECT_EQ(typers.back().session, fmt::format("s{}", flood - 1));
  // The sessions differ from line to line, so each makes an entry of its own; the newest
  // MAX_TYPERS remain, oldest in front.
  EXPECT_EQ(typers.front().session, fmt::format("s{}", flood - MAX_TYPERS));

  // A reaction that came before its message is kept once the message arrives.
  Chat early = registered_chat("ada");
  early.ensure_conversation("#dev", ConversationKind::Channel);
  feed(early, "@+draft/react=👍;+draft/reply=m1 :eve!u@h TAGMSG #dev");
  feed(early, "@msgid=m1 :bob!u@h PRIVMSG #dev :late");
  for (std::size_t i = 0; i < flood; ++i)
    early.handle_line(testing::line(fmt::format("@+draft/react=💀;+draft/reply=x{} :mallory!u@h TAGMSG #dev", i)));
  // Since m1 has arrived, its reaction no longer falls under the bound, though it is older than
  // the whole flood.
  EXPECT_EQ(conv(early, "#dev").reactions_of("m1").size(), 1u);
}

TEST(Inbound, NoConversationForAnEmptyNameOrInThePlaceOfTheServers) {
  Chat chat = registered_chat("ada");
  feed(chat, "PRIVMSG ada :from nobody");
  feed(chat, ":ada!u@h PRIVMSG");
  feed(chat, ":bob!u@h PRIVMSG");
  EXPECT_FALSE(chat.conversation(""));
  // A line without a source and lines without a target open nothing; just the server conversation
  // is there.
  EXPECT_EQ(chat.conversations.size(), 1u);

  // A person named like the server conversation gets a direct conversation.
  feed(chat, "@msgid=s1 :Server!u@h PRIVMSG ada :hi");
  ASSERT_EQ(chat.conversations.size(), 2u);
  EXPECT_EQ(chat.conversations[0].kind, ConversationKind::Server);
  EXPECT_TRUE(chat.conversations[0].messages.empty());
  // The name finds the direct conversation and not the server's, which stays first in the list and
  // empty.
  const Conversation& person = conv(chat, "server");
  EXPECT_EQ(person.kind, ConversationKind::Direct);
  EXPECT_EQ(texts_of(person), "Server:hi");
  EXPECT_EQ(chat.unread_count("server"), 1u);
  for (const Line& l : chat.open("server")) EXPECT_NE(l.command, "CHATHISTORY") << "already known";
  EXPECT_EQ(chat.conversations[chat.current].kind, ConversationKind::Direct);

  // Opening that name without such a message starts the direct conversation.
  Chat fresh = registered_chat("ada");
  std::vector<std::string> sent;
  for (const Line& l : fresh.open("server")) sent.push_back(l.to_text());
  // With no conversation yet, opening asks for the latest history and the read marker.
  EXPECT_EQ(sent, (std::vector<std::string>{"CHATHISTORY LATEST server * 100", "MARKREAD server"}));
  ASSERT_EQ(fresh.conversations.size(), 2u);
  EXPECT_EQ(fresh.conversations[fresh.current].kind, ConversationKind::Direct);
}

TEST(Inbound, OneReadMarkerForABurstIntoTheOpenConversation) {
  Chat chat = registered_chat("ada");
  chat.open_conversation(chat.ensure_conversation("#dev", ConversationKind::Channel));
  for (int i = 0; i < 1000; ++i) {
    const auto out = chat.handle_line(testing::line(
        fmt::format("@msgid=m{};time={} :bob!u@h PRIVMSG #dev :line {}", i, proto::format_rfc3339_millis(at(i)), i)));
    // Storing a message hands out no marker by itself; the Chat merely notes that one is owed.
    ASSERT_TRUE(out.empty()) << i;
  }
  std::vector<std::string> markers;
  for (const Line& l : chat.take_read_markers()) markers.push_back(l.to_text());
  // A thousand messages leave one marker with the time of the last, at(999).
  EXPECT_EQ(markers, (std::vector<std::string>{"MARKREAD #dev timestamp=" + proto::format_rfc3339_millis(at(999))}));
  EXPECT_EQ(conv(chat, "#dev").read_marker, at(999));
  EXPECT_TRUE(chat.take_read_markers().empty()) << "handed over once";

  // The marker stays owed to the conversation it was owed to.
  feed(chat, fmt::format("@msgid=n1;time={} :bob!u@h PRIVMSG #dev :one more", proto::format_rfc3339_millis(at(1000))));
  // Fed by handle_line and not by feed, so the marker for n2 is still owed when the user switches
  // conversation on the next step.
  chat.handle_line(testing::line(
      fmt::format("@msgid=n2;time={} :bob!u@h PRIVMSG #dev :and another", proto::format_rfc3339_millis(at(1001)))));
  chat.open_conversation(0);
  feed(chat, fmt::format("@msgid=n3;time={} :bob!u@h PRIVMSG #dev :unseen", proto::format_rfc3339_millis(at(1002))));
  // The owed marker covers n2 at 1001, the last message that came while #dev was open. It must not
  // reach n3 at 1002, which would mark an unseen message as read.
  EXPECT_EQ(conv(chat, "#dev").read_marker, at(1001));
  EXPECT_EQ(conv(chat, "#dev").unread, 1u) << "what came after it stays unread";
}

}  // namespace
}  // namespace velk::chat
