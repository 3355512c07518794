/*
 * Checks the lines the chat sends on its own account or for a user action: after registration,
 * when opening, joining or parting, when going away and when catching up on history. The requests
 * return lines to send and also record what was asked, in fields such as history_requests,
 * away_request and open_on_join. The tests compare both, since later replies are matched against
 * those records.
 */
#include <gtest/gtest.h>

#include "chat_test_util.hpp"
#include "velk/chat/vendor.hpp"

namespace velk::chat {
namespace {

using testing::at;
using testing::text_message;

std::vector<std::string> texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(l.to_text());
  return out;
}

// Returns a chat that is not registered yet, so a test can prepare conversations before
// on_registered runs. The clock is fixed because the history request writes the current time into
// its line.
Chat fresh(ChatOptions options = ChatOptions::desktop()) {
  Chat chat = Chat::with_options("", "server", {"#a", "#b"}, options);
  chat.clock = [] { return at(0); };
  return chat;
}

TEST(Requests, RegistrationFollowUps) {
  struct Case {
    bool list_channels, metadata, away, history, read_marker;
    std::vector<std::string> want;
  };
  const std::string meta = fmt::format("METADATA * SUB {} display-name avatar", vendor::SIGNED_IN_KEY);
  // The span ends at the fixed clock and starts 30 days earlier: from 30 January to 1 March 2026.
  const std::string targets =
      "CHATHISTORY TARGETS timestamp=2026-01-30T09:30:00.000Z timestamp=2026-03-01T09:30:00.000Z 50";
  // With channel listing on, LIST takes the place of the JOIN. History and read markers are asked
  // for the direct peers only: #a gets no line, and neither does the session bob/s1.
  const std::vector<Case> cases = {
      {true, false, false, false, false, {"LIST"}},
      {false, false, false, false, false, {"JOIN #a,#b"}},
      {true, true, true, false, false, {"LIST", meta, "AWAY lunch"}},
      {true, false, false, true, false,
       {"LIST", targets, "CHATHISTORY LATEST bob msgid=b2 100", "CHATHISTORY LATEST carol * 100"}},
      {false, false, false, false, true, {"JOIN #a,#b", "MARKREAD bob", "MARKREAD carol"}},
  };
  for (const Case& c : cases) {
    ChatOptions options = ChatOptions::desktop();
    options.list_channels = c.list_channels;
    Chat chat = fresh(options);
    std::size_t bob = chat.ensure_conversation("bob", ConversationKind::Direct);
    chat.insert_at(bob, text_message("bob", "old", at(-20), "b1"));
    chat.insert_at(bob, text_message("bob", "hi", at(-10), "b2"));
    std::size_t sub = chat.ensure_sub_conversation("bob", "s1");
    // Older than b2, so the request for bob still starts from b2 although this conversation
    // belongs to the same peer.
    chat.insert_at(sub, text_message("bob", "older", at(-30), "s1a"));
    chat.ensure_conversation("carol", ConversationKind::Direct);
    chat.ensure_conversation("#a", ConversationKind::Channel);
    // Set before registration, because a new connection has to be told again that the user is
    // away.
    if (c.away) chat.status.own_away = "lunch";
    RegistrationSummary s = testing::summary("ada", c.read_marker);
    s.metadata = c.metadata;
    s.history = c.history;
    EXPECT_EQ(texts(chat.on_registered(s)), c.want);
    EXPECT_EQ(chat.away_request, c.away ? AwayRequest::Away : AwayRequest::None);
    if (c.history) {
      EXPECT_EQ(chat.history_requests.at("bob"), (HistoryRequest{"b2", 1}));
      EXPECT_EQ(chat.history_requests.at("carol"), (HistoryRequest{std::nullopt, 1}));
    }
  }
}

TEST(Requests, OpenJoinsChannelsAndAsksForNewPeers) {
  Chat chat = testing::registered_chat("ada");
  // A channel that is not joined is not shown yet. Its name is kept in open_on_join instead.
  EXPECT_EQ(texts(chat.open("#Dev")), (std::vector<std::string>{"JOIN #Dev"}));
  EXPECT_EQ(chat.open_on_join, "#Dev");

  std::size_t dev = chat.ensure_conversation("#dev", ConversationKind::Channel);
  chat.conversations[dev].joined = true;
  // Already joined, so the view switches at once.
  chat.open("#dev");
  EXPECT_EQ(chat.conversations[chat.current].name, "#dev");

  EXPECT_EQ(texts(chat.open("carol")),
            (std::vector<std::string>{"CHATHISTORY LATEST carol * 100", "MARKREAD carol"}));
  EXPECT_EQ(chat.conversations[chat.current].name, "carol");

  // The request names only the nick, without the session part, while the view opens on the session
  // itself.
  EXPECT_EQ(texts(chat.open("ada-bot/s1")), (std::vector<std::string>{"CHATHISTORY LATEST ada-bot * 100"}));
  EXPECT_EQ(chat.conversations[chat.current].name, "ada-bot/s1");
}

TEST(Requests, JoinPartAndAway) {
  Chat chat = testing::registered_chat("ada");
  EXPECT_TRUE(chat.join({}).empty());
  EXPECT_EQ(texts(chat.part("#Dev", std::nullopt)), (std::vector<std::string>{"PART #Dev"}));
  EXPECT_EQ(texts(chat.part("#x", "bye now")), (std::vector<std::string>{"PART #x :bye now"}));
  // Parting is remembered under the lowercased name, even for a channel that has no conversation.
  // Asking to join the channel removes the mark again.
  EXPECT_TRUE(chat.left.contains("#dev"));
  std::size_t c = chat.ensure_conversation("#c", ConversationKind::Channel);
  chat.conversations[c].joined = true;
  // #c is skipped as already joined, and the others share one line in the order given. The first
  // of them is the one to open.
  EXPECT_EQ(texts(chat.join({"#DEV", "#c", "#e"})), (std::vector<std::string>{"JOIN #DEV,#e"}));
  EXPECT_FALSE(chat.left.contains("#dev"));
  EXPECT_EQ(chat.open_on_join, "#DEV");

  // An AWAY without text would mean coming back, so an empty reason is replaced by the word away.
  EXPECT_EQ(texts(chat.set_away("")), (std::vector<std::string>{"AWAY away"}));
  EXPECT_EQ(chat.status.own_away, "away");
  EXPECT_EQ(chat.away_request, AwayRequest::Away);
  EXPECT_EQ(texts(chat.set_away(std::nullopt)), (std::vector<std::string>{"AWAY"}));
  EXPECT_EQ(chat.status.own_away, std::nullopt);
  EXPECT_EQ(chat.away_request, AwayRequest::Back);

  chat.away["bob"] = "lunch";
  EXPECT_EQ(chat.away_message("BOB"), "lunch");
  EXPECT_EQ(chat.away_message("carol"), std::nullopt);

  EXPECT_EQ(texts(chat.request_channel_list()), (std::vector<std::string>{"LIST"}));
  chat.options.list_channels = false;
  EXPECT_TRUE(chat.request_channel_list().empty());
}

// A catch-up starts from the newest message that has a msgid, searched across the peer's main
// conversation and its sessions. The message at -1 is newer but has no id to name, so s1 at -5
// wins over b1 at -10.
TEST(Requests, CatchUpTakesTheNewestMsgidOverSubConversations) {
  Chat chat = testing::registered_chat("ada");
  std::size_t bob = chat.ensure_conversation("bob", ConversationKind::Direct);
  chat.insert_at(bob, text_message("bob", "a", at(-10), "b1"));
  chat.insert_at(bob, text_message("bob", "no id", at(-1)));
  std::size_t sub = chat.ensure_sub_conversation("bob", "s1");
  chat.insert_at(sub, text_message("bob", "b", at(-5), "s1"));
  EXPECT_EQ(chat.request_catch_up("BOB").to_text(), "CHATHISTORY LATEST BOB msgid=s1 100");
  // The line keeps the spelling BOB, but the record is stored under the lowercased nick.
  EXPECT_EQ(chat.history_requests.at("bob"), (HistoryRequest{"s1", 1}));
  EXPECT_EQ(chat.request_catch_up("dave").to_text(), "CHATHISTORY LATEST dave * 100");
  // Two messages in the main conversation and one in the session, with the one lacking an id
  // counted as well.
  EXPECT_EQ(chat.held_messages("bob"), 3u);
}

}  // namespace
}  // namespace velk::chat
