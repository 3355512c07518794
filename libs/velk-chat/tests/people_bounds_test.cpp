/*
 * Sends more people through a channel than the model keeps and checks that the stored profiles and
 * whois data stay bounded. Each passer joins, gets a profile and an account, and quits; current
 * members and recently used nicks must survive the trimming.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "chat_test_util.hpp"
#include "model_lines.hpp"

namespace velk::chat {
namespace {

using testing::feed;

TEST(PeopleBounds, ProfilesAndWhoisOfGoneNicksAreTrimmedLeastRecentFirst) {
  Chat chat = testing::registered_chat("ada");
  testing::join(chat, "#dev", {"ada", "stay"});
  // Goes 300 past the limit, so trimming has to happen during the loop.
  const std::size_t passers = MAX_KEPT_PEOPLE + 300;
  // Plays the part of the profile fetch: it answers whatever nicks the model asked for with "Name
  // " and the nick.
  const auto profile = [&](const std::vector<std::string>& nicks) {
    std::map<std::string, proto::Profile> got;
    for (const std::string& n : nicks) got[n] = proto::Profile{"Name " + n, std::nullopt};
    chat.apply_profiles(got, "https://web.test");
  };
  profile(chat.profiles_to_fetch());
  ASSERT_EQ(chat.display_name("stay"), "Name stay");
  for (std::size_t i = 0; i < passers; ++i) {
    const std::string nick = fmt::format("p{}", i);
    feed(chat, fmt::format(":{}!u@h JOIN #dev", nick));
    profile(chat.profiles_to_fetch());
    feed(chat, fmt::format(":irc 330 ada {} acct{} :is logged in as", nick, i));
    feed(chat, fmt::format(":{}!u@h QUIT :bye", nick));
    // p1 is looked at now and then, so it stays among the recent ones.
    if (i > 1 && i % 1000 == 0) {
      // The lookup itself counts as a use and keeps p1 recent, so this check also drives the test.
      EXPECT_EQ(chat.display_name("p1"), "Name p1");
    }
  }
  // The maps may exceed the limit by a sixteenth and two more, so trimming need not run on each
  // departure.
  EXPECT_LE(chat.metadata.size(), MAX_KEPT_PEOPLE + MAX_KEPT_PEOPLE / 16 + 2);
  EXPECT_LE(chat.whois.size(), MAX_KEPT_PEOPLE + MAX_KEPT_PEOPLE / 16 + 2);
  EXPECT_EQ(chat.display_name("stay"), "Name stay") << "a member is never trimmed";
  // Without a profile the display name falls back to the nick, which shows that p0 was dropped.
  EXPECT_EQ(chat.display_name("p0"), "p0");
  EXPECT_FALSE(chat.whois.contains("p0"));
  EXPECT_EQ(chat.display_name("p1"), "Name p1");
  EXPECT_EQ(chat.display_name(fmt::format("p{}", passers - 1)), fmt::format("Name p{}", passers - 1));

  // Only a trimmed nick that comes back is asked again.
  feed(chat, ":p0!u@h JOIN #dev");
  feed(chat, fmt::format(":p{}!u@h JOIN #dev", passers - 1));
  // Both nicks are back in the channel, but the last passer's profile is still held, so p0 alone
  // is requested.
  EXPECT_EQ(chat.profiles_to_fetch(), (std::vector<std::string>{"p0"}));
}

}  // namespace
}  // namespace velk::chat
