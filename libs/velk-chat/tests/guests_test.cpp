/*
 * Feeds raw IRC lines to a Chat and checks what it works out about support guests: the order and
 * state of the guest list, the channel and actions for one guest, the support tags to send, who
 * can be assigned, and the administration requests. A test registers a Chat, makes guests known
 * through guest_says, then moves the state on with support tags, member lists or the admin flag
 * before it asks. The Chat carries state from line to line, so the order of the fed lines is part
 * of the case.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "chat_test_util.hpp"
#include "model_lines.hpp"
#include "velk/chat/chat.hpp"
#include "velk/chat/vendor.hpp"

using namespace velk::chat;
using namespace velk::chat::testing;

namespace {

using A = GuestAction;

// The guest writes to the user; its account makes it known as a guest.
void guest_says(Chat& chat, std::string_view guest, std::string_view text, std::string_view time) {
  // The account tag equals the guest's nick and the target is the user's own nick, so the line
  // arrives as a direct message from a known guest. The ordering cases depend on the time tag.
  feed(chat, fmt::format("@account={};time={} :{}!u@h PRIVMSG {} :{}", guest, time, guest, chat.nick, text));
}

void support(Chat& chat, std::string_view from, std::string_view guest, std::string_view tag, std::string_view time) {
  feed(chat, fmt::format("@+velk/support={};time={} :{}!u@h TAGMSG {}", tag, time, from, guest));
}

std::vector<std::string> texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(l.to_text());
  return out;
}

}  // namespace

TEST(Guests, EntriesOrderAndState) {
  Chat chat = registered_chat("ada");
  guest_says(chat, "guest-aaaa", "hi", "2026-03-01T09:00:00Z");
  guest_says(chat, "guest-bbbb", "hello", "2026-03-01T09:05:00Z");
  guest_says(chat, "guest-cccc", "hey", "2026-03-01T09:10:00Z");
  guest_says(chat, "guest-dddd", "yo", "2026-03-01T08:00:00Z");
  // bbbb answered by the user: not waiting; cccc closed; dddd closed, then
  // the guest writes again, which reopens it.
  feed(chat, "@time=2026-03-01T09:06:00Z :ada!u@h PRIVMSG guest-bbbb :on it");
  // The tag says Ada while the user is ada: the entry still counts as the user's own, and the
  // assignee keeps the spelling of the tag.
  support(chat, "bob", "guest-bbbb", "assigned:Ada", "2026-03-01T09:06:01Z");
  support(chat, "bob", "guest-cccc", "closed", "2026-03-01T09:11:00Z");
  feed(chat, "@time=2026-03-01T09:12:00Z :ada!u@h PRIVMSG guest-cccc :closing this");  // stays closed
  support(chat, "bob", "guest-dddd", "closed", "2026-03-01T08:01:00Z");
  guest_says(chat, "guest-dddd", "still there?", "2026-03-01T08:02:00Z");

  auto entries = chat.guest_entries();
  std::vector<std::string> order;
  for (const auto& e : entries) order.push_back(e.nick);
  // Waiting guests come first, the newest message leading: aaaa at 09:00 stands before dddd at
  // 08:02. The answered bbbb follows, and the closed cccc is last although its 09:12 is the latest
  // time of the four.
  EXPECT_EQ(order, (std::vector<std::string>{"guest-aaaa", "guest-dddd", "guest-bbbb", "guest-cccc"}));
  EXPECT_TRUE(entries[0].waiting);
  EXPECT_TRUE(entries[1].waiting);
  EXPECT_FALSE(entries[1].closed);
  EXPECT_EQ(entries[1].preview, "still there?");
  EXPECT_FALSE(entries[2].waiting);
  EXPECT_TRUE(entries[2].mine);
  EXPECT_EQ(entries[2].assignee, "Ada");
  EXPECT_EQ(entries[2].preview, "on it");
  EXPECT_TRUE(entries[3].closed);
  EXPECT_FALSE(entries[3].waiting);
  // The user's own message becomes the preview without reopening the conversation, unlike the
  // guest's message to dddd's.
  EXPECT_EQ(entries[3].preview, "closing this");
  EXPECT_EQ(entries[0].label, "Guest aaaa");

  // Equal standing: the label decides.
  Chat two = registered_chat("ada");
  guest_says(two, "guest-zz", "a", "2026-03-01T09:00:00Z");
  guest_says(two, "guest-Ab", "b", "2026-03-01T09:00:00Z");
  // Both messages have the same time and guest-zz was fed first, so arrival order would give the
  // wrong answer here.
  EXPECT_EQ(two.guest_entries()[0].nick, "guest-Ab");

  for (const char* user : {"ada-laptop", "guest-me"}) {
    Chat other = registered_chat(user);
    // The guest-me user becomes known as a guest through the account tag on one of its own
    // messages, so that line must come before the list is asked for.
    if (std::string_view(user).starts_with("guest")) feed(other, "@account=guest-me :guest-me!u@h PRIVMSG x :hi");
    guest_says(other, "guest-aaaa", "hi", "2026-03-01T09:00:00Z");
    EXPECT_TRUE(other.guest_entries().empty()) << user;
  }
}

TEST(Guests, ChannelInfoAndActions) {
  Chat chat = registered_chat("ada");
  guest_says(chat, "guest-7f3a", "hi", "2026-03-01T09:00:00Z");
  EXPECT_EQ(chat.guest_channel("guest-7f3a"), std::nullopt);
  // Without a known channel and without the admin flag, just assigning and closing are offered.
  EXPECT_EQ(chat.guest_actions("guest-7f3a"), (std::vector<A>{A::Assign, A::Close}));

  // Known through its newest message in a channel, the later channel on a tie.
  join(chat, "#a");
  join(chat, "#b");
  feed(chat, "@time=2026-03-01T09:00:00Z :guest-7f3a!u@h PRIVMSG #a :x");
  feed(chat, "@time=2026-03-01T09:00:00Z :guest-7f3a!u@h PRIVMSG #b :y");
  EXPECT_EQ(chat.guest_channel("guest-7f3a"), "#b");
  // Membership goes first.
  names(chat, "#a", {"@ada", "guest-7f3a"});
  // #a wins over #b, which had the later message, because the member list of #a names the guest.
  // The upper-case nick shows that the lookup ignores case.
  EXPECT_EQ(chat.guest_channel("GUEST-7F3A"), "#a");

  auto info = chat.guest_info("guest-7f3a");
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->can_remove);
  // The value is 2 until a METADATA line for this key arrives; the 0 fed below replaces it.
  EXPECT_EQ(info->signed_in, 2);
  feed(chat, fmt::format(":irc.example METADATA guest-7f3a {} * :0", vendor::SIGNED_IN_KEY));
  EXPECT_EQ(chat.guest_info("guest-7f3a")->signed_in, 0);
  EXPECT_FALSE(chat.guest_info("#a"));
  EXPECT_FALSE(chat.guest_info("bob"));
  EXPECT_TRUE(chat.guest_actions("bob").empty());

  // A non-admin operator of a closed conversation's channel.
  support(chat, "bob", "guest-7f3a", "closed", "2026-03-01T09:01:00Z");
  // Being operator in the guest's channel gives Remove but not Ban, and a closed conversation no
  // longer offers Close.
  EXPECT_EQ(chat.guest_actions("guest-7f3a"), (std::vector<A>{A::Assign, A::Remove}));
  // An admin who is no operator.
  names(chat, "#a", {"ada", "guest-7f3a"});
  chat.admin = true;
  // The new message reopens the conversation, which brings Close back. Remove and Ban now come
  // from the admin flag, as ada has lost the @ in #a.
  guest_says(chat, "guest-7f3a", "back", "2026-03-01T09:02:00Z");
  EXPECT_EQ(chat.guest_actions("guest-7f3a"), (std::vector<A>{A::Assign, A::Close, A::Remove, A::Ban}));
}

TEST(Guests, SupportLines) {
  Chat chat = registered_chat("ada");
  guest_says(chat, "guest-7f3a", "hi", "2026-03-01T09:00:00Z");
  who(chat, "ada-laptop", "ada");
  EXPECT_EQ(texts(chat.open_support("guest-7f3a")), (std::vector<std::string>{"@+velk/support=opened TAGMSG guest-7f3a"}));
  support(chat, "bob", "guest-7f3a", "opened", "2026-03-01T09:00:01Z");
  // An opened tag already seen for the guest, here one from bob, makes a second opening send
  // nothing.
  EXPECT_TRUE(chat.open_support("guest-7f3a").empty());
  EXPECT_TRUE(chat.open_support("bob").empty());
  EXPECT_EQ(texts(chat.close_support("guest-7f3a")), (std::vector<std::string>{"@+velk/support=closed TAGMSG guest-7f3a"}));
  EXPECT_TRUE(chat.close_support("bob").empty());
  EXPECT_EQ(texts(chat.assign_support("guest-7f3a", "bob")),
            (std::vector<std::string>{"@+velk/support=assigned:bob TAGMSG guest-7f3a",
                                      "@+velk/support=joined:bob TAGMSG guest-7f3a"}));
  // Nothing is sent for an empty name, for the nicks ada-laptop and bob-pc, or when the person to
  // be helped is not a guest.
  EXPECT_TRUE(chat.assign_support("guest-7f3a", "").empty());
  EXPECT_TRUE(chat.assign_support("guest-7f3a", "ada-laptop").empty());
  EXPECT_TRUE(chat.assign_support("guest-7f3a", "bob-pc").empty());
  EXPECT_TRUE(chat.assign_support("bob", "carol").empty());
}

TEST(Guests, AssignablePeople) {
  Chat chat = registered_chat("ada");
  guest_says(chat, "guest-7f3a", "hi", "2026-03-01T09:00:00Z");
  join(chat, "#a", {"carol", "bob", "ada-laptop", "guest-7f3a", "velk-bot"});
  join(chat, "#b", {"@Carol", "dave"});
  join(chat, "#c", {"@erin"});
  std::vector<std::string> nicks;
  for (const auto& e : chat.assignable_people()) nicks.push_back(e.nick + (e.is_operator ? "@" : ""));
  // Operators come first, then the others, by name within each group. Carol is plain in #a and
  // operator in #b, yet appears once, as an operator. The nick ada-laptop, the guest and velk-bot
  // are left out.
  EXPECT_EQ(nicks, (std::vector<std::string>{"carol@", "erin@", "bob", "dave"}));
}

TEST(Guests, AdministrationRequests) {
  Chat chat = registered_chat("ada");
  guest_says(chat, "guest-7f3a", "hi", "2026-03-01T09:00:00Z");
  guest_says(chat, "guest-[a]|^", "hi", "2026-03-01T09:00:00Z");
  EXPECT_FALSE(chat.ban("north", "guest-7f3a"));
  EXPECT_FALSE(chat.unban("north", "guest-7f3a"));
  EXPECT_FALSE(chat.invite("north", "guest-7f3a"));
  EXPECT_FALSE(chat.kick("north", "guest-7f3a"));  // no channel known
  chat.admin = true;
  EXPECT_FALSE(chat.ban("north", "bob"));
  EXPECT_EQ(chat.ban("north", "guest-7f3a"), (AdminRequest{"/api/organisations/north/guests/guest-7f3a/ban", "POST"}));
  EXPECT_EQ(chat.unban("north", "guest-7f3a"),
            (AdminRequest{"/api/organisations/north/guests/guest-7f3a/ban", "DELETE"}));
  EXPECT_EQ(chat.invite("north", "guest-7f3a"),
            (AdminRequest{"/api/organisations/north/guests/guest-7f3a/invite", "POST"}));
  // Both names are encoded as single path segments: the slash in "n/o rth" becomes %2F and so
  // cannot split the path, and the space becomes %20.
  EXPECT_EQ(chat.ban("n/o rth", "guest-[a]|^")->path, "/api/organisations/n%2Fo%20rth/guests/guest-%5Ba%5D%7C%5E/ban");
  EXPECT_FALSE(chat.kick("north", "guest-7f3a"));  // an admin, still no channel

  join(chat, "#help", {"ada", "guest-7f3a"});
  // The admin flag gives an HTTP request even though ada is no operator in #help; without flag and
  // @ there is no way to remove the guest.
  EXPECT_EQ(chat.kick("north", "guest-7f3a"),
            (GuestRemoval{GuestRemoval::Request{{"/api/organisations/north/guests/guest-7f3a/kick", "POST"}}}));
  chat.admin = false;
  EXPECT_FALSE(chat.kick("north", "guest-7f3a"));
  names(chat, "#help", {"@ada", "guest-7f3a"});
  // An operator without the admin flag gets the other form of removal, a KICK line for the
  // channel.
  auto removal = chat.kick("north", "guest-7f3a");
  ASSERT_TRUE(removal);
  const auto* lines = std::get_if<GuestRemoval::Lines>(&removal->value);
  ASSERT_TRUE(lines);
  EXPECT_EQ(texts(lines->lines), (std::vector<std::string>{"KICK #help guest-7f3a"}));
  names(chat, "#help", {"@ada", "guest-7f3a", "bob"});
  // ada is operator and bob is in the channel, but kick is refused for someone who is not a guest.
  EXPECT_FALSE(chat.kick("north", "bob"));
}
