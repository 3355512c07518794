/*
 * Follows an avatar from initials to a picture, and from a playing animation to its resting frame.
 * Calling view::avatar both describes what to draw and asks for the picture; settle lets the fake
 * jobs finish, and a later call with the same name then gives the new look. Without a media client
 * the initials stay.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app_tasks_fixture.hpp"
#include "velk/chat/rich/names.hpp"
#include "velk/desktop/view/avatar.hpp"

namespace velk::desktop {
namespace {

using Shows = view::AvatarLook::Shows;

struct Avatars : testing::TaskFixture {
  AppView* v = nullptr;
  Avatars() {
    v = &start_tasks(signed_in({"acme"}));
    register_in_dev();
  }
};

TEST(Avatar, InitialsUntilThePictureArrivesAskingOncePerKey) {
  Avatars f;
  const view::AvatarLook first = view::avatar(*f.v, "bob", std::nullopt, 36);
  const view::AvatarLook second = view::avatar(*f.v, "bob", std::nullopt, 36);
  EXPECT_EQ(first.key, "avatar:bob");
  EXPECT_EQ(first.shows, Shows::Initials);
  // 36 / 16 = 2.25 rem for the side, and the text is 0.4 of that, 0.9 rem.
  EXPECT_FLOAT_EQ(first.side_rem, 2.25f);
  EXPECT_FLOAT_EQ(first.text_rem, 0.9f);
  EXPECT_EQ(first.font_weight, 700);
  EXPECT_EQ(first.initials, "B");
  EXPECT_EQ(first.background, (theme::Hsla{chat::name_hue("bob"), 0.55f, 0.70f, 0.85f}));
  EXPECT_EQ(first.text_color, theme::color(theme::current().ground));
  EXPECT_EQ(second, first);
  view::avatar(*f.v, "bob", "https://web.test/a/bob", 36);
  f.settle();
  std::vector<std::string> calls = f.jobs->calls();
  // Sorted, so the test does not depend on which request went out first.
  std::ranges::sort(calls);
  // Two calls for bob without an address made one request, at 72, twice the 36 asked for. The call
  // with an address has a request of its own.
  EXPECT_EQ(calls, (std::vector<std::string>{"at https://web.test/a/bob", "avatar bob 72"}));
  const view::AvatarLook shown = view::avatar(*f.v, "bob", std::nullopt, 36);
  EXPECT_EQ(shown.shows, Shows::Still);
  EXPECT_TRUE(shown.image);
  EXPECT_EQ(f.jobs->calls().size(), 2u);
}

TEST(Avatar, AnAnimationRestsOnItsFirstFrameAfterItsPlayTime) {
  Avatars f;
  f.jobs->media_bytes = testing::bytes_of("anim 100");
  view::avatar(*f.v, "bob", std::nullopt, 24);
  f.settle();
  const view::AvatarLook playing = view::avatar(*f.v, "bob", std::nullopt, 24);
  ASSERT_EQ(playing.shows, Shows::Animated);
  // Six seconds are past the play time, so the next call finds the animation at rest.
  f.ex.advance(std::chrono::seconds(6));
  const view::AvatarLook rested = view::avatar(*f.v, "bob", std::nullopt, 24);
  EXPECT_EQ(rested.shows, Shows::Rested);
  EXPECT_NE(rested.image, playing.image);
  // The image that is no longer shown is handed out through take_retired, and it is the only one
  // there.
  EXPECT_EQ(f.v->take_retired(), (std::vector<SharedImage>{playing.image}));
}

TEST(Avatar, WithoutAMediaClientNothingIsAsked) {
  testing::AppFixture f;
  AppView& v = f.start(f.server_settings());
  EXPECT_EQ(view::avatar(v, "bob", std::nullopt, 36).shows, Shows::Initials);
  EXPECT_FALSE(v.media.asked("avatar:bob"));
}

}  // namespace
}  // namespace velk::desktop
