/*
 * Tests how group chats are started: who may be invited, what the new channel is called and which
 * IRC lines go out. The tests call a Chat registered as "alice" and compare the returned lines as
 * text. What the user is told is read from the info messages left in the conversations, and what
 * the chat remembers from its invite and member maps.
 */
#include <gtest/gtest.h>

#include "chat_test_util.hpp"

namespace velk::chat {
namespace {

std::vector<std::string> texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(l.to_text());
  return out;
}

// Gathers from all conversations in turn, so a notice that landed in the wrong one or came twice
// would still show up.
std::vector<std::string> infos(const Chat& chat) {
  std::vector<std::string> out;
  for (const Conversation& c : chat.conversations)
    for (const ChatMessage& m : c.messages)
      if (auto* info = m.kind.get<MessageKind::Info>()) out.push_back(info->text);
  return out;
}

// The current conversation is an index into the list, and "bob" is put in as a member directly,
// which makes him someone alice shares a channel with.
Chat with_current() {
  Chat chat = testing::registered_chat("alice");
  chat.current = chat.ensure_conversation("#general", ConversationKind::Channel);
  chat.conversations[chat.current].members["bob"] = ChannelMember{"bob", std::nullopt};
  return chat;
}

TEST(Groups, InviteeNotices) {
  Chat chat = with_current();
  chat.realnames["bob-laptop"] = "bob";
  chat.realnames["carol"] = "Carol";
  // The user's own nick goes silently, whatever its case. The two machines are dropped with a
  // notice, while dana is kept despite hers. Bob is known as a member and carol by her real name,
  // so neither gets one.
  EXPECT_EQ(chat.check_invitees({"Alice", "bob-laptop", "x-y", "dana", "bob", "carol"}),
            (std::vector<std::string>{"dana", "bob", "carol"}));
  EXPECT_EQ(infos(chat), (std::vector<std::string>{
                             "bob-laptop is a machine: it never joins a group, and its agents hear only its owner. "
                             "Add its owner, or message its agents in their conversation",
                             "x-y is a machine: it never joins a group, and its agents hear only its owner. Add its "
                             "owner, or message its agents in their conversation",
                             "dana isn't anywhere you are: they'll join once they're on, if that's someone's account",
                         }));

  Chat alone = with_current();
  // Only the user is left to invite, so no lines are sent and the counter does not advance.
  EXPECT_TRUE(alone.create_group({"alice"}).empty());
  EXPECT_EQ(infos(alone), (std::vector<std::string>{"a group needs someone else in it: /group <nick> <nick>\u2026"}));
  EXPECT_EQ(alone.group_counter, 0u);
}

TEST(Groups, NamesAreFreshAndWellFormed) {
  Chat chat = with_current();
  std::vector<Line> first = chat.create_group({"bob"});
  std::vector<Line> second = chat.create_group({"bob"});
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(first[0].params[0], second[0].params[0]) << "same clock time, another counter";
  for (const Line& l : {first[0], second[0]}) {
    const std::string& name = l.params[0];
    EXPECT_EQ(l.command, "JOIN");
    // Four characters of "#dm-" and ten drawn ones; the search below starts at 4 to skip the
    // prefix.
    ASSERT_EQ(name.size(), 14u);
    EXPECT_TRUE(name.starts_with("#dm-"));
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789", 4), std::string::npos) << name;
    // Both maps are filled when the JOIN is created, before any answer from the server.
    EXPECT_EQ(chat.group_invites.at(name), (std::vector<std::string>{"bob"}));
    EXPECT_EQ(chat.group_members.at(name), (std::vector<std::string>{"bob"}));
  }
  // Just one name is held, so the later group is the one to be opened.
  EXPECT_EQ(chat.open_on_join, second[0].params[0]);
  // The same seed twice still gives two names: the key is drawn per call.
  EXPECT_NE(group_name(7), group_name(7));
}

TEST(Groups, InviteAndSetupLines) {
  Chat chat = with_current();
  // The machine gets no lines and is not recorded as a member either. For bob the access entry
  // comes before the invitation.
  EXPECT_EQ(texts(chat.group_invite("#dm-abc", {"bob", "bob-laptop"})),
            (std::vector<std::string>{"PRIVMSG ChanServ :AMODE #dm-abc +v bob", "INVITE bob #dm-abc"}));
  EXPECT_EQ(chat.group_members.at("#dm-abc"), (std::vector<std::string>{"bob"}));
  // The channel is closed and registered first, then the pairs follow in the order of the list.
  // Bob gets his again although he is already recorded as a member.
  EXPECT_EQ(texts(chat.group_setup_lines("#dm-abc", {"bob", "carol"})),
            (std::vector<std::string>{"MODE #dm-abc +si", "PRIVMSG ChanServ :REGISTER #dm-abc",
                                      "PRIVMSG ChanServ :AMODE #dm-abc +v bob", "INVITE bob #dm-abc",
                                      "PRIVMSG ChanServ :AMODE #dm-abc +v carol", "INVITE carol #dm-abc"}));
}

}  // namespace
}  // namespace velk::chat
