#include <gtest/gtest.h>

#include <map>

#include "session_fixture.hpp"
#include "velk/desktop/timeline/navigation.hpp"

namespace velk::desktop {
namespace {

using testing::feed;
using testing::fixture_chat;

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
  for (const char* name : {"#dev", "bob", "bob-laptop/claude"}) {
    EXPECT_NE(std::ranges::find(names, name), names.end()) << name;
  }
  // In sidebar order: a pinned conversation comes first.
  chat.set_pinned("bob", true);
  EXPECT_EQ(sidebar_entries(chat).front(), "bob");
}

}  // namespace
}  // namespace velk::desktop
