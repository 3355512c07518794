/*
 * Checks the bookkeeping of a conversation: where messages land, which ids stay seen, and how the
 * cap, working reports, reactions, redactions and the read marker change its state. The tests feed
 * in messages built by helpers and read back public fields, with three counters compared as one
 * value. Ring and SeenIds run with fixed random seeds beside standard containers that serve as the
 * model, so a failing step can be repeated. The keyed hash is held to known vectors, and the last
 * test grows a Chat around a message whose address must not change.
 */
#include "velk/chat/conversation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <type_traits>

#include "chat_test_util.hpp"
#include "velk/chat/ring.hpp"

namespace velk::chat {
namespace {

using testing::agent_message;
using testing::at;
using testing::text_message;
using testing::working_message;

// Messages without a text body show as "-", so they still hold their place in a compared list.
std::vector<std::string> texts(const Conversation& c) {
  std::vector<std::string> out;
  for (const ChatMessage& m : c.messages) out.push_back(m.kind.text() ? *m.kind.text() : "-");
  return out;
}

// Comparing the three together also catches a counter that moved when it should not have. The
// order matters for the braced values below: {4, 0, 1} is four changes, nothing trimmed, one
// reshuffle.
struct Counters {
  std::uint64_t changes, trimmed, reshuffles;
  bool operator==(const Counters&) const = default;
};
Counters counters(const Conversation& c) { return {c.changes, c.trimmed, c.reshuffles}; }

TEST(Conversation, InsertKeepsTimeOrderAndArrivalOrderAmongEqualTimes) {
  Conversation c("#dev", ConversationKind::Channel);
  EXPECT_TRUE(c.insert_message(text_message("bob", "b1", at(10), "m1"), 2000));
  EXPECT_TRUE(c.insert_message(text_message("bob", "b2", at(10), "m2"), 2000));
  EXPECT_EQ(counters(c), (Counters{2, 0, 0}));
  EXPECT_TRUE(c.insert_message(text_message("bob", "b3", at(10)), 2000));
  EXPECT_EQ(c.reshuffles, 0u) << "an equal time lands at the end";
  EXPECT_TRUE(c.insert_message(text_message("bob", "early", at(5)), 2000));
  EXPECT_EQ(texts(c), (std::vector<std::string>{"early", "b1", "b2", "b3"}));
  // All four inserts count as changes, but only "early", which landed before existing messages,
  // counts as a reshuffle.
  EXPECT_EQ(counters(c), (Counters{4, 0, 1}));

  // A seen msgid changes nothing, even with another time and text.
  const auto before = c.messages;
  // At time 1 this message would sort to the very front if it were let in, so the comparison with
  // the saved list would show it.
  EXPECT_FALSE(c.insert_message(text_message("eve", "again", at(1), "m2"), 2000));
  EXPECT_EQ(c.messages, before);
  EXPECT_EQ(counters(c), (Counters{4, 0, 1}));
}

TEST(Conversation, CapTrimsTheOldestAndForgetsTheirReactionsButNotTheirIds) {
  Conversation c("#dev", ConversationKind::Channel);
  // Three messages exactly fill the cap of 3, so nothing is trimmed yet and m0 can still take a
  // reaction.
  for (int i = 0; i < 3; ++i) c.insert_message(text_message("bob", std::to_string(i), at(i), "m" + std::to_string(i)), 3);
  c.react("m0", "eve", "👍", true);
  c.react("m1", "eve", "👍", true);
  ASSERT_EQ(c.reactions.size(), 2u);

  EXPECT_TRUE(c.insert_message(text_message("bob", "3", at(3), "m3"), 3));
  EXPECT_EQ(texts(c), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(c.trimmed, 1u);
  // Three inserts and this one make 4: the two reactions in between did not count as changes.
  EXPECT_EQ(c.changes, 4u);
  EXPECT_TRUE(c.reactions_of("m0").empty());
  EXPECT_EQ(c.reactions_of("m1").size(), 1u);
  EXPECT_TRUE(c.has_msgid("m0"));
  EXPECT_FALSE(c.insert_message(text_message("bob", "0", at(0), "m0"), 3)) << "a trimmed message stays seen";

  // An older message into a full conversation goes in and out at once.
  EXPECT_TRUE(c.insert_message(text_message("bob", "old", at(-5), "old"), 3));
  EXPECT_EQ(texts(c), (std::vector<std::string>{"1", "2", "3"}));
  // The return value is true although "old" is not kept. It counts as the fifth change, a second
  // trim and one reshuffle, while the refused copy of m0 just before counted for nothing.
  EXPECT_EQ(counters(c), (Counters{5, 2, 1}));
  EXPECT_FALSE(c.insert_message(text_message("bob", "old", at(-5), "old"), 3));
}

// Against a deque: pushes and pops at both ends across the wrap and the
// growth, insertions and erasures anywhere, copies and moves.
TEST(Conversation, RingKeepsTheOrderOfADeque) {
  std::mt19937_64 rng(11);
  Ring<std::string> ring;
  std::deque<std::string> want;
  // Run after each step, so a failure names the first step at which the two differ. Walking the
  // ring also tests its iterators across the wrap.
  auto same = [&] { return std::ranges::equal(ring, want) && ring.size() == want.size(); };
  for (int i = 0; i < 20000; ++i) {
    // Long enough to live on the heap: a lost or doubled one shows in asan.
    std::string v = "entry number " + std::to_string(i) + " of the ring";
    // Ranges from 0 to the size inclusive, so an insert can also land at the end. The erase and
    // self-append cases must narrow it, as the size itself is no valid element index.
    const std::size_t at = want.empty() ? 0 : rng() % (want.size() + 1);
    // Five of the nine cases add an entry, so the size tends to climb and the block has to grow;
    // pops on an empty container are skipped because they are not allowed on the deque.
    switch (rng() % 9) {
      case 0:
      case 1:
        ring.push_back(v);
        want.push_back(v);
        break;
      case 2:
        ring.push_front(v);
        want.push_front(v);
        break;
      case 3:
        ring.insert(ring.begin() + static_cast<std::ptrdiff_t>(at), v);
        want.insert(want.begin() + static_cast<std::ptrdiff_t>(at), v);
        break;
      case 4:
        if (!want.empty()) {
          ring.pop_front();
          want.pop_front();
        }
        break;
      case 5:
        if (!want.empty()) {
          ring.pop_back();
          want.pop_back();
        }
        break;
      case 6:
        if (at < want.size()) {
          // Zero to three entries, cut to what is left after the position: with 10 entries and
          // position 8, at most 2. An empty range is a case of its own and must change nothing.
          const std::size_t n = std::min<std::size_t>(rng() % 4, want.size() - at);
          const auto r = ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(at),
                                    ring.begin() + static_cast<std::ptrdiff_t>(at + n));
          want.erase(want.begin() + static_cast<std::ptrdiff_t>(at),
                     want.begin() + static_cast<std::ptrdiff_t>(at + n));
          // The result must point at the entry that followed the erased ones, which now sits at
          // the index where erasing began, or at the end if none followed.
          ASSERT_EQ(r - ring.begin(), static_cast<std::ptrdiff_t>(at));
        }
        break;
      case 7:
        // An entry of its own appended: made before the block grows.
        if (!want.empty()) {
          // The argument refers into the ring's own storage, so it must be copied or placed before
          // a growing ring gives up the old block. The modulo turns a position equal to the size
          // into 0.
          ring.push_back(ring[at % ring.size()]);
          want.push_back(want[at % want.size()]);
        }
        break;
      default:
        if (i % 97 == 0) {
          // Copying and then moving back replaces the ring's storage in the middle of a run, so
          // later steps work on a copied layout.
          Ring<std::string> copy = ring;
          ring = std::move(copy);
        }
        break;
    }
    ASSERT_TRUE(same()) << i;
    // Without this the size would keep climbing. Draining from the front, from 301 entries down to
    // 100, also pushes the start of the ring forward, so that later entries wrap.
    if (want.size() > 300) {
      while (want.size() > 100) {
        ring.pop_front();
        want.pop_front();
      }
    }
  }
  // Reverse iteration is checked once, on whatever layout the long run left behind.
  EXPECT_TRUE(std::equal(ring.rbegin(), ring.rend(), want.rbegin(), want.rend()));
}

// The reference vectors (key 00..0f, message 00..n-1): every length of the
// last block, and a full one.
TEST(Conversation, KeyedHashIsSipHash24) {
  constexpr std::uint64_t expected[] = {
      0x726fdb47dd0e0e31, 0x74f839c593dc67fd, 0x0d6c8009d9a94f5a, 0x85676696d7fb7e2d, 0xcf2794e0277187b7,
      0x18765564cd99a68d, 0xcbc9466e58fee3ce, 0xab0200f58b01d137, 0x93f5f5799a932462, 0x9e0082df0ba9e4b0,
      0x7a5dbbc594ddb9f3, 0xf4b32f46226bada7, 0x751e8fbc860ee5fb, 0x14ea5627c0843d90, 0xf723ca908e7af2ee,
      0xa129ca6149be45e5, 0x3f2acc7f57c29bdb};
  // The key bytes 00 to 0f as two little-endian words: byte 00 is the lowest byte of the first
  // word and byte 08 the lowest of the second.
  const HashKey key{0x0706050403020100, 0x0f0e0d0c0b0a0908};
  std::string message;
  for (std::uint64_t want : expected) {
    // Hashed before the message grows, so the first vector belongs to the empty message and the
    // seventeenth to 16 bytes. The byte appended next equals the current length, which keeps the
    // message at 00..n-1.
    EXPECT_EQ(keyed_hash(key, message), want) << message.size();
    message.push_back(static_cast<char>(message.size()));
  }
}

// Against a plain set and queue: hashes that share their low bits crowd the
// probe chains, and forgetting the oldest removes entries from inside them.
TEST(Conversation, SeenIdsForgetTheOldestPastTheBound) {
  std::mt19937_64 rng(7);
  // A bound of 1 makes each new hash push out the one before it; 300 leaves room for long chains
  // before anything is forgotten.
  for (const std::size_t bound : {1u, 5u, 64u, 300u}) {
    SeenIds seen;
    std::set<std::uint64_t> set;
    std::deque<std::uint64_t> order;
    for (int i = 0; i < 5000; ++i) {
      // Few distinct low bits, spread over the table, and the odd repeat of
      // a recent hash.
      std::uint64_t h = (rng() << 12) | ((rng() % 12) * 341);
      // The newest remembered hash, so this is a sure duplicate at any bound, even 1.
      if (i % 7 == 3 && !order.empty()) h = order.back();
      // Step 11 passes a raw 0 to the table while the model records 1, so both the size and the
      // stored order show whether 0 was taken as 1.
      if (i == 11) h = 0;  // kept as 1
      if (h == 0) h = 1;
      const bool fresh = !set.contains(h);
      ASSERT_EQ(seen.insert_hash(i == 11 ? 0 : h, bound), fresh) << bound << " " << i;
      if (fresh) {
        set.insert(h);
        order.push_back(h);
        // The model adds first and then drops the oldest, so its size is the bound again after
        // each step. A repeat skips this block and must not push anything out.
        if (order.size() > bound) {
          set.erase(order.front());
          order.pop_front();
        }
      }
      ASSERT_EQ(seen.size(), set.size());
      if (i % 97 == 0) {
        // The order is read oldest first, which is also the order of forgetting.
        EXPECT_EQ(seen.order(), std::vector<std::uint64_t>(order.begin(), order.end()));
        for (std::uint64_t k : order) EXPECT_TRUE(seen.contains_hash(k));
        for (int k = 0; k < 50; ++k) {
          // Shares its low bits with stored hashes but almost surely not the rest, so the lookup
          // has to walk a crowded chain and still end in a miss.
          const std::uint64_t probe = (rng() << 12) | ((rng() % 12) * 341);
          EXPECT_EQ(seen.contains_hash(probe), set.contains(probe));
        }
      }
    }
  }
  // The same rules through the string interface: with a bound of 2, the third new id pushes out
  // m1.
  SeenIds ids;
  EXPECT_TRUE(ids.insert("m1", 2));
  EXPECT_FALSE(ids.insert("m1", 2));
  EXPECT_TRUE(ids.insert("m2", 2));
  EXPECT_TRUE(ids.insert("m3", 2));
  EXPECT_FALSE(ids.contains("m1"));
  EXPECT_TRUE(ids.contains("m2") && ids.contains("m3"));
}

TEST(Conversation, MergesWorkingReports) {
  // A fresh report after a run of three from the same agent (any session).
  Conversation c("#dev", ConversationKind::Channel);
  c.insert_message(text_message("bob", "hi", at(0)), 2000);
  c.insert_message(agent_message("ada-bot", working_message("s1", {"a"}), at(1), "w1"), 2000);
  c.insert_message(agent_message("ada-bot", working_message("s2", {"b"}), at(2), "w2"), 2000);
  c.insert_message(agent_message("ada-bot", working_message("s1", {"c"}), at(3), "w3"), 2000);
  // Taken after the inserts, so the checks below measure the merge alone.
  const auto counters_before = counters(c);
  const ChatMessage fresh = agent_message("ada-bot", working_message("s1", {"d"}), at(4), "w4");
  // The three reports of ada-bot collapse into the fresh one, though s2 is another session: "hi"
  // and the new report are left. The whole fold counts as one change and one reshuffle.
  EXPECT_TRUE(c.merge_working(fresh));
  ASSERT_EQ(c.messages.size(), 2u);
  EXPECT_EQ(c.messages[1], fresh);
  EXPECT_EQ(c.reshuffles, counters_before.reshuffles + 1);
  EXPECT_EQ(c.changes, counters_before.changes + 1);
  // The folded reports are gone from the list but their ids stay seen, so a replay cannot bring
  // them back.
  EXPECT_TRUE(c.has_msgid("w2"));
  EXPECT_TRUE(c.has_msgid("w4"));
  EXPECT_TRUE(c.merge_working(fresh)) << "a seen copy folds into nothing";
  EXPECT_EQ(c.messages.size(), 2u);

  // A continued report adds its paths to the same session's last report.
  EXPECT_TRUE(c.merge_working(agent_message("ada-bot", working_message("s1", {"e"}, true), at(5))));
  EXPECT_EQ(c.messages[1].working()->paths, (std::vector<std::string>{"d", "e"}));
  // ... but not with a worktree, nor without a report of that session.
  EXPECT_FALSE(c.merge_working(agent_message("ada-bot", working_message("s1", {"f"}, true, "wt"), at(6))));
  EXPECT_FALSE(c.merge_working(agent_message("ada-bot", working_message("s9", {"f"}, true), at(6))));
  // A fresh report from another sender does not merge.
  EXPECT_FALSE(c.merge_working(agent_message("eve-bot", working_message("s1", {"g"}), at(7))));
  // Text between reports breaks the run.
  c.insert_message(text_message("bob", "break", at(8)), 2000);
  EXPECT_FALSE(c.merge_working(agent_message("ada-bot", working_message("s1", {"h"}), at(9))));

  Conversation empty("#x", ConversationKind::Channel);
  // With no last message there is no run to fold into.
  EXPECT_FALSE(empty.merge_working(fresh));
}

TEST(Conversation, ReactsOncePerNickAndDropsEmptyReactions) {
  Conversation c("bob", ConversationKind::Direct);
  // No message m1 exists here: reactions are kept by message id and do not need the message to be
  // present.
  EXPECT_TRUE(c.react("m1", "Bob", "👍", true));
  EXPECT_FALSE(c.react("m1", "bob", "👍", true)) << "the same nick in another case";
  EXPECT_TRUE(c.react("m1", "eve", "👍", true));
  EXPECT_TRUE(c.react("m1", "eve", "🎉", true));
  ASSERT_EQ(c.reactions_of("m1").size(), 2u);
  // Nicks stay in order of arrival, in the spelling that came first: "Bob", not the later "bob".
  EXPECT_EQ(c.reactions_of("m1")[0].nicks, (std::vector<std::string>{"Bob", "eve"}));
  // Taking back a reaction that zed never gave is no change. The next removal does match, ignoring
  // case, and as eve was the only nick on that emoji its entry goes too.
  EXPECT_FALSE(c.react("m1", "zed", "👍", false));
  EXPECT_TRUE(c.react("m1", "EVE", "🎉", false));
  EXPECT_EQ(c.reactions_of("m1").size(), 1u);
  // A set, so several changes to one message leave a single id.
  EXPECT_EQ(c.changed_msgids, (std::set<std::string>{"m1"}));
  EXPECT_TRUE(c.react("m1", "eve", "👍", false));
  EXPECT_TRUE(c.react("m1", "bob", "👍", false));
  EXPECT_TRUE(c.reactions_of("m1").empty());
}

TEST(Conversation, RedactionLowersUnreadCountsAndMarksUnknownIdsSeen) {
  Conversation c("#dev", ConversationKind::Channel);
  ChatMessage mention = text_message("bob", "ada: look", at(1), "m1");
  mention.mention = true;
  c.insert_message(mention, 2000);
  c.insert_message(text_message("ada", "mine", at(2), "m2"), 2000);
  // Set directly, so the test starts from exactly one unread message, and that one a mention.
  c.unread = 1;
  c.unread_mentions = 1;
  c.react("m1", "eve", "👍", true);

  // The second argument is the user's own nick, compared without case: m2 came from "ada", so both
  // counts stay as they are.
  EXPECT_TRUE(c.redact("m2", "ADA"));
  EXPECT_EQ(c.unread, 1u) << "an own message counts no unread";
  EXPECT_TRUE(c.redact("m1", "ada"));
  EXPECT_EQ(c.unread, 0u);
  EXPECT_EQ(c.unread_mentions, 0u);
  EXPECT_TRUE(c.reactions.empty());
  // The reaction had marked m1 as changed; with the message gone there is nothing left to update,
  // so the mark goes as well.
  EXPECT_TRUE(c.changed_msgids.empty());
  // One for each removed message, since the inserts arrived in time order and added none.
  EXPECT_EQ(c.reshuffles, 2u);

  c.react("m9", "eve", "👍", true);
  // False because no message was removed, yet the call still drops the stored reaction and records
  // m9 as seen. That is why the late copy from history is refused below.
  EXPECT_FALSE(c.redact("m9", "ada"));
  EXPECT_TRUE(c.changed_msgids.empty());
  EXPECT_TRUE(c.reactions_of("m9").empty());
  EXPECT_FALSE(c.insert_message(text_message("bob", "from history", at(0), "m9"), 2000));
}

TEST(Conversation, MarkReadRecountsFromTheMarker) {
  Conversation c("#dev", ConversationKind::Channel);
  c.insert_message(text_message("bob", "1", at(1)), 2000);
  ChatMessage m = text_message("bob", "2", at(2));
  m.mention = true;
  c.insert_message(m, 2000);
  // Neither the user's own message nor one without a sender counts as unread, so of the three
  // messages after time 1 only "2" does.
  c.insert_message(text_message("ada", "3", at(3)), 2000);
  c.insert_message(text_message("", "4", at(3)), 2000);
  EXPECT_TRUE(c.mark_read_to(at(1), "ada"));
  EXPECT_EQ(c.unread, 1u) << "the message at exactly the marker's time is read";
  EXPECT_EQ(c.unread_mentions, 1u);
  // The marker only moves forward: the same time or an earlier one returns false.
  EXPECT_FALSE(c.mark_read_to(at(1), "ada"));
  EXPECT_FALSE(c.mark_read_to(at(0), "ada"));
  EXPECT_TRUE(c.mark_read_to(at(2), "ada"));
  EXPECT_EQ(c.unread, 0u);
  EXPECT_EQ(*c.read_marker, at(2));
}

TEST(Conversation, ReplyPreviewTakesOneShortenedLine) {
  Conversation c("#dev", ConversationKind::Channel);
  // Over 80 characters, so the line is cut to 79 and an ellipsis takes the last place. Those 79
  // are the 78 x's and one blank, and the blank is dropped before the ellipsis.
  const std::string long_line = std::string(78, 'x') + "  y" + "zz";  // 83 characters
  c.insert_message(text_message("bob", long_line + "\nsecond", at(1), "m1"), 2000);
  // The carriage return must go with the line break, or the preview would end in one.
  c.insert_message(text_message("eve", "two\r\nlines", at(2), "m2"), 2000);
  ChatMessage reply = text_message("ada", "re", at(3));
  reply.reply_to = "m1";
  const auto p = c.replied_message(reply);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->sender, "bob");
  EXPECT_EQ(p->text, std::string(78, 'x') + "\u2026") << "79 characters, trailing blanks dropped";
  reply.reply_to = "m2";
  EXPECT_EQ(c.replied_message(reply)->text, "two");
  // Exactly 80 characters still fit, so nothing is cut.
  const std::string exactly_80(80, 'e');
  c.insert_message(text_message("eve", exactly_80, at(4), "m3"), 2000);
  reply.reply_to = "m3";
  EXPECT_EQ(c.replied_message(reply)->text, exactly_80);
  // An id that matches no message and a reply without an id both give no preview.
  reply.reply_to = "gone";
  EXPECT_FALSE(c.replied_message(reply));
  reply.reply_to.reset();
  EXPECT_FALSE(c.replied_message(reply));
}

TEST(Conversation, NamesWordsGiveMembers) {
  Conversation c("#dev", ConversationKind::Channel);
  EXPECT_FALSE(c.joined);
  // A lone prefix and an empty word name nobody. In "@+bob" one prefix is taken and the rest is
  // the nick. "Ada" and "ADA" share the key "ada", and the later spelling wins, so three members
  // remain.
  for (std::string_view w : {"@", "", "@+bob", "Ada", "~eve", "ADA"}) c.apply_prefixes(w);
  ASSERT_EQ(c.members.size(), 3u);
  EXPECT_EQ(c.members.at("+bob"), (ChannelMember{"+bob", '@'}));
  EXPECT_EQ(c.members.at("ada"), (ChannelMember{"ADA", std::nullopt}));
  EXPECT_TRUE(c.has_member("EVE"));
  EXPECT_TRUE(c.remove_member("Eve"));
  EXPECT_FALSE(c.remove_member("eve"));
  EXPECT_TRUE(c.is_named("#DEV"));
  EXPECT_FALSE(c.is_named("#dev2"));
}

TEST(Conversation, RemoveNameKeepsTheOrderOfTheRest) {
  std::vector<std::string> list{"a", "Bob", "c", "BOB"};
  // All matches go, whatever their case, not just the first.
  remove_name(list, "bob");
  EXPECT_EQ(list, (std::vector<std::string>{"a", "c"}));
}

}  // namespace
}  // namespace velk::chat

namespace velk::chat {
namespace {

TEST(Conversation, GrowingTheChatsListMovesMessagesInPlace) {
  // A growing std::vector copies elements whose move constructor may throw, and a copied
  // conversation would have its messages at new addresses.
  static_assert(std::is_nothrow_move_constructible_v<Conversation>);
  Chat chat = Chat::with_options("ada", "server", {}, ChatOptions::defaults());
  const std::size_t dev = chat.ensure_conversation("#dev", ConversationKind::Channel);
  chat.insert_at(dev, testing::text_message("bob", "hi", testing::at(0), "m1"));
  // Points into the message storage itself, which must be handed over when the conversation moves.
  const ChatMessage* before = &chat.conversations[dev].messages.front();
  for (int i = 0; i < 64; ++i) chat.ensure_conversation("user" + std::to_string(i), ConversationKind::Direct);
  // The conversation is looked up again, because the object itself may have moved; only its
  // messages have to stay put.
  EXPECT_EQ(&chat.conversation("#dev")->messages.front(), before);
}

}  // namespace
}  // namespace velk::chat
