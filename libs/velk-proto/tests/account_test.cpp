/*
 * Checks how account replies are read and how a name change is written. One shared body goes
 * through both Me and MeRoles, to show that they treat a missing role differently. Further tests
 * cover the error texts for malformed replies, the order and duplicate handling of profiles, and
 * the null written for an unset name.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "velk/proto/account.hpp"
#include "record_test_util.hpp"

// Expected records leave their unset fields out of the designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace velk::proto {
namespace {

using ::testing::HasSubstr;

// The first entry has no role and carries an unknown nested member, the second has a role and an
// explicit null; the top level leaves out the name. Together they cover absent, null and unknown
// members in one read.
constexpr std::string_view ME_BODY = R"({
  "orgs": [
    {"slug": "acme", "name": "Acme", "handle": "ann", "extra": {"deep": [1, {"x": null}]}},
    {"slug": "beta", "name": "Beta", "handle": "a", "role": "admin", "name_override": null,
     "avatar_override": "av2"}
  ],
  "email": "ann@acme.test",
  "unknown": [1, 2, 3],
  "avatar": "av1"
})";

TEST(Me, ReadsTheAccountAndItsOrganisations) {
  auto me = Me::from_json(ME_BODY);
  ASSERT_TRUE(me) << me.error().display();
  EXPECT_EQ(me->email, "ann@acme.test");
  EXPECT_EQ(me->name, std::nullopt);
  EXPECT_EQ(me->avatar, "av1");
  ASSERT_EQ(me->orgs.size(), 2u);
  // A missing role stays empty here, where MeRoles fills in "member" for the same entry.
  EXPECT_EQ(me->orgs[0], (MeOrg{.slug = "acme", .name = "Acme", .handle = "ann", .role = ""}));
  EXPECT_EQ(me->orgs[1], (MeOrg{.slug = "beta", .name = "Beta", .handle = "a", .role = "admin",
                                .avatar_override = "av2"}));
}

TEST(Me, TheRoleQueryReadsTheSameReplyWithItsOwnDefault) {
  auto roles = MeRoles::from_json(ME_BODY);
  ASSERT_TRUE(roles) << roles.error().display();
  EXPECT_EQ(roles->orgs, (std::vector<OrgRole>{{"acme", "member"}, {"beta", "admin"}}));
  EXPECT_EQ(default_role(), "member");
}

// Each body breaks one rule, and the expected text is only a part of the message, so position
// details may change without failing the test.
TEST(Me, RefusesBadReplies) {
  struct Case {
    std::string_view body;
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"email":"e"})", "missing field `orgs`"},
      {R"({"orgs":[]})", "missing field `email`"},
      {R"({"email":null,"orgs":[]})", "invalid type: null"},
      {R"({"email":"e","orgs":null})", "invalid type: null"},
      {R"({"email":"e","orgs":[{"slug":"s","name":"n","handle":"h","name_override":5}]})", "invalid type"},
      {R"({"email":"e","orgs":[{"slug":"s","name":"n"}]})", "missing field `handle`"},
      {R"({"email":"e","email":"f","orgs":[]})", "duplicate field `email`"},
      {R"("me")", "expected struct Me"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(error_text(Me::from_json(c.body)), HasSubstr(c.error)) << c.body;
  }
  EXPECT_THAT(error_text(MeRoles::from_json(R"({"orgs":[{"role":"x"}]})")), HasSubstr("missing field `slug`"));
  EXPECT_THAT(error_text(MeRoles::from_json(R"({"orgs":[7]})")), HasSubstr("expected struct OrgRole"));
  // The role query reports itself as struct Me, the same name the full reader uses.
  EXPECT_THAT(error_text(MeRoles::from_json(R"([])")), HasSubstr("expected struct Me"));
}

TEST(Profiles, AreHeldInByteOrderAndTheLaterKeyWins) {
  // The duplicate key is accepted here, unlike the repeated email member above, and its last value
  // is kept. The capitalised key comes first because 'A' is 0x41 and 'b' is 0x62.
  auto p = read_profiles(R"({"bob":{"name":"Bob"},"Ann":{"name":"Ann","avatar":"a1","x":{}},"bob":{"name":"Bobby"}})");
  ASSERT_TRUE(p) << p.error().display();
  ASSERT_EQ(p->size(), 2u);
  EXPECT_EQ(p->begin()->first, "Ann");
  EXPECT_EQ(p->at("Ann"), (Profile{.name = "Ann", .avatar = "a1"}));
  EXPECT_EQ(p->at("bob"), (Profile{.name = "Bobby"}));
  EXPECT_TRUE(read_profiles("{}")->empty());
  // One bad profile fails the whole read, even though the first one is complete.
  EXPECT_THAT(error_text(read_profiles(R"({"ann":{"name":"Ann"},"bob":{"avatar":"x"}})")),
              HasSubstr("missing field `name`"));
}

TEST(NameChange, AlwaysWritesTheName) {
  EXPECT_EQ(NameChange{}.to_json(), R"({"name":null})");
  // Both sides hold backslashes only where JSON needs them: the expected text is a raw string, so
  // its escapes are the literal output.
  EXPECT_EQ(NameChange{"Ann \"the\" Bot"}.to_json(), R"({"name":"Ann \"the\" Bot"})");
}

}  // namespace
}  // namespace velk::proto
