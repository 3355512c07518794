#include <gtest/gtest.h>

#include <map>

#include "session_fixture.hpp"
#include "velk/desktop/timeline/navigation.hpp"

namespace velk::desktop {
namespace {

using testing::feed;
using testing::fixture_chat;
using testing::make_current;

struct Handle {
  Nudge nudge;
};
struct Org {
  std::optional<Handle> connection;
};

TEST(TimelineNavigation, WakeListeners) {
  EXPECT_TRUE(collect_wake_listeners(std::optional<Handle>{}, std::map<std::string, Org>{}).empty());

  const std::optional<Handle> current = Handle{};
  std::map<std::string, Org> others{{"a", Org{Handle{}}}, {"b", Org{}}, {"c", Org{Handle{}}}};
  std::vector<Nudge> nudges = collect_wake_listeners(current, others);
  ASSERT_EQ(nudges.size(), 3u);
  // Each is the connection's own nudge, in order: current, a, c.
  const Nudge* owners[] = {&current->nudge, &others["a"].connection->nudge, &others["c"].connection->nudge};
  for (std::size_t i = 0; i < nudges.size(); ++i) {
    nudges[i].nudge();
    for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(owners[j]->take(), i == j) << i << " " << j;
  }
  EXPECT_EQ(collect_wake_listeners(std::optional<Handle>{}, others).size(), 2u);
}

TEST(TimelineNavigation, UnreadIndices) {
  chat::Chat chat = fixture_chat();
  feed(chat, ":bob!u@h PRIVMSG #dev :news");
  const std::vector<SwitcherEntry> entries = {
      {"#dev", "dev", {}}, {"#dm-abc", "group", {}}, {"gone", "gone", {}}, {"BOB", "bob", {}}};
  const struct {
    std::size_t start, end;
    std::vector<std::size_t> found;
  } cases[] = {
      {0, 4, {0, 3}},  // a name the model no longer holds is never unread
      {1, 3, {}},
      {1, 99, {3}},
      {3, 1, {}},
  };
  for (const auto& t : cases) EXPECT_EQ(unread_indices(chat, entries, t.start, t.end), t.found) << t.start;
}

TEST(TimelineNavigation, SidebarEntries) {
  chat::Chat chat = fixture_chat();
  const std::vector<std::string> names = sidebar_entries(chat);
  for (const char* name : {"#dev", "bob"}) {
    EXPECT_NE(std::ranges::find(names, name), names.end()) << name;
  }
  // In sidebar order: a pinned conversation comes first.
  chat.set_pinned("bob", true);
  EXPECT_EQ(sidebar_entries(chat).front(), "bob");
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

TEST(TimelineNavigation, SidebarOrderFollowsWhatTheSidebarShows) {
  chat::Chat chat = fixture_chat();
  feed(chat, ":ada!u@h JOIN #dev/infra");
  feed(chat, ":irc 322 ada #lobby 4 :a room");
  feed(chat, ":irc 322 ada #dev/old 2 :a sub-channel");
  feed(chat, ":irc 323 ada :End of LIST");
  const struct {
    const char* current;
    OpenGroups open;
    const char* names;
  } cases[] = {
      // A closed group shows its parent; the server's other channels follow
      // the Channels section, the parted #ops once, no sub-channel.
      {"#dev", {}, "#dev #ops #lobby bob #dm-abc"},
      {"#dev", {"#dev"}, "#dev #dev/infra #ops #lobby bob #dm-abc"},
      {"#dev/infra", {}, "#dev #dev/infra #ops #lobby bob #dm-abc"},
      // A person's agents show while the person is expanded or one is open.
      {"#dev", {"bob"}, "#dev #ops #lobby bob bob-laptop/claude #dm-abc"},
      {"bob-laptop/claude", {}, "#dev #ops #lobby bob bob-laptop/claude #dm-abc"},
  };
  for (const auto& c : cases) {
    make_current(chat, c.current);
    EXPECT_EQ(joined(sidebar_entries(chat, c.open)), c.names) << c.current;
  }
  // Folded, the Channels section keeps only its unread entries and lists
  // no other channels.
  chat.set_section_folded(chat::SidebarSection::Channels, true);
  make_current(chat, "bob");
  EXPECT_EQ(joined(sidebar_entries(chat)), "bob #dm-abc");
  feed(chat, ":bob!u@h PRIVMSG #dev/infra :news");
  EXPECT_EQ(joined(sidebar_entries(chat)), "#dev bob #dm-abc");
}

}  // namespace
}  // namespace velk::desktop
