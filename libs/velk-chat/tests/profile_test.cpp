/*
 * Checks how profile data reaches the chat, from web profiles asked for in batches and from WHOIS
 * replies. profiles_to_fetch picks nicks from the channel members and marks them as asked,
 * apply_profiles merges the web answer into the metadata, and apply_profile reads single numerics.
 * The maps are keyed by the lowercased nick, so what arrives for Bob is read back as bob.
 */
#include <gtest/gtest.h>

#include "chat_test_util.hpp"

namespace velk::chat {
namespace {

using testing::at;
using testing::line;

// Puts a member straight into the model without a JOIN line. The key has to be lowercased here by
// hand, while the value keeps the nick's own spelling.
void add_member(Chat& chat, std::string_view channel, std::string nick) {
  std::size_t i = chat.ensure_conversation(channel, ConversationKind::Channel);
  chat.conversations[i].members[irc::to_ascii_lowercase(nick)] = ChannelMember{nick, std::nullopt};
}

TEST(Profiles, FetchListIsBoundedFoldedAndAskedOnce) {
  Chat chat = testing::registered_chat("ada");
  add_member(chat, "#a", "bob");
  add_member(chat, "#b", "Bob");
  add_member(chat, "#b", "known");
  chat.metadata["known"].display_name = "K";
  // Both spellings of bob fold into one entry, and the one from the later channel is returned. The
  // nick known is left out because it already has a display name.
  EXPECT_EQ(chat.profiles_to_fetch(), (std::vector<std::string>{"Bob"}));
  EXPECT_TRUE(chat.profiles_asked.contains("bob"));
  // A nick is marked when it is handed out, not when an answer comes, so a second call has nothing
  // left.
  EXPECT_TRUE(chat.profiles_to_fetch().empty());

  Chat many = testing::registered_chat("ada");
  // The numbers are padded to three digits so that byte order equals number order. The 250 nicks
  // then split into n000 to n199 and a second batch of 50.
  for (int k = 0; k < 250; ++k) add_member(many, "#big", fmt::format("n{:03}", k));
  std::vector<std::string> first = many.profiles_to_fetch();
  ASSERT_EQ(first.size(), 200u);
  EXPECT_EQ(first.front(), "n000");
  EXPECT_EQ(first.back(), "n199");
  std::vector<std::string> second = many.profiles_to_fetch();
  ASSERT_EQ(second.size(), 50u);
  EXPECT_EQ(second.front(), "n200");
}

TEST(Profiles, WebProfilesFillOnlyWhatIsAbsent) {
  Chat chat = testing::registered_chat("ada");
  chat.metadata["bob"].display_name = "Bobby";
  // The avatar address is built from the base without its trailing slashes, the nick as spelled
  // and the version. A display name already held is kept, and an empty one is stored as it is.
  chat.apply_profiles({{"Ann", {"Ann A", "7"}}, {"bob", {"Robert", std::nullopt}}, {"cy", {"", std::nullopt}}},
                      "https://web.test//");
  EXPECT_EQ(chat.metadata.at("ann"), (MetadataEntry{"Ann A", "https://web.test/api/media/avatar/Ann?v=7"}));
  EXPECT_EQ(chat.metadata.at("bob"), (MetadataEntry{"Bobby", std::nullopt}));
  EXPECT_EQ(chat.display_name("cy"), "");
  EXPECT_EQ(whois_line(chat.connection, "bob")[0].to_text(), "WHOIS bob");
  chat.go_offline("gone");
  EXPECT_TRUE(whois_line(chat.connection, "bob").empty());
}

TEST(Profiles, WhoisReplies) {
  Chat chat = testing::registered_chat("ada");
  chat.apply_profile(line(":srv 311 ada Bob b host * :Bob Builder"));
  EXPECT_EQ(*chat.realname("bob"), "Bob Builder");
  chat.apply_profile(line(":srv 330 ada Bob bobacct :is logged in as"));
  EXPECT_EQ(chat.whois.at("bob").account, "bobacct");

  struct Case {
    std::string idle, signon;
    std::optional<UtcTime> last_active, signed_on;
  };
  // The idle seconds are subtracted from the current time, so +30 gives at(-30) and -5 gives
  // at(5). Text that is not wholly a number gives no time, nor does the smallest 64-bit value,
  // whose subtraction would overflow.
  const std::vector<Case> cases = {
      {"+30", "-86401", at(-30), proto::parse_rfc3339("1969-12-30T23:59:59Z")},
      {"30s", "0", std::nullopt, UtcTime::from_unix(0)},
      {"-5", "+", at(5), std::nullopt},
      {"+-5", "1x", std::nullopt, std::nullopt},
      {"-9223372036854775808", "9223372036854775807", std::nullopt, UtcTime::from_unix(9223372036854775807)},
  };
  for (const Case& c : cases) {
    // The rows share one chat, so a value that cannot be read must also clear the time left by the
    // row before.
    chat.apply_profile(line(fmt::format(":srv 317 ada bob {} {} :seconds idle", c.idle, c.signon)));
    const WhoisInfo& info = chat.whois.at("bob");
    EXPECT_EQ(info.last_active, c.last_active) << c.idle;
    EXPECT_EQ(info.signed_on, c.signed_on) << c.signon;
    EXPECT_EQ(info.account, "bobacct") << "317 keeps the account";
  }
  // A reply without an account field clears the account held so far.
  chat.apply_profile(line(":srv 330 ada bob"));
  EXPECT_EQ(chat.whois.at("bob").account, std::nullopt);
  chat.apply_profile(line(":srv 999 ada carol x"));
  EXPECT_FALSE(chat.whois.contains("carol"));
}

}  // namespace
}  // namespace velk::chat
