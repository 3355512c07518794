/*
 * Sends text, replies, actions, agent messages and files through a Chat and checks both results:
 * the lines returned for the wire and the copy left in the conversation. chat_with fixes the two
 * server abilities that change the outcome, echo and multiline batches, and last reads the newest
 * copy back. The lines a send returns can later be handed to mark_unsent, which finds the copies
 * they belong to.
 */
#include <gtest/gtest.h>

#include "chat_test_util.hpp"
#include "velk/chat/vendor.hpp"

namespace velk::chat {
namespace {

using testing::at;

// Without limits, multi-line text goes out as one PRIVMSG per line; with them, as a batch. The
// settings reach the chat through on_registered, as they would after a real connection.
Chat chat_with(bool echo, std::optional<irc::MultilineLimits> multiline = std::nullopt) {
  Chat chat = Chat::with_options("", "server", {}, ChatOptions::desktop());
  chat.clock = [] { return at(0); };
  RegistrationSummary s = testing::summary("ada");
  s.echo = echo;
  s.multiline = multiline;
  chat.on_registered(s);
  return chat;
}

std::vector<std::string> texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(l.to_text());
  return out;
}

const std::string kClient = fmt::format("{}=desktop", vendor::CLIENT_TAG);

// Throws when the conversation is missing or empty, so a test that expected a copy fails instead
// of reading past the end. The reference points into the chat; fetch it again after a further
// send.
const ChatMessage& last(const Chat& chat, std::string_view name) {
  const Conversation* c = chat.conversation(name);
  if (!c || c->messages.empty()) throw std::runtime_error("no copy");
  return c->messages.back();
}

TEST(Send, ClientTagOnLinesOutsideBatchesAndOnOpeners) {
  Chat plain = chat_with(false);
  EXPECT_EQ(texts(plain.send("#dev", "hello", false)), (std::vector<std::string>{"@" + kClient + " PRIVMSG #dev hello"}));
  EXPECT_EQ(last(plain, "#dev").kind, MessageKind(MessageKind::Text{"hello"}));
  EXPECT_EQ(last(plain, "#dev").client, "desktop");
  EXPECT_FALSE(last(plain, "#dev").unsent);

  // The literal is split after \x01 because a hex escape takes in all hex digits that follow, and
  // the A and C of ACTION are hex digits.
  EXPECT_EQ(texts(plain.send("#dev", "waves", true)),
            (std::vector<std::string>{"@" + kClient + " PRIVMSG #dev :\x01" "ACTION waves\x01"}));
  EXPECT_EQ(last(plain, "#dev").kind, MessageKind(MessageKind::Action{"waves"}));

  EXPECT_EQ(texts(plain.send("#dev", "a\nb", false)),
            (std::vector<std::string>{"@" + kClient + " PRIVMSG #dev a", "@" + kClient + " PRIVMSG #dev b"}));

  Chat multi = chat_with(true, irc::MultilineLimits{4096, 100});
  // The opener carries the client tag for the whole batch; the lines inside carry just the batch
  // reference.
  EXPECT_EQ(texts(multi.send("#dev", "a\nb", false)),
            (std::vector<std::string>{"@" + kClient + " BATCH +vd1 draft/multiline #dev", "@batch=vd1 PRIVMSG #dev a",
                                      "@batch=vd1 PRIVMSG #dev b", "BATCH -vd1"}));
  // The reference counts up within one chat, vd1 and then vd2, so two batches are told apart.
  EXPECT_EQ(texts(multi.send("#dev", "c\nd", false))[0], "@" + kClient + " BATCH +vd2 draft/multiline #dev");
  EXPECT_EQ(multi.conversation("#dev"), nullptr) << "the echo is the only copy";
}

TEST(Send, ReplyTagOnTheFirstLineOnly) {
  Chat chat = chat_with(false);
  // 401 bytes do not fit one line: 390 go into the first and the remaining 11 into the second.
  std::vector<Line> lines = chat.send_reply("#dev", "m1", std::string(401, 'r'));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].to_text(), "@" + kClient + ";+draft/reply=m1 PRIVMSG #dev " + std::string(390, 'r'));
  EXPECT_EQ(lines[1].to_text(), "@" + kClient + " PRIVMSG #dev " + std::string(11, 'r'));
  EXPECT_EQ(last(chat, "#dev").reply_to, "m1");

  Chat multi = chat_with(false, irc::MultilineLimits{4096, 100});
  std::vector<Line> batch = multi.send_reply("#dev", "m2", "x\ny");
  EXPECT_EQ(batch[0].to_text(), "@" + kClient + ";+draft/reply=m2 BATCH +vd1 draft/multiline #dev");
  for (std::size_t k = 1; k < batch.size(); ++k) EXPECT_FALSE(batch[k].tag("+draft/reply")) << k;
}

TEST(Send, SubConversationGoesToTheMachine) {
  Chat chat = chat_with(false);
  // Stands for a typing notice already sent, so the check below shows that sending the message
  // drops the entry.
  chat.typing_sent["ada-bot/s1"] = at(0);
  // The name splits at the slash: ada-bot becomes the target and s1 moves into the "/agent s1"
  // prefix. The bold codes stay on the wire, while the copy holds the text without them and
  // without the prefix.
  EXPECT_EQ(texts(chat.send("ada-bot/s1", "run \x02it\x02", false)),
            (std::vector<std::string>{"@" + kClient + " PRIVMSG ada-bot :/agent s1 run \x02it\x02"}));
  const ChatMessage& copy = last(chat, "ada-bot/s1");
  EXPECT_EQ(copy.kind, MessageKind(MessageKind::Text{"run it"}));
  EXPECT_EQ(copy.formatted, std::nullopt);
  EXPECT_FALSE(chat.typing_sent.contains("ada-bot/s1"));
  EXPECT_EQ(chat.conversation("ada-bot"), nullptr);
}

TEST(Send, FormattedCopyAndComposedLineBreaks) {
  Chat chat = chat_with(false);
  chat.send("#dev", "\x02" "bold\x02\tthen", false);
  // The tab turns into a space in the formatted copy. That copy exists because of the bold codes;
  // a tab alone, as in the next send, does not produce one.
  EXPECT_EQ(last(chat, "#dev").formatted, "\x02" "bold\x02 then");
  chat.send("#dev", "tab\tonly", false);
  EXPECT_EQ(last(chat, "#dev").formatted, std::nullopt);

  // A lone CR ends a line in the lines and in the copy alike.
  std::vector<Line> lines = chat.send("#dev", "one\rtwo", false);
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(last(chat, "#dev").kind, MessageKind(MessageKind::Text{"one\ntwo"}));
}

TEST(Send, OfflineCopyIsMarkedUnsent) {
  Chat chat = chat_with(true);
  // No echo can arrive while offline, so the chat keeps its own copy even though echo is on.
  chat.go_offline("lost");
  std::vector<Line> lines = chat.send("#dev", "later", false);
  EXPECT_EQ(lines.size(), 1u) << "the caller drops them";
  EXPECT_TRUE(last(chat, "#dev").unsent);
}

TEST(Send, AgentMessageForms) {
  proto::Message small;
  small.session = "s1";
  small.event = proto::Event::Text{"short note"};
  proto::Message large = small;
  large.event = proto::Event::Text{std::string(600, 'z')};

  Chat chat = chat_with(false, irc::MultilineLimits{4096, 100});
  std::vector<Line> one = chat.send_message("#dev", small);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(one[0].tags.empty());
  EXPECT_EQ(one[0].params[1], *small.to_action());
  EXPECT_EQ(last(chat, "#dev").kind, MessageKind(MessageKind::Agent{small}));

  std::vector<Line> batch = chat.send_message("#dev", large);
  // An opener, a closer and at least two content lines for the 600 bytes.
  ASSERT_GE(batch.size(), 4u);
  EXPECT_EQ(batch[0].to_text(), "BATCH +vd1 draft/multiline #dev");
  EXPECT_EQ(last(chat, "#dev").kind, MessageKind(MessageKind::Agent{large}));

  Chat plain = chat_with(false);
  std::vector<Line> fallback = plain.send_message("#dev", large);
  EXPECT_EQ(fallback.size(), 2u);
  // Without multiline support the message falls back to plain text lines, and the copy is Text as
  // well, matching what went out.
  EXPECT_EQ(last(plain, "#dev").kind, MessageKind(MessageKind::Text{large.event.text()}));

  proto::File file;
  file.url = "https://media.test/f";
  file.name = "f.txt";
  file.mime = "text/plain";
  file.size = 3;
  plain.send_file("#dev", "ada", file);
  const proto::Message* sent = last(plain, "#dev").kind.agent();
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->session, "ada");
  EXPECT_EQ(sent->event, proto::Event(file));
  EXPECT_FALSE(sent->app || sent->name || sent->tool);
}

TEST(Send, RefusedLinesMarkTheNewestOwnCopyOfEachTarget) {
  Chat chat = chat_with(false);
  chat.send("#dev", "first", false);
  std::vector<Line> refused = chat.send("#dev", std::string(1000, 'a'), false);
  ASSERT_EQ(refused.size(), 3u) << "one copy for three lines";
  std::vector<Line> agent = chat.send("ada-bot/s1", "run", false);
  // The agent line is addressed to ada-bot, so mark_unsent has to read the session from its text
  // to find the copy in ada-bot/s1.
  refused.insert(refused.end(), agent.begin(), agent.end());
  const std::uint64_t changes = chat.conversation("#dev")->changes;

  EXPECT_EQ(chat.mark_unsent(refused), 2u);
  const auto& dev = chat.conversation("#dev")->messages;
  EXPECT_FALSE(dev[0].unsent) << "an earlier copy stays sent";
  EXPECT_TRUE(dev[1].unsent);
  EXPECT_TRUE(last(chat, "ada-bot/s1").unsent);
  EXPECT_GT(chat.conversation("#dev")->changes, changes);
  // The newest copy is already marked, and the search does not move on to the older "first".
  EXPECT_EQ(chat.mark_unsent(refused), 0u) << "marked once";
  EXPECT_EQ(chat.mark_unsent({Line::make("JOIN", "#dev")}), 0u);
}

}  // namespace
}  // namespace velk::chat
