/*
 * Feeds server lines into a chat and checks the sidebar computed from its state: which sections
 * appear, what they hold, in what order and with which unread figures. The helpers at the top
 * produce the lines, and the lookup helpers read the result. A Sidebar is a snapshot, so the tests
 * call sidebar() again after a change to pins, folds, snoozes or the clock. Person rows and
 * channel groups are also checked directly, since the sidebar sorts them into sections.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "chat_test_util.hpp"
#include "model_lines.hpp"
#include "velk/chat/chat.hpp"
#include "velk/chat/sidebar.hpp"

using namespace velk::chat;
using namespace velk::chat::testing;

namespace {

// The user joins the channel.
std::size_t channel(Chat& chat, std::string_view name) {
  join(chat, name);
  // The dereference relies on the join having created the conversation. Callers pass the index on
  // to open_conversation.
  return *chat.conversation_index(name);
}

// The user writes to the nick.
void direct(Chat& chat, std::string_view nick) {
  // The sender is the user's own nick, so the line counts as the user's message and opens a direct
  // conversation with the target.
  feed(chat, fmt::format("@time={} :{}!u@h PRIVMSG {} :hi", stamp(at(-5)), chat.nick, nick));
}

// The time tag sets the activity time, which lets a test place a message a day in the past without
// moving the clock.
void said(Chat& chat, std::string_view channel, std::string_view text, const UtcTime& time) {
  feed(chat, fmt::format("@time={} :bob!u@h PRIVMSG {} :{}", stamp(time), channel, text));
}

// Plays the server's read marker: messages up to the given time stop counting as unread.
void read_up_to(Chat& chat, std::string_view channel, const UtcTime& time) {
  feed(chat, fmt::format(":irc.example MARKREAD {} timestamp={}", channel, stamp(time)));
}

// Returns null when the sidebar leaves the section out. The pointer refers into the sidebar, so
// one taken from a temporary sidebar may be used only within the same expression.
const SidebarSectionView* section(const Sidebar& bar, SidebarSection s) {
  for (const auto& v : bar.sections)
    if (v.section == s) return &v;
  return nullptr;
}

std::vector<SidebarSection> sections(const Sidebar& bar) {
  std::vector<SidebarSection> out;
  for (const auto& v : bar.sections) out.push_back(v.section);
  return out;
}

// std::get throws on another alternative, so an entry of the wrong kind fails the test.
template <class T>
const T& item(const SidebarEntry& e) {
  return std::get<T>(e.item.value);
}

}  // namespace

TEST(Sidebar, EmptyUnlessOwnAgentSessions) {
  Chat chat = registered_chat("ada");
  chat.ensure_conversation("server", ConversationKind::Server);
  // A server conversation alone produces no section.
  EXPECT_TRUE(chat.sidebar().sections.empty());
  who(chat, "ada-laptop", "ada");
  agent_line(chat, "ada-laptop", "ada", "fix", velk::proto::Event::Text{"started"}, at(-5));
  Sidebar bar = chat.sidebar();
  ASSERT_EQ(sections(bar), (std::vector<SidebarSection>{SidebarSection::Agents}));
  const auto& agent = item<SidebarItem::Agent>(bar.sections[0].entries[0]).agent;
  EXPECT_EQ(agent.nick, "ada-laptop");
  // The owner's prefix is cut from the nick: ada-laptop owned by ada becomes laptop.
  EXPECT_EQ(agent.name, "laptop");
  EXPECT_EQ(agent.conversations, (std::vector<std::string>{"ada-laptop/fix"}));
  auto rows = chat.sidebar_sections();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].is_self);
  // The user's own row exists for the sake of its agents, without a direct conversation behind it.
  EXPECT_FALSE(rows[0].has_conversation);
}

TEST(Sidebar, Pins) {
  Chat chat = registered_chat("ada");
  channel(chat, "#OPS");
  channel(chat, "#dev");
  chat.set_pinned("#ops", true);
  // A pin for a channel that is not joined stays in the list but gives no row, hence three pins
  // and two starred entries below.
  chat.set_pinned("#missing", true);
  chat.set_pinned("#dev", true);
  EXPECT_TRUE(chat.is_pinned("#Ops"));
  chat.set_pinned("#OPS", true);  // again: moves to the end
  // Names compare without case. Pinning again removes the old place and stores the new spelling:
  // #ops, #missing, #dev becomes #missing, #dev, #OPS.
  EXPECT_EQ(chat.pinned, (std::vector<std::string>{"#missing", "#dev", "#OPS"}));
  Sidebar bar = chat.sidebar();
  const auto* starred = section(bar, SidebarSection::Starred);
  ASSERT_TRUE(starred);
  ASSERT_EQ(starred->entries.size(), 2u);
  EXPECT_EQ(item<SidebarItem::Conversation>(starred->entries[0]).name, "#dev");
  EXPECT_EQ(item<SidebarItem::Conversation>(starred->entries[1]).name, "#OPS");
  // Pinned group keys leave the channels section.
  EXPECT_FALSE(section(chat.sidebar(), SidebarSection::Channels));
  chat.set_pinned("#dev", false);
  EXPECT_FALSE(chat.is_pinned("#dev"));
  // #dev returns to the channels section, while #OPS is still starred.
  EXPECT_EQ(section(chat.sidebar(), SidebarSection::Channels)->entries.size(), 1u);
}

// A child channel is idle when its last message is at least 86400 seconds old, it is read, and it
// is neither open nor pinned. Idle children are listed as quiet once there are two of them.
TEST(Sidebar, ChannelGroups) {
  Chat chat = registered_chat("ada");
  for (const char* c : {"#eng/api", "#eng/web", "#eng/ux", "#ops"}) channel(chat, c);
  // The open channel is exempt from being idle, so #zzz is opened to keep the #eng channels out of
  // that exemption.
  chat.open_conversation(channel(chat, "#zzz"));
  said(chat, "#eng/api", "x", at(-86400));  // exactly a day old: idle
  said(chat, "#eng/web", "y", at(-86399));
  said(chat, "#eng/ux", "z", at(-90000));   // old, but unread: never idle
  read_up_to(chat, "#eng/api", at(0));
  read_up_to(chat, "#eng/web", at(0));
  // The text names the user, so #ops ends with two unread messages and one mention.
  said(chat, "#ops", "ada: look", at(-90000));
  said(chat, "#ops", "news", at(-90000));

  auto groups = chat.channel_groups();
  ASSERT_EQ(groups.size(), 3u);
  // The latest activity first; #zzz has none and comes last.
  EXPECT_EQ(groups[0].key, "#eng");
  // Children are ordered by latest activity: -86399, then -86400, then -90000.
  EXPECT_EQ(groups[0].channels, (std::vector<std::string>{"#eng/web", "#eng/api", "#eng/ux"}));
  EXPECT_TRUE(groups[0].quiet.empty());  // only one child is idle
  // The group takes the time of its most recently active child.
  EXPECT_EQ(groups[0].last_activity, at(-86399));
  EXPECT_EQ(groups[0].unread, 1u);
  EXPECT_EQ(groups[1].key, "#ops");
  EXPECT_EQ(groups[1].unread, 2u);
  EXPECT_EQ(groups[1].mentions, 1u);
  EXPECT_EQ(groups[2].key, "#zzz");

  // One second later #eng/web is exactly 86400 seconds old too, which makes two idle children and
  // fills the quiet list.
  chat.clock = [] { return at(1); };
  EXPECT_EQ(chat.channel_groups()[0].quiet, (std::vector<std::string>{"#eng/web", "#eng/api"}));
  // A current or pinned child is never idle, which leaves one idle child.
  for (int what = 0; what < 2; ++what) {
    // Works on a copy, so that opening the channel in the first round does not affect the pin in
    // the second.
    Chat c = chat;
    if (what == 0) c.open_conversation(*c.conversation_index("#eng/web"));
    if (what == 1) c.set_pinned("#eng/web", true);
    auto g = c.channel_groups();
    auto eng = std::ranges::find(g, std::string("#eng"), &ChannelGroup::key);
    ASSERT_NE(eng, g.end());
    EXPECT_TRUE(eng->quiet.empty()) << what;
  }
  channel(chat, "#ENG");
  auto with_root = chat.channel_groups();
  EXPECT_EQ(with_root[0].key, "#eng");  // written as the first channel that had it
  // The root channel is not listed among its children, and the quiet children still are: api, web
  // and ux make three.
  EXPECT_EQ(with_root[0].channels.size(), 3u);

  // The sidebar orders the unpinned groups by key.
  Sidebar bar = chat.sidebar();
  const auto* channels = section(bar, SidebarSection::Channels);
  ASSERT_TRUE(channels);
  std::vector<std::string> keys;
  for (const auto& e : channels->entries) keys.push_back(item<SidebarItem::Group>(e).group.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"#eng", "#ops", "#zzz"}));
  EXPECT_TRUE(channels->entries[1].has_unread);
}

// People, their agents, a guest and the user's own agent meet in one chat, to show how nicks are
// assigned to rows and rows to sections.
TEST(Sidebar, PeopleRowsAndAgents) {
  Chat chat = registered_chat("ada");
  who(chat, "bob-worker", "bob");
  direct(chat, "bob");
  direct(chat, "bob-worker");
  target(chat, "bob-worker/fix", at(-5));
  direct(chat, "carol-pc");  // no realname: split at the first "-"
  who(chat, "ada-laptop", "ada");
  agent_line(chat, "ada-laptop", "ada", "s1", velk::proto::Event::Text{"started"}, at(-5));
  // The guest account makes this sender a guest, which is why there are three person rows and not
  // four.
  feed(chat, "@account=guest-7f3a :guest-7f3a!u@h PRIVMSG ada :hi");

  auto rows = chat.sidebar_sections();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[0].is_self);
  EXPECT_EQ(rows[0].name, "ada");
  // The order of bob and carol is left open, so both are looked up by name.
  const SidebarPerson& bob = rows[1].name == "bob" ? rows[1] : rows[2];
  ASSERT_EQ(bob.agents.size(), 1u);
  EXPECT_TRUE(bob.has_conversation);
  EXPECT_EQ(bob.agents[0].nick, "bob-worker");
  EXPECT_EQ(bob.agents[0].name, "worker");
  // Session conversations come before the direct conversation with the machine itself.
  EXPECT_EQ(bob.agents[0].conversations, (std::vector<std::string>{"bob-worker/fix", "bob-worker"}));
  const SidebarPerson& carol = rows[1].name == "bob" ? rows[2] : rows[1];
  EXPECT_EQ(carol.name, "carol");
  // The user wrote to carol-pc and not to carol, so the row exists through the agent alone.
  EXPECT_FALSE(carol.has_conversation);

  Sidebar bar = chat.sidebar();
  EXPECT_EQ(sections(bar), (std::vector<SidebarSection>{SidebarSection::Direct, SidebarSection::Guests,
                                                        SidebarSection::Agents}));
  for (const auto& e : section(bar, SidebarSection::Direct)->entries)
    EXPECT_FALSE(item<SidebarItem::Person>(e).person.is_self);
  EXPECT_EQ(item<SidebarItem::Agent>(section(bar, SidebarSection::Agents)->entries[0]).agent.nick, "ada-laptop");
  EXPECT_EQ(item<SidebarItem::Guest>(section(bar, SidebarSection::Guests)->entries[0]).guest.nick, "guest-7f3a");
  // The person's own name comes first, then the conversations of the agents. Other tests use this
  // first name to identify a row.
  EXPECT_EQ(SidebarItem{SidebarItem::Person{bob}}.names(),
            (std::vector<std::string>{"bob", "bob-worker/fix", "bob-worker"}));

  // A pinned person leaves the direct section.
  chat.set_pinned("carol", true);
  EXPECT_EQ(section(chat.sidebar(), SidebarSection::Direct)->entries.size(), 1u);
}

TEST(Sidebar, FoldsAndAgentCounts) {
  Chat chat = registered_chat("ada");
  channel(chat, "#eng");
  // With one joined channel the channels section is the first and sole entry here.
  EXPECT_FALSE(chat.sidebar().sections[0].folded);
  chat.set_section_folded(SidebarSection::Agents, true);
  chat.set_section_folded(SidebarSection::Starred, true);
  chat.set_section_folded(SidebarSection::Channels, true);
  chat.set_section_folded(SidebarSection::Channels, false);
  // The result follows the order of the sections, not the order of folding: Agents was folded
  // first but comes last. Channels was unfolded again and is gone.
  EXPECT_EQ(chat.folded_sections(), (std::vector<SidebarSection>{SidebarSection::Starred, SidebarSection::Agents}));

  Person p;
  p.entry.nick = "bob";
  EXPECT_EQ(agent_count_label(p), "bob");
  p.machines.push_back({PersonEntry{}, {AgentRecord{}}});
  EXPECT_EQ(agent_count_label(p), "bob \u00b7 1 agent");
  p.machines.push_back({PersonEntry{}, {AgentRecord{}, AgentRecord{}}});
  p.entry.is_operator = true;
  p.entry.agent = AgentPart{"bob", "pc"};
  // The count adds up the agents of all machines: 1 + 2 = 3.
  EXPECT_EQ(agent_count(p), 3u);
  // An operator gets the "@" prefix, and the machine name from the person's own agent part stands
  // between nick and count.
  EXPECT_EQ(agent_count_label(p), "@bob \u00b7 pc \u00b7 3 agents");
}

namespace {

// Messages from bob, `mentioning` of them naming the user.
void messages(Chat& chat, std::string_view target, int count, int mentioning = 0) {
  // The mentions come first: a count of 3 with 1 mentioning sends one "ada: look" and then two
  // "news". With the user's nick as target the messages are direct ones from bob.
  for (int i = 0; i < count; ++i)
    feed(chat, fmt::format(":bob!u@h PRIVMSG {} :{}", target, i < mentioning ? "ada: look" : "news"));
}

// A missing section gives an empty list, so it can be compared like a present one.
std::vector<std::string> names_in(const SidebarSectionView* view) {
  std::vector<std::string> out;
  if (!view) return out;
  for (const auto& e : view->entries) out.push_back(e.item.names().front());
  return out;
}

}  // namespace

TEST(Sidebar, PinnedChannelsAndGroups) {
  Chat chat = registered_chat("ada");
  for (const char* c : {"#eng", "#eng/api", "#eng/web", "#ops"}) messages(chat, c, 1);
  // A pinned child stays in its group and shows once in starred.
  chat.set_pinned("#eng/api", true);
  // The second pin replaces the first and brings its spelling, which the starred row then shows.
  // The group below keeps the channel's own spelling.
  chat.set_pinned("#ENG/API", true);
  Sidebar bar = chat.sidebar();
  EXPECT_EQ(names_in(section(bar, SidebarSection::Starred)), (std::vector<std::string>{"#ENG/API"}));
  const auto* channels = section(bar, SidebarSection::Channels);
  ASSERT_TRUE(channels);
  ASSERT_EQ(channels->entries.size(), 2u);
  const ChannelGroup& eng = item<SidebarItem::Group>(channels->entries[0]).group;
  EXPECT_EQ(eng.key, "#eng");
  EXPECT_EQ(eng.channels, (std::vector<std::string>{"#eng/api", "#eng/web"}));

  // A pinned group key, in any case, takes the whole group out.
  chat.set_pinned("#ENG", true);
  bar = chat.sidebar();
  EXPECT_EQ(names_in(section(bar, SidebarSection::Starred)), (std::vector<std::string>{"#ENG/API", "#ENG"}));
  EXPECT_EQ(names_in(section(bar, SidebarSection::Channels)), (std::vector<std::string>{"#ops"}));
  // Pinned groups sort first among the groups by their pin position.
  EXPECT_EQ(chat.channel_groups().front().key, "#eng");
}

TEST(Sidebar, UnreadFigures) {
  Chat chat = registered_chat("ada");
  messages(chat, "#eng", 3, 1);      // a channel counts its mentions
  messages(chat, "#eng/api", 2, 2);
  messages(chat, "#ops", 2, 0);      // unread, but no mention
  messages(chat, "#dm-0123456789", 3);  // a group counts every message
  messages(chat, "ada", 3);          // so does a direct conversation

  // The number and the unread mark are checked as a pair because they vary independently: {0,
  // true} is unread without a number, {3, false} a number without the mark.
  struct Want {
    std::uint64_t unread;
    bool has_unread;
    bool operator==(const Want&) const = default;
  };
  // Indexes the rows of all sections by their first name, which for a channel group is its key.
  auto figures = [](const Chat& c) {
    std::map<std::string, Want> out;
    for (const auto& v : c.sidebar().sections)
      for (const auto& e : v.entries) out[e.item.names().front()] = {e.unread, e.has_unread};
    return out;
  };
  auto f = figures(chat);
  EXPECT_EQ(f["#eng"], (Want{3, true}));  // 1 + 2 mentions over the group
  EXPECT_EQ(f["#ops"], (Want{0, true}));
  EXPECT_EQ(f["#dm-0123456789"], (Want{3, true}));
  EXPECT_EQ(f["bob"], (Want{3, true}));
  // The groups themselves count every message, not just mentions: 3 + 2 in #eng and 2 in #ops give
  // 7.
  EXPECT_EQ(chat.channel_groups()[0].unread + chat.channel_groups()[1].unread, 7u);

  // A muted name counts nothing but still shows unread; a snoozed one counts
  // but shows none.
  chat.notify_levels["#eng/api"] = NotifyLevel::Mute;
  // A snooze without an end time.
  chat.snoozed["bob"] = std::nullopt;
  chat.snoozed["#ops"] = at(10).unix_seconds();  // until 10 s from now
  f = figures(chat);
  // The two mentions in the muted #eng/api drop out, which leaves the one in #eng. The mark stays.
  EXPECT_EQ(f["#eng"], (Want{1, true}));
  EXPECT_EQ(f["bob"], (Want{3, false}));
  EXPECT_EQ(f["#ops"], (Want{0, false}));
  chat.clock = [] { return at(10); };
  // The snooze ends at its end time, not after it: at exactly 10 seconds the mark is back.
  EXPECT_EQ(figures(chat)["#ops"], (Want{0, true}));

  // Opening a conversation clears its figures.
  chat.open_conversation(*chat.conversation_index("#dm-0123456789"));
  EXPECT_EQ(figures(chat)["#dm-0123456789"], (Want{0, false}));
}
