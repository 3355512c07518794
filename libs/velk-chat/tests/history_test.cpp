/*
 * Checks how a Chat pages back through chathistory batches and learns of peers from the targets
 * list. Most cases feed a batch line by line: its start opens a record if a request is pending,
 * its lines fill that record, and the lines returned at its end hold the next page request, if
 * there is one. next_history_page is also called directly to test the rules that stop paging. The
 * request for a conversation lives in history_requests and goes away when paging ends.
 */
#include <gtest/gtest.h>

#include "chat_test_util.hpp"

namespace velk::chat {
namespace {

using testing::at;
using testing::line;

std::vector<std::string> texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(l.to_text());
  return out;
}

// One chathistory batch of `count` messages from bob, newest msgid first
// numbered from `from` downwards.
std::vector<Line> feed_batch(Chat& chat, std::string ref, int from, int count, bool with_ids = true) {
  chat.handle_line(line("BATCH +" + ref + " chathistory bob"));
  // Counts k down so that the oldest message is fed first: from 1000 with a count of 10 sends m991
  // up to m1000. The times rise with the numbers, so both orders agree.
  for (int k = count - 1; k >= 0; --k) {
    int n = from - k;
    std::string tags = "@batch=" + ref + ";time=" + proto::format_rfc3339_millis(at(-100000 + n));
    if (with_ids) tags += ";msgid=m" + std::to_string(n);
    chat.handle_line(line(tags + " :bob!b@h PRIVMSG ada :old " + std::to_string(n)));
  }
  // What the Chat sends when the batch ends, which is the request for the next page or nothing.
  return chat.handle_line(line("BATCH -" + ref));
}

TEST(History, PagesBackUntilFortyMessagesAreHeld) {
  Chat chat = testing::registered_chat("ada");
  chat.options.history_page = 10;
  chat.open("bob");
  std::vector<std::string> asked;
  int newest = 1000;
  for (int page = 0; page < 10; ++page) {
    std::vector<Line> next = feed_batch(chat, "p" + std::to_string(page), newest, 10);
    // No request means that paging is over; the bound of ten pages just keeps a fault from looping
    // on.
    if (next.empty()) break;
    asked.push_back(next[0].to_text());
    newest -= 10;
  }
  // Each request names the oldest msgid of the batch before it. Four batches of ten bring 40
  // messages, so the fourth asks for nothing more.
  EXPECT_EQ(asked, (std::vector<std::string>{"CHATHISTORY BEFORE bob msgid=m991 10",
                                             "CHATHISTORY BEFORE bob msgid=m981 10",
                                             "CHATHISTORY BEFORE bob msgid=m971 10"}));
  EXPECT_EQ(chat.held_messages("bob"), 40u);
  EXPECT_FALSE(chat.history_requests.contains("bob"));
  EXPECT_TRUE(chat.conversation("bob")->messages.front().history);
}

TEST(History, BatchRecordsCountMsgidsAndTheAnchor) {
  Chat chat = testing::registered_chat("ada");
  // Stands for a request already sent, with m2 as the anchor and one page asked so far. Without it
  // the batch would get no record.
  chat.history_requests["#dev"] = HistoryRequest{"m2", 1};
  chat.handle_line(line("BATCH +a chathistory #dev"));
  ASSERT_TRUE(chat.history_records.contains("a"));
  for (std::string l : {"@batch=a;msgid=m1 :bob!b@h PRIVMSG #dev :1", "@batch=a;msgid=m2 :bob!b@h PRIVMSG #dev :2",
                        "@batch=a :bob!b@h PRIVMSG #dev :x", "@batch=a;msgid=m3 :bob!b@h PRIVMSG #dev :3"})
    chat.handle_line(line(l));
  HistoryBatch record = chat.history_records.at("a");
  // Four lines were fed, but the one without a msgid is not counted.
  EXPECT_EQ(record.count, 3u);
  EXPECT_EQ(record.first_msgid, "m1");
  EXPECT_TRUE(record.anchor_seen);
  EXPECT_EQ(record.target, "#dev");
  EXPECT_TRUE(chat.handle_line(line("BATCH -a")).empty());
  EXPECT_TRUE(chat.history_batches.empty());

  // Without a request no record, but the lines are still history lines.
  chat.handle_line(line("BATCH +b chathistory #ops"));
  EXPECT_FALSE(chat.history_records.contains("b"));
  EXPECT_TRUE(chat.is_history_line(line("@batch=b :eve!e@h JOIN #ops")));
  // The end of a batch that was never opened is ignored.
  EXPECT_TRUE(chat.handle_line(line("BATCH -c")).empty());
}

TEST(History, NextPageRules) {
  Chat chat = testing::registered_chat("ada");
  HistoryBatch full;
  full.target = "Bob";
  full.first_msgid = "f1";
  full.count = 100;
  // Sets the request anew for the call, because a call that asks for no page also removes it.
  auto with_request = [&](HistoryRequest r) {
    chat.history_requests["bob"] = r;
    return chat.next_history_page(full);
  };
  // Anchored catch-ups page on to the cap of 2000 / 100 pages.
  auto line19 = with_request({"a", 19});
  // 2000 / 100 allows 20 pages. With 19 asked, this call asks for the 20th, and the next one
  // stops. The key is lower case, but the line keeps the target as Bob.
  ASSERT_TRUE(line19);
  EXPECT_EQ(line19->to_text(), "CHATHISTORY BEFORE Bob msgid=f1 100");
  EXPECT_EQ(chat.history_requests.at("bob").pages, 20u);
  EXPECT_FALSE(chat.next_history_page(full)) << "a 21st page is never asked";
  EXPECT_FALSE(chat.history_requests.contains("bob"));

  HistoryBatch short_batch = full;
  // One message short of a full page means that there is nothing older to ask for.
  short_batch.count = 99;
  chat.history_requests["bob"] = {"a", 1};
  EXPECT_FALSE(chat.next_history_page(short_batch));
  HistoryBatch seen = full;
  seen.anchor_seen = true;
  chat.history_requests["bob"] = {"a", 1};
  EXPECT_FALSE(chat.next_history_page(seen));
  HistoryBatch empty = full;
  // Without a first msgid there is nothing that BEFORE could name.
  empty.first_msgid.reset();
  chat.history_requests["bob"] = {std::nullopt, 1};
  EXPECT_FALSE(chat.next_history_page(empty));
  EXPECT_FALSE(chat.history_requests.contains("bob"));
  EXPECT_FALSE(chat.next_history_page(full)) << "no request, no page";
}

TEST(History, TargetsRecordActivityAndOpenNewPeers) {
  Chat chat = testing::registered_chat("ada");
  chat.handle_line(line("BATCH +t draft/chathistory-targets"));
  EXPECT_TRUE(chat.target_batches.contains("t"));
  EXPECT_TRUE(chat.handle_line(line("@batch=t CHATHISTORY TARGETS #dev 2026-03-01T09:00:00.000Z")).empty());
  EXPECT_EQ(chat.conversation("#dev"), nullptr);
  chat.handle_line(line("@batch=t CHATHISTORY TARGETS #DEV 2026-02-01T09:00:00.000Z"));
  // Both spellings share one lower-case key, and the later line with the older time does not move
  // the activity back.
  EXPECT_EQ(chat.target_activity.at("#dev"), *proto::parse_rfc3339("2026-03-01T09:00:00.000Z"));

  EXPECT_EQ(texts(chat.handle_line(line("@batch=t CHATHISTORY TARGETS dana 2026-03-01T08:00:00.000Z"))),
            (std::vector<std::string>{"MARKREAD dana", "CHATHISTORY LATEST dana * 100"}));
  ASSERT_NE(chat.conversation("dana"), nullptr);
  // dana was opened by the first line, so a repeated target asks for nothing.
  EXPECT_TRUE(chat.handle_line(line("@batch=t CHATHISTORY TARGETS dana 2026-03-01T08:00:00.000Z")).empty());

  // An own agent is asked for without a conversation of its own.
  EXPECT_EQ(texts(chat.handle_line(line("@batch=t CHATHISTORY TARGETS ada-laptop 2026-03-01T08:00:00.000Z"))),
            (std::vector<std::string>{"MARKREAD ada-laptop", "CHATHISTORY LATEST ada-laptop * 100"}));
  EXPECT_EQ(chat.conversation("ada-laptop"), nullptr);
  // A service such as ChanServ is no peer and is not asked for.
  EXPECT_TRUE(chat.handle_line(line("@batch=t CHATHISTORY TARGETS ChanServ 2026-03-01T08:00:00.000Z")).empty());
  chat.handle_line(line("BATCH -t"));
  EXPECT_TRUE(chat.target_batches.empty());
}

}  // namespace
}  // namespace velk::chat
