/*
 * Checks how a typed message is divided into what is sent: single lines, or multiline batches when
 * the server offers them. The limits enter at registration, message_texts then makes the pieces,
 * and message_count has to agree with their number. The sizes are in bytes.
 */
#include "velk/chat/outgoing.hpp"

#include <gtest/gtest.h>

#include "chat_test_util.hpp"

namespace velk::chat {
namespace {

using Kind = OutgoingText::Kind;

// Passing nullopt registers a server without multiline, which forces the model to send single
// lines.
Chat with_multiline(std::optional<irc::MultilineLimits> limits) {
  Chat chat = Chat::with_options("", "server", {}, ChatOptions::desktop());
  chat.clock = [] { return testing::at(0); };
  RegistrationSummary s = testing::summary("ada");
  s.multiline = limits;
  chat.on_registered(s);
  return chat;
}

std::vector<std::size_t> sizes(const std::vector<OutgoingText>& texts) {
  std::vector<std::size_t> out;
  for (const OutgoingText& t : texts) out.push_back(t.text.size());
  return out;
}

TEST(OutgoingTexts, DecisionTable) {
  const irc::MultilineLimits roomy{4096, 100};
  // The literal is split because a hex escape takes all hex digits that follow; in one piece, the
  // A and C of ACTION would become part of the escape.
  const std::string action = "\x01" "ACTION ";
  struct Case {
    std::string name;
    std::optional<irc::MultilineLimits> limits;
    std::string text;
    bool action;
    std::vector<OutgoingText> want;
  };
  // A text of up to 400 bytes goes out whole, but a longer one is cut into pieces of at most 390,
  // so 401 bytes become 390 and 11. An action is cut even when multiline is available, and each
  // piece gets its own wrapper. With a 500-byte batch limit, an unbroken 1000 bytes fall back to
  // lines of 390, 390 and 220.
  const std::vector<Case> cases = {
      {"400 bytes is one line", roomy, std::string(400, 'a'), false, {{Kind::Line, std::string(400, 'a')}}},
      {"401 bytes with multiline is a batch", roomy, std::string(401, 'a'), false,
       {{Kind::Batch, std::string(401, 'a')}}},
      {"401 bytes without multiline", std::nullopt, std::string(401, 'a'), false,
       {{Kind::Line, std::string(390, 'a')}, {Kind::Line, std::string(11, 'a')}}},
      {"an action of 395 bytes is cut", roomy, std::string(395, 'b'), true,
       {{Kind::Line, action + std::string(390, 'b') + "\x01"}, {Kind::Line, action + "bbbbb\x01"}}},
      {"a short action", std::nullopt, "waves", true, {{Kind::Line, action + "waves\x01"}}},
      {"three lines without multiline", std::nullopt, "one\ntwo\nthree", false,
       {{Kind::Line, "one"}, {Kind::Line, "two"}, {Kind::Line, "three"}}},
      {"a blank line is skipped", std::nullopt, "one\n \t\ntwo\n", false, {{Kind::Line, "one"}, {Kind::Line, "two"}}},
      {"three lines with multiline", roomy, "one\n\nthree", false, {{Kind::Batch, "one\n\nthree"}}},
      {"CR LF and a lone CR end lines", std::nullopt, "one\r\ntwo\rthree", false,
       {{Kind::Line, "one"}, {Kind::Line, "two"}, {Kind::Line, "three"}}},
      {"CR with multiline is a clean batch", roomy, "one\r\ntwo\rthree", false, {{Kind::Batch, "one\ntwo\nthree"}}},
      {"NUL is removed", std::nullopt, std::string("a\0b", 3), false, {{Kind::Line, "ab"}}},
      {"a part no batch carries goes out by lines", irc::MultilineLimits{500, 100}, std::string(1000, 'x'), false,
       {{Kind::Line, std::string(390, 'x')}, {Kind::Line, std::string(390, 'x')}, {Kind::Line, std::string(220, 'x')}}},
  };
  // Each row needs a new model, because the limits are given at registration. The comparison
  // covers kind and text together.
  for (const Case& c : cases) {
    Chat chat = with_multiline(c.limits);
    EXPECT_EQ(chat.message_texts(c.text, c.action), c.want) << c.name;
  }
}

TEST(OutgoingTexts, ChunksCutAtSpacesAndNeverEmpty) {
  Chat chat = with_multiline(std::nullopt);
  // A leading space is the only one: no empty chunk comes of it.
  std::vector<OutgoingText> texts = chat.message_texts(" " + std::string(500, 'y'), false);
  // The text has 501 bytes. Cutting at its one space would leave an empty first piece, so the cut
  // falls at 390 and 111 bytes remain.
  EXPECT_EQ(sizes(texts), (std::vector<std::size_t>{390, 111}));
  for (const OutgoingText& t : texts) EXPECT_FALSE(t.text.empty());

  // Words: the cut falls at the last space before the limit, which is skipped.
  std::string words;
  while (words.size() < 800) words += "word ";
  // Removes the final space, so that a piece ending in a space can come from a wrong cut alone.
  words.pop_back();
  for (const OutgoingText& t : chat.message_texts(words, false)) {
    EXPECT_LE(t.text.size(), 390u);
    EXPECT_FALSE(t.text.starts_with(' '));
    EXPECT_FALSE(t.text.ends_with(' '));
  }
  // A space exactly at the limit is where the cut falls.
  const std::string at_limit = std::string(390, 'a') + " " + std::string(20, 'b');
  // The space is the 391st byte. The cut may use it and drops it, which leaves the full 390 bytes
  // and then 20; a search that stopped one byte earlier would miss it.
  EXPECT_EQ(chat.message_texts(at_limit, false),
            (std::vector<OutgoingText>{{Kind::Line, std::string(390, 'a')}, {Kind::Line, std::string(20, 'b')}}));
}

// An unregistered model has no multiline limits, so three lines count as three messages. With at
// most two lines in a batch, the same text needs two.
TEST(OutgoingTexts, CountFollowsTheTexts) {
  Chat offline = Chat::with_options("ada", "server", {}, ChatOptions::desktop());
  EXPECT_EQ(offline.message_count("a\nb\nc"), 3u);
  Chat chat = with_multiline(irc::MultilineLimits{4096, 2});
  EXPECT_EQ(chat.message_count("a\nb\nc"), 2u);
  EXPECT_EQ(chat.message_count("short"), 1u);
}

}  // namespace
}  // namespace velk::chat
