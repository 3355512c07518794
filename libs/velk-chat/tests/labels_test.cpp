/*
 * Checks the names, titles and avatars that a Chat derives for people, agents, guests and
 * conversations, and the line it writes when the user's own away state changes. The tests write
 * straight into the chat's maps, such as realnames, accounts and members, and then ask for the
 * derived text, so no server is involved. Map keys are lower case while the nicks asked for often
 * are not, so the lookups are tested for ignoring case as well. Most expectations sit in tables of
 * cases, each run against the state set up above it or set again for that case.
 */
#include "velk/chat/labels.hpp"

#include <gtest/gtest.h>

#include "chat_test_util.hpp"
#include "velk/chat/rich/names.hpp"

namespace velk::chat {
namespace {

using testing::at;
using testing::registered_chat;

// The time is fixed at at(0), so two messages built from the same arguments do not differ by the
// clock.
ChatMessage from(std::string sender, MessageKind kind = MessageKind::Text{"hi"}) {
  ChatMessage m;
  m.sender = std::move(sender);
  m.kind = std::move(kind);
  m.time = at(0);
  return m;
}

// Name and tool stay unset unless a case passes them. That lets SenderLabels tell a name carried
// by the message from one found in agent_names for the same session.
ChatMessage agent_from(std::string sender, std::string session, std::optional<std::string> name = std::nullopt,
                       std::optional<std::string> tool = std::nullopt) {
  proto::Message msg;
  msg.session = std::move(session);
  msg.name = std::move(name);
  msg.tool = std::move(tool);
  msg.event = proto::Event::Text{"done"};
  return from(std::move(sender), MessageKind::Agent{std::move(msg)});
}

// The key is folded to lower case but the ChannelMember keeps the nick as given, which is how a
// title can show "Zed". Calling this again for the same channel adds to it, as ensure_conversation
// then returns the index of the conversation already there.
void add_member(Chat& chat, std::string_view channel, std::string nick) {
  std::size_t i = chat.ensure_conversation(channel, ConversationKind::Channel);
  chat.conversations[i].members[irc::to_ascii_lowercase(nick)] = ChannelMember{nick, std::nullopt};
}

TEST(Labels, DisplayNames) {
  Chat chat = registered_chat();
  chat.realnames["carol"] = "Carol C";
  // A display name from metadata wins over the realname, so Carol is "Caz" and not "Carol C".
  chat.metadata["carol"].display_name = "Caz";
  chat.realnames["dave"] = "  Dave D \t";
  // Trimmed, this realname is only the nick again, so the nick is shown in the case it was asked
  // for: "ALICE" stays "ALICE".
  chat.realnames["alice"] = "  alice ";
  // An agent whose realname is just its owner's nick keeps its full nick. Showing "alice" here
  // would make the agent look like the person. The realname "Worker Bot" below does replace the
  // nick.
  chat.realnames["alice-worker"] = "alice";
  chat.realnames["bob-worker"] = "Worker Bot";
  // A display name that is set but empty still wins: erin is shown as "" and the realname "Erin"
  // is not used.
  chat.metadata["erin"].display_name = "";
  chat.realnames["erin"] = "Erin";
  chat.realnames["guest-ab12"] = "Visitor";
  // The entry is present but holds no account. The guest is then shown by nick, and the realname
  // "Visitor" is ignored.
  chat.accounts["guest-ab12"] = std::nullopt;
  struct Case {
    std::string nick, shown;
  };
  for (const Case& c : std::vector<Case>{{"Carol", "Caz"},
                                         {"dave", "Dave D"},
                                         {"ALICE", "ALICE"},
                                         {"alice-worker", "alice-worker"},
                                         {"bob-worker", "Worker Bot"},
                                         {"erin", ""},
                                         {"guest-ab12", "guest-ab12"},
                                         {"nobody", "nobody"}})
    EXPECT_EQ(chat.display_name(c.nick), c.shown) << c.nick;

  chat.metadata["carol"].avatar = "https://media.test/c.png";
  // This has to be an ASSERT, because the next line dereferences the pointer. Someone without an
  // avatar, like dave below, gives nullptr.
  ASSERT_NE(chat.avatar("CAROL"), nullptr);
  EXPECT_EQ(*chat.avatar("CAROL"), "https://media.test/c.png");
  EXPECT_EQ(chat.avatar("dave"), nullptr);
  EXPECT_EQ(chat.person_kind("guest-ab12"), irc::NickKind::Guest);
  EXPECT_EQ(chat.person_kind("bob-worker"), irc::NickKind::Agent);
  EXPECT_EQ(chat.person_kind("bob"), irc::NickKind::Person);
  EXPECT_EQ(non_empty_text(""), std::nullopt);
  EXPECT_EQ(non_empty_text("bye"), "bye");
}

TEST(Labels, SenderLabels) {
  Chat chat = registered_chat();
  chat.accounts["guest-ab12"] = std::nullopt;
  chat.realnames["bob"] = "Bob B";
  // The map is keyed by session and not by nick, so one agent nick can carry several named
  // sessions.
  chat.agent_names["fix-login"] = "login-fixer";
  struct Case {
    std::string name;
    ChatMessage message;
    SenderLabel label;
  };
  // The guest's label is taken from the chat itself, so the case below checks only how it is used
  // and not its wording.
  const std::string g = chat.guest_label("guest-ab12");
  // The values of a label are the short name, a longer one that adds the role, the owner's line
  // when a session is named, and the avatar. The session "watcher" and a session equal to the
  // nick, ignoring case, both count as no session: the label falls back to "bob's agent" and the
  // hue to the nick. Otherwise the hue comes from the session id, even when a name is shown: "Fix
  // The Login" becomes "fix-the-login" but is coloured by "s1".
  const std::vector<Case> cases = {
      {"guest", from("guest-ab12"), {g, g + ", guest", std::nullopt, {SenderAvatar::Person{"guest-ab12"}}}},
      {"person", from("bob"), {"Bob B", "Bob B", std::nullopt, {SenderAvatar::Person{"bob"}}}},
      {"app", from("velk"), {"VELK", "VELK, app", std::nullopt, {SenderAvatar::App{"VELK", "velk"}}}},
      {"agent without a session",
       agent_from("bob-coder", "watcher"),
       {"bob's agent", "bob's agent", std::nullopt,
        {SenderAvatar::Agent{"bob", std::nullopt, std::nullopt, name_hue("bob-coder")}}}},
      {"agent session named by the map",
       agent_from("bob-coder", "fix-login", std::nullopt, "claude"),
       {"login-fixer", "login-fixer, agent of bob", "bob's agent",
        {SenderAvatar::Agent{"bob", "claude", "fix-login", name_hue("fix-login")}}}},
      {"agent session named by the message",
       agent_from("bob-coder", "s1", "Fix The Login"),
       {"fix-the-login", "fix-the-login, agent of bob", "bob's agent",
        {SenderAvatar::Agent{"bob", std::nullopt, "s1", name_hue("s1")}}}},
      {"unannounced session",
       agent_from("bob-coder", "s2"),
       {"s2", "s2, agent of bob", "bob's agent", {SenderAvatar::Agent{"bob", std::nullopt, "s2", name_hue("s2")}}}},
      {"session equal to the nick",
       agent_from("bob-coder", "BOB-CODER"),
       {"bob's agent", "bob's agent", std::nullopt,
        {SenderAvatar::Agent{"bob", std::nullopt, std::nullopt, name_hue("bob-coder")}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(chat.sender_label(c.message), c.label) << c.name;
}

TEST(Labels, Titles) {
  Chat chat = registered_chat("ada");
  chat.accounts["guest-ab12"] = std::nullopt;
  add_member(chat, "#dm-abc", "ada");
  add_member(chat, "#dm-abc", "Zed");
  add_member(chat, "#dm-abc", "bob");
  // This list overlaps the channel's members. The title merges both ignoring case, so bob and BOB
  // count once, and leaves out ada, the chat's own nick. Sorting ignores case too: a plain byte
  // order would put "Zed" before "bob".
  chat.group_members["#dm-abc"] = {"carol", "BOB", "Ada"};
  add_member(chat, "#dm-empty", "ada");
  // The realname equals the chat's own nick, and ada-laptop is titled in two parts, "ada" and
  // "laptop". bob-laptop has no such entry and keeps its nick as the title.
  chat.realnames["ada-laptop"] = "ada";

  EXPECT_EQ(chat.title("#dm-abc"), "bob, carol, Zed");
  EXPECT_EQ(chat.title("#dm-empty"), "just you");
  // A group that was never created gets the same title as one whose sole member is the user.
  EXPECT_EQ(chat.title("#dm-unknown"), "just you");
  EXPECT_EQ(chat.title("#general"), "#general");
  EXPECT_EQ(chat.title("guest-ab12"), chat.guest_label("guest-ab12"));
  EXPECT_EQ(chat.title("ada-laptop"), "ada \u00B7 laptop");
  EXPECT_EQ(chat.title("ada-laptop/s1"), "ada \u00B7 laptop / s1");
  EXPECT_EQ(chat.title("bob"), "bob");
  EXPECT_EQ(chat.title("bob-laptop"), "bob-laptop");
}

TEST(Labels, OwnAwayReports) {
  struct Case {
    AwayRequest pending;
    bool away;
    std::optional<std::string> message;
    std::optional<std::string> report;
  };
  // The message "away" in lower case is treated like no message at all, while "Away" is quoted, so
  // the comparison minds case. A request to go away that is answered with "not away" gets a report
  // of its own. Without a pending request, the state changes but nothing is reported.
  const std::vector<Case> cases = {
      {AwayRequest::Away, true, "away", "You're away."},
      {AwayRequest::Away, true, std::nullopt, "You're away."},
      {AwayRequest::Away, true, "Away", "You're away: Away"},
      {AwayRequest::Away, false, "lunch",
       "You're away here, but shown as here while another of your apps is connected and not away."},
      {AwayRequest::Back, false, std::nullopt, "You're back."},
      {AwayRequest::None, true, "lunch", std::nullopt},
      {AwayRequest::None, false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Chat chat = registered_chat("Ada");
    chat.ensure_conversation("#general", ConversationKind::Channel);
    chat.current = 0;
    // An older entry lets both outcomes be seen: going away must overwrite "before", and coming
    // back must remove the key.
    chat.away["ada"] = "before";
    // The message has to be in place before apply_own_away runs, since the call is given only the
    // flag.
    chat.status.own_away = c.message;
    chat.away_request = c.pending;
    chat.apply_own_away(c.away);
    EXPECT_EQ(chat.away_request, AwayRequest::None);
    if (c.away) {
      // A missing message is stored as an empty string, because it is the presence of the key that
      // marks someone as away.
      EXPECT_EQ(chat.away.at("ada"), c.message.value_or(""));
    } else {
      EXPECT_FALSE(chat.away.contains("ada"));
    }
    const auto& messages = chat.conversations[0].messages;
    if (c.report) {
      ASSERT_EQ(messages.size(), 1u) << *c.report;
      EXPECT_EQ(messages.back().kind, MessageKind(MessageKind::Info{*c.report}));
      EXPECT_TRUE(messages.back().sender.empty());
    } else {
      EXPECT_TRUE(messages.empty());
    }
  }
  // With no current conversation the report goes nowhere.
  Chat chat = registered_chat();
  chat.away_request = AwayRequest::Back;
  // An index equal to size() points past the last conversation and so selects none.
  chat.current = chat.conversations.size();
  chat.apply_own_away(false);
  for (const Conversation& c : chat.conversations) EXPECT_TRUE(c.messages.empty());
}

}  // namespace
}  // namespace velk::chat
