#include <gtest/gtest.h>

#include <fmt/format.h>

#include "session_fixture.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/view/sidebar.hpp"
#include "velk/desktop/view/sidebar_view.hpp"

namespace velk::desktop::view {

// Rows in failure messages.
void PrintTo(const SidebarRow& row, std::ostream* os) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, SidebarRow::Shelf>) {
          *os << "Shelf{" << int(v.section) << (v.folded ? " folded" : "") << (v.note ? " note" : "") << "}";
        } else if constexpr (std::is_same_v<T, SidebarRow::Channel>) {
          *os << "Channel{" << v.name << " '" << v.label << "' detail=" << v.detail.value_or("-") << " unread=" << v.unread
              << " has=" << v.has_unread << " snoozed=" << v.snoozed << " agent=" << v.agent << " present=" << v.present
              << " dot=" << v.dot << " group=" << int(v.group) << " depth=" << int(v.depth) << "}";
        } else if constexpr (std::is_same_v<T, SidebarRow::Caption>) {
          *os << "Caption{" << v.text << "}";
        } else {
          *os << "Fold{" << v.key << " '" << v.label << "' unread=" << v.unread << " has=" << v.has_unread
              << " open=" << v.open << " depth=" << int(v.depth) << "}";
        }
      },
      row.value);
}

}  // namespace velk::desktop::view

namespace velk::desktop {
namespace {

using chat::SidebarSection;
using testing::feed;
using view::GroupMark;
using view::SidebarRow;
using Channel = SidebarRow::Channel;
using Fold = SidebarRow::Fold;
using Shelf = SidebarRow::Shelf;
using Caption = SidebarRow::Caption;
using Rows = std::vector<SidebarRow>;

chat::Chat bare_chat() {
  chat::Chat chat = session::new_chat();
  chat.clock = [] { return proto::UtcTime::from_unix(1'750'000'000); };
  irc::RegistrationSummary s;
  s.nick = "ada";
  chat.on_registered(s);
  return chat;
}

void join(chat::Chat& chat, std::string_view name) {
  feed(chat, fmt::format(":ada!u@h JOIN {}", name));
  feed(chat, fmt::format(":irc 366 ada {} :End", name));
}

void say(chat::Chat& chat, std::string_view target, std::string_view text, std::string_view from = "bob") {
  feed(chat, fmt::format(":{}!u@h PRIVMSG {} :{}", from, target, text));
}

void who(chat::Chat& chat, std::string_view nick, std::string_view realname) {
  feed(chat, fmt::format(":irc 354 ada 42 {} H 0 :{}", nick, realname));
}

void listed(chat::Chat& chat, std::initializer_list<std::string_view> channels) {
  for (std::string_view channel : channels) feed(chat, fmt::format(":irc 322 ada {} 4 :a room", channel));
  feed(chat, ":irc 323 ada :End of LIST");
}

SidebarRow shelf(SidebarSection s, bool folded = false) {
  return {Shelf{s == SidebarSection::Guests ? std::optional(view::GUESTS_NOTE) : std::nullopt, s, folded}};
}

Channel row(std::string name, std::string label, std::uint64_t unread = 0, bool has_unread = false,
            std::uint8_t depth = 0) {
  Channel c;
  c.name = std::move(name);
  c.label = std::move(label);
  c.unread = unread;
  c.has_unread = has_unread;
  c.depth = depth;
  return c;
}

Channel with(Channel c, GroupMark mark) {
  c.group = mark;
  return c;
}

// "#eng" with two sub-channels, "#ops", a mention in #eng/api and a plain
// message in #eng/web; #lobby listed but not joined.
chat::Chat channels_chat() {
  chat::Chat chat = bare_chat();
  for (const char* c : {"#eng", "#eng/api", "#eng/web", "#ops"}) join(chat, c);
  say(chat, "#eng/api", "ada: look");
  say(chat, "#eng/web", "news");
  listed(chat, {"#lobby", "#lobby/side"});
  return chat;
}

TEST(SidebarRows, SectionsFoldsAndUnjoinedChannels) {
  chat::Chat chat = channels_chat();
  EXPECT_EQ(view::sidebar_rows(chat, {}),
            (Rows{shelf(SidebarSection::Channels), {with(row("#eng", "#eng", 1, true), GroupMark::Closed)},
                  {row("#ops", "#ops")}, {[] {
                     Channel c = row("#lobby", "#lobby");
                     c.present = false;  // not joined: drawn muted
                     return c;
                   }()}}));

  // A pin brings the Starred section; a folded section keeps what is unread
  // and lists no unjoined channels.
  chat.set_pinned("#ops", true);
  join(chat, "#quiet");  // read: hidden while folded
  chat.set_section_folded(SidebarSection::Channels, true);
  EXPECT_EQ(view::sidebar_rows(chat, {}), (Rows{shelf(SidebarSection::Starred), {row("#ops", "#ops")},
                                                shelf(SidebarSection::Channels, true),
                                                {with(row("#eng", "#eng", 1, true), GroupMark::Closed)}}));
  // The Channels section without entries of its own: no header, no unjoined channels.
  chat::Chat only_pins = bare_chat();
  join(only_pins, "#ops");
  listed(only_pins, {"#lobby"});
  only_pins.set_pinned("#ops", true);
  EXPECT_EQ(view::sidebar_rows(only_pins, {}), (Rows{shelf(SidebarSection::Starred), {row("#ops", "#ops")}}));
  EXPECT_TRUE(view::sidebar_rows(bare_chat(), {}).empty());
}

TEST(SidebarRows, ChannelGroups) {
  chat::Chat chat = channels_chat();
  const Rows open = {
      shelf(SidebarSection::Channels),
      {with(row("#eng", "#eng"), GroupMark::Open)},  // its own figures while open
      {row("#eng/api", "api", 1, true, 1)},
      {row("#eng/web", "web", 0, true, 1)},  // unread, no mention: bold without a badge
      {row("#ops", "#ops")},
  };
  Rows by_key = view::sidebar_rows(chat, view::OpenGroups{"#eng"});
  by_key.pop_back();  // #lobby
  EXPECT_EQ(by_key, open);
  EXPECT_EQ(view::sidebar_rows(chat, view::OpenGroups{"#ENG"})[1], SidebarRow{with(row("#eng", "#eng", 1, true), GroupMark::Closed)})
      << "open groups match exactly";

  // Open through its open sub-channel, whatever open_groups says.
  testing::make_current(chat, "#eng/web");
  Rows through_sub = view::sidebar_rows(chat, {});
  through_sub.pop_back();
  EXPECT_EQ(through_sub, open);

  // A muted sub-channel is bold without a badge; a snoozed one keeps its badge, not bold.
  chat.notify_levels["#eng/api"] = chat::NotifyLevel::Mute;
  EXPECT_EQ(std::get<Channel>(view::sidebar_rows(chat, {})[2].value), row("#eng/api", "api", 0, true, 1));
  chat.notify_levels.clear();
  chat.snoozed["#eng/api"] = std::nullopt;
  Channel snoozed = row("#eng/api", "api", 1, false, 1);
  snoozed.snoozed = true;
  EXPECT_EQ(std::get<Channel>(view::sidebar_rows(chat, {})[2].value), snoozed);

  // A group without sub-channels has no marker.
  chat::Chat lone = bare_chat();
  join(lone, "#solo");
  EXPECT_EQ(std::get<Channel>(view::sidebar_rows(lone, {})[1].value).group, GroupMark::None);
}

// bob has a direct conversation and a machine "laptop" with one agent
// session; carol-pc writes, so carol is an owner without a conversation.
chat::Chat agents_chat() {
  chat::Chat chat = bare_chat();
  who(chat, "bob", "Bob");
  who(chat, "bob-laptop", "bob");
  say(chat, "ada", "hello", "bob");
  say(chat, "ada", "hi", "bob-laptop");
  (void)chat.open("bob-laptop/fix");
  say(chat, "ada", "ada: hey", "carol-pc");
  chat.current = 0;
  return chat;
}

TEST(SidebarRows, AgentOwnersAndMachines) {
  chat::Chat chat = agents_chat();
  const Rows closed = view::sidebar_rows(chat, {});
  ASSERT_GE(closed.size(), 3u);
  EXPECT_EQ(closed[0], shelf(SidebarSection::Direct));
  const auto* bob = std::get_if<Channel>(&closed[1].value);
  const auto* carol = std::get_if<Fold>(&closed[2].value);
  ASSERT_TRUE(bob && carol) << closed.size();
  EXPECT_EQ(bob->name, "bob");
  EXPECT_EQ(bob->group, GroupMark::Closed);
  EXPECT_EQ(bob->unread, chat.unread_count("bob") + chat.unread_count("bob-laptop"));  // the whole group
  EXPECT_EQ(bob->unread, 2u);
  EXPECT_EQ(carol->key, "carol");
  EXPECT_FALSE(carol->open);

  const Rows open = view::sidebar_rows(chat, view::OpenGroups{"bob", "carol"});
  std::vector<std::string> shown;
  for (const SidebarRow& r : open) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, Channel>) shown.push_back(fmt::format("{}:{}:{}", v.name, v.label, v.depth));
          if constexpr (std::is_same_v<T, Caption>) shown.push_back("caption:" + v.text);
          if constexpr (std::is_same_v<T, Fold>) shown.push_back(fmt::format("fold:{}:{}", v.key, v.open));
          if constexpr (std::is_same_v<T, Shelf>) shown.push_back("shelf");
        },
        r.value);
  }
  // The session has a record and shows its name; the machine's own nick has
  // none and is labelled by the machine.
  EXPECT_EQ(shown, (std::vector<std::string>{"shelf", "bob:bob:0", "caption:laptop", "bob-laptop/fix:fix:2",
                                             "bob-laptop:laptop:2", "fold:carol:true", "caption:pc",
                                             "carol-pc:pc:2"}));
  EXPECT_EQ(std::get<Channel>(open[1].value).unread, 1u);  // its own while open
  EXPECT_EQ(std::get<Channel>(open[4].value).unread, 1u);
  const auto& session = std::get<Channel>(open[3].value);
  EXPECT_TRUE(session.agent);
  EXPECT_FALSE(std::get<Channel>(open[4].value).agent);
  // Open through an agent conversation that is open.
  testing::make_current(chat, "bob-laptop/fix");
  EXPECT_EQ(std::get<Channel>(view::sidebar_rows(chat, {})[1].value).group, GroupMark::Open);
}

void guest_says(chat::Chat& chat, std::string_view guest, std::string_view text) {
  feed(chat, fmt::format("@account={} :{}!u@h PRIVMSG ada :{}", guest, guest, text));
}

void closed_by_bob(chat::Chat& chat, std::string_view guest) {
  feed(chat, fmt::format("@+velk/support=closed :bob!u@h TAGMSG {}", guest));
}

TEST(SidebarRows, GuestsAndTheClosedGroup) {
  chat::Chat chat = bare_chat();
  guest_says(chat, "guest-aaaa", "help");
  Rows rows = view::sidebar_rows(chat, {});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], shelf(SidebarSection::Guests));
  const auto& open_guest = std::get<Channel>(rows[1].value);
  EXPECT_EQ(open_guest.label, "Guest aaaa");
  EXPECT_TRUE(open_guest.dot);  // waits for an answer
  EXPECT_EQ(open_guest.detail, "help");

  guest_says(chat, "guest-cccc", "one");
  guest_says(chat, "guest-cccc", "two");
  closed_by_bob(chat, "guest-cccc");
  guest_says(chat, "guest-dddd", "x");
  closed_by_bob(chat, "guest-dddd");
  rows = view::sidebar_rows(chat, {});
  ASSERT_EQ(rows.size(), 3u);
  const auto& fold = std::get<Fold>(rows[2].value);
  EXPECT_EQ(fold.key, "guests:closed");
  EXPECT_EQ(fold.label, "Closed");
  EXPECT_EQ(fold.unread, chat.unread_count("guest-cccc") + chat.unread_count("guest-dddd"));
  EXPECT_EQ(fold.unread, 3u);
  EXPECT_TRUE(fold.has_unread);
  EXPECT_FALSE(fold.open);

  rows = view::sidebar_rows(chat, view::OpenGroups{"guests:closed"});
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_TRUE(std::get<Fold>(rows[2].value).open);
  EXPECT_EQ(view::row_names(rows), (std::vector<std::string>{"guest-aaaa", "guest-cccc", "guest-dddd"}));
  // Opening a closed guest's conversation expands the group.
  testing::make_current(chat, "guest-dddd");
  EXPECT_EQ(view::sidebar_rows(chat, {}).size(), 5u);
}

TEST(SidebarRows, OpenRowMatchesInAsciiCaseOnly) {
  chat::Chat chat = bare_chat();
  join(chat, "#\u00c9QUIPE");
  join(chat, "#dev");
  testing::make_current(chat, "#\u00c9QUIPE");
  const std::optional<std::string> open = view::open_name(chat);
  const std::vector<view::RowView> views = view::row_views(view::sidebar_rows(chat, {}), open);
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[1].box.id, "channel:#dev");
  EXPECT_FALSE(views[1].selected);
  EXPECT_FALSE(views[1].box.background);
  EXPECT_EQ(views[2].box.id, "channel:#\u00c9QUIPE");
  EXPECT_TRUE(views[2].selected);
  EXPECT_EQ(views[2].box.background, theme::selected());
  // Stored with capitals, opened in lower case.
  EXPECT_TRUE(view::row_view({row("#Dev", "#Dev")}, std::string("#dev")).selected);
  chat.current = 0;  // the placeholder: nothing is marked
  EXPECT_EQ(view::open_name(chat), std::nullopt);
}

TEST(SidebarRows, StepOrderIsTheRowOrder) {
  chat::Chat chat = channels_chat();
  chat.set_pinned("#ops", true);
  const std::vector<std::string> names = view::row_names(view::sidebar_rows(chat, view::OpenGroups{"#eng"}));
  EXPECT_EQ(names, (std::vector<std::string>{"#ops", "#eng", "#eng/api", "#eng/web", "#lobby"}));
  EXPECT_EQ(step_target(names, std::string("#lobby"), 1), "#ops");
  EXPECT_EQ(step_target(names, std::string("#ops"), -1), "#lobby");
  EXPECT_EQ(step_target(names, std::string("#ENG"), 1), "#eng/api");
}

}  // namespace
}  // namespace velk::desktop

namespace velk::desktop {
namespace {

// The unjoined channels are listed as the conversation candidates would
// give them: listed and parted channels, case twins, titles' order; no
// groups, people or sub-channels.
TEST(SidebarRows, UnjoinedChannelsAsTheCandidatesGiveThem) {
  chat::Chat chat = channels_chat();
  listed(chat, {"#Zeta", "#alpha", "#ALPHA", "&local", "#dm-abc", "#beta"});
  join(chat, "#gone");
  feed(chat, ":ada!u@h PART #gone");
  join(chat, "#beta");
  say(chat, "ada", "hi", "carol");
  const std::vector<session::ConversationCandidate> candidates = session::conversation_candidates(chat);
  for (const view::OpenGroups& open : {view::OpenGroups{}, view::OpenGroups{"#eng"}}) {
    const std::vector<view::SidebarRow> rows = view::sidebar_rows(chat, open);
    EXPECT_EQ(rows, view::sidebar_rows(chat, open, candidates));
    std::vector<std::string> unjoined;
    for (const view::SidebarRow& r : rows)
      if (const auto* c = std::get_if<view::SidebarRow::Channel>(&r.value); c && !c->present) unjoined.push_back(c->name);
    // The parted #gone keeps its own row and is not listed again among the
    // server's channels; the second LIST replaced the first; '#' sorts
    // before '&'.
    EXPECT_EQ(unjoined, (std::vector<std::string>{"#gone", "#ALPHA", "#Zeta", "&local"}));
  }
}

}  // namespace
}  // namespace velk::desktop
