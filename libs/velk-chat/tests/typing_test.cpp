/*
 * Drives Chat's typing notices in both directions under a clock the tests move by hand. Outgoing,
 * send_typing is asked for a notice, and the returned lines and the typing_sent entries are
 * checked. Incoming, raw TAGMSG lines go through handle_line, and typers_now and typing_line are
 * read at chosen moments. Time limits are probed at the exact millisecond and shortly before it.
 */
#include <gtest/gtest.h>

#include "chat_test_util.hpp"
#include "velk/chat/vendor.hpp"

namespace velk::chat {
namespace {

using testing::at;
using testing::line;

struct TypingChat {
  // Must stay declared above chat, whose initializer copies this pointer into the clock so that
  // both share one time value.
  std::shared_ptr<UtcTime> now = std::make_shared<UtcTime>(at(0));
  Chat chat = [this] {
    Chat c = testing::registered_chat("ada");
    c.clock = [t = now] { return *t; };
    return c;
  }();

  // Takes an absolute offset from at(0), not a step from the current time.
  void step_to(std::int64_t millis) { *now = at(0).plus_nanos(millis * 1'000'000); }
  // The "+typing" value sent, or "" for nothing.
  std::string keystroke(std::string_view name, bool done = false) {
    std::vector<Line> lines = chat.send_typing(name, done);
    if (lines.empty()) return "";
    EXPECT_EQ(lines.size(), 1u);
    return std::string(lines[0].tag("+typing").value_or("?"));
  }
};

TEST(Typing, ThrottlesActiveAndSendsDoneOnlyAfterActive) {
  TypingChat t;
  t.chat.ensure_conversation("#general", ConversationKind::Channel);
  std::vector<std::string> sent;
  // At 2900 ms the notice sent at 0 still throttles; at 3000 ms it no longer does.
  for (std::int64_t ms : {0, 1000, 2900, 3000}) {
    t.step_to(ms);
    sent.push_back(t.keystroke("#General"));
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"active", "", "", "active"}));
  EXPECT_EQ(t.keystroke("#general", true), "done");
  EXPECT_EQ(t.keystroke("#general", true), "");

  // Sending a message drops the throttle entry: the next keystroke is sent.
  t.step_to(4000);
  // Only 1000 ms after the active sent at 3000, so it passes because "done" ended that throttle.
  EXPECT_EQ(t.keystroke("#general"), "active");
  t.chat.typing_sent.erase("#general");
  t.step_to(4500);
  EXPECT_EQ(t.keystroke("#general"), "active");

  std::vector<Line> lines = t.chat.send_typing("#nowhere", false);
  EXPECT_TRUE(lines.empty());
}

TEST(Typing, SubConversationAddressesTheMachine) {
  TypingChat t;
  t.chat.ensure_sub_conversation("alice-laptop", "fix-login");
  std::vector<Line> lines = t.chat.send_typing("alice-laptop/fix-login", false);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].to_text(), "@+typing=active TAGMSG alice-laptop");
  // The line is addressed to the part before the slash, but the throttle is keyed by the full
  // name.
  EXPECT_TRUE(t.chat.typing_sent.contains("alice-laptop/fix-login"));
}

TEST(Typing, OptionOffOrOfflineSendsNothing) {
  TypingChat off;
  off.chat.ensure_conversation("#general", ConversationKind::Channel);
  off.chat.options.typing = false;
  EXPECT_EQ(off.keystroke("#general"), "");
  TypingChat offline;
  offline.chat.ensure_conversation("#general", ConversationKind::Channel);
  offline.chat.go_offline("gone");
  EXPECT_EQ(offline.keystroke("#general"), "");
  // A notice that was not sent must not start a throttle.
  EXPECT_TRUE(off.chat.typing_sent.empty());
  EXPECT_TRUE(offline.chat.typing_sent.empty());
}

TEST(Typing, LineShowsFreshTypersAndThinkingSessions) {
  TypingChat t;
  t.chat.ensure_conversation("#general", ConversationKind::Channel);
  t.chat.realnames["ann"] = "Ann A";
  t.chat.handle_line(line("@+typing=active :ann!a@h TAGMSG #general"));
  t.step_to(100);
  t.chat.handle_line(line("@+typing=active :bob!b@h TAGMSG #general"));
  t.chat.handle_line(line(fmt::format("@+typing=active;{}=fix-login :ada-laptop!a@h TAGMSG #general",
                                      vendor::SESSION_TAG)));
  // People appear by nick even when a real name is known, and a notice with the session tag shows
  // the session's name instead of its sender.
  EXPECT_EQ(t.chat.typing_line("#general"), "ann and bob are typing, fix-login is thinking\u2026");

  // 5.9 s after ann's notice she still shows; at 6 s she does not, but stays listed.
  t.step_to(5900);
  EXPECT_EQ(t.chat.typers_now("#general").size(), 3u);
  t.step_to(6000);
  std::vector<TyperEntry> now = t.chat.typers_now("#general");
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0].nick, "bob");
  // typers_now filters by age without removing the expired entry.
  EXPECT_EQ(t.chat.typers.at("#general").size(), 3u);

  for (std::string who : {"carol", "dave", "erin"})
    t.chat.handle_line(line(fmt::format("@+typing=active :{}!x@h TAGMSG #general", who)));
  EXPECT_EQ(t.chat.typing_line("#general"), "Several people are typing\u2026");
  EXPECT_EQ(t.chat.typing_line("#quiet"), std::nullopt);
}

}  // namespace
}  // namespace velk::chat
