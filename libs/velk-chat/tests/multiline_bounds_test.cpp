// Incoming multiline batches from a peer that never closes them, or opens
// thousands: each message stays within the server's limits and nothing that
// arrived is lost.

#include <gtest/gtest.h>

#include "chat_test_util.hpp"
#include "velk/chat/chat.hpp"
#include "velk/line/multiline.hpp"

namespace velk::chat {
namespace {

using testing::feed;

// The limits are part of the registration summary, so they must be filled in before on_registered.
// The conversation is created directly, without a JOIN, which leaves the messages under test as
// its sole content.
Chat chat_with_limits() {
  Chat chat = Chat::with_options("", "server", {}, ChatOptions::desktop());
  chat.clock = [] { return testing::at(0); };
  RegistrationSummary s = testing::summary("ada");
  s.multiline = irc::MultilineLimits{.max_bytes = 4096, .max_lines = 20};
  chat.on_registered(s);
  chat.ensure_conversation("#dev", ConversationKind::Channel);
  return chat;
}

// Joins messages with the same newline that separates lines inside one, so the result does not
// depend on where the model cut the batch. Each message must have a text, since the pointer is not
// checked.
std::string joined_texts(const Conversation& c) {
  std::string out;
  for (const ChatMessage& m : c.messages) {
    if (!out.empty()) out += '\n';
    out += *m.kind.text();
  }
  return out;
}

// Each text is a counter and 1000 letters, 1001 to 1004 bytes, so any lost, repeated or reordered
// line would change the joined result.
TEST(InboundMultiline, ABatchThatNeverClosesIsDeliveredInBoundedMessages) {
  Chat chat = chat_with_limits();
  feed(chat, ":bob!u@h BATCH +x draft/multiline #dev");
  std::string want;
  for (int i = 0; i < 2000; ++i) {
    std::string text = std::to_string(i) + std::string(1000, 'a');
    feed(chat, "@batch=x :bob!u@h PRIVMSG #dev :" + text);
    want += (i ? "\n" : "") + text;
  }
  const Conversation& dev = *chat.conversation("#dev");
  ASSERT_FALSE(dev.messages.empty());
  // The bound allows one line beyond the 4096-byte limit: 1004 bytes for the longest text, plus 4
  // spare.
  for (const ChatMessage& m : dev.messages)
    EXPECT_LE(m.kind.text()->size(), 4096u + 1004u + 4u);
  EXPECT_EQ(joined_texts(dev), want);
  // No closing BATCH line was fed, so the model itself must have let go of the batch.
  EXPECT_TRUE(chat.multiline.open.empty());
}

TEST(InboundMultiline, ThousandsOfOpenersKeepAFewOpen) {
  Chat chat = chat_with_limits();
  std::string want;
  for (int i = 0; i < 5000; ++i) {
    std::string ref = std::to_string(i);
    feed(chat, ":bob!u@h BATCH +" + ref + " draft/multiline #dev");
    feed(chat, "@batch=" + ref + " :bob!u@h PRIVMSG #dev :m" + ref);
    want += (i ? "\n" : "") + ("m" + ref);
    // Checked after each opener and not just at the end, since a peak in between would also break
    // the limit.
    ASSERT_LE(chat.multiline.open.size(), line::kMaxOpenBatches);
  }
  // Closes every reference, including those the model has already dropped; such a late close must
  // neither add nor lose text.
  for (int i = 0; i < 5000; ++i) feed(chat, "BATCH -" + std::to_string(i));
  // The model keeps its newest 2000 messages of the conversation.
  std::string tail = want.substr(want.find("\nm3000\n") + 1);
  // The texts run from m0 to m4999, so the newest 2000 start at m3000.
  EXPECT_EQ(joined_texts(*chat.conversation("#dev")), tail);
  EXPECT_TRUE(chat.multiline.open.empty());
}

}  // namespace
}  // namespace velk::chat
