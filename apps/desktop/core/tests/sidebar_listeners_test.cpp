/*
 * Calls the AppView's listeners directly, as clicks and drags would, and compares the state in
 * memory with what is read back from desktop-state.toml. Folded sections, pins and the details
 * panel's width are written there, while open groups and the side menu are checked in the view
 * alone. Putting a folder in the file's place makes writes fail: the change then stays in memory,
 * and folding and width log a warning while a pin shows a notice.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app_fixture.hpp"
#include "log_capture.hpp"
#include "velk/desktop/state.hpp"

namespace velk::desktop {
namespace {

using chat::SidebarSection;
using testing::AppFixture;
using testing::line_event;

// The view is started by the member initialiser, which runs before the constructor's body, so v is
// ready when the channels are fed in. Tests begin on #dev, with #eng and its sub-channel #eng/api
// joined.
struct SidebarFixture : AppFixture {
  AppView& v = start(server_settings());
  SidebarFixture() {
    register_in_dev();
    feed(0, {line_event(":ada!u@h JOIN #eng"), line_event(":irc 366 ada #eng :End"),
             line_event(":ada!u@h JOIN #eng/api"), line_event(":irc 366 ada #eng/api :End")});
    v.open("#dev");
  }
  // desktop-state.toml as a folder: every write of it fails.
  void break_state_file() {
    // The file has to go first, since a directory can't be created over it. Removing a file that
    // doesn't exist is no error.
    std::filesystem::remove(home.path() / "desktop-state.toml");
    std::filesystem::create_directory(home.path() / "desktop-state.toml");
  }
  std::string current() const { return v.chat.conversations[v.chat.current].name; }
};

TEST(SidebarListeners, ShelfClickFoldsAndKeepsTheFoldedSet) {
  SidebarFixture f;
  f.v.shelf_clicked(SidebarSection::Channels);
  EXPECT_EQ(Folded::load(f.home.path()), (std::vector<SidebarSection>{SidebarSection::Channels}));
  f.v.shelf_clicked(SidebarSection::Guests);
  // The second click on Channels unfolds it: the set goes from Channels to Channels and Guests,
  // then to Guests alone.
  f.v.shelf_clicked(SidebarSection::Channels);
  EXPECT_EQ(Folded::load(f.home.path()), (std::vector<SidebarSection>{SidebarSection::Guests}));
  EXPECT_EQ(f.v.chat.folded_sections(), (std::vector<SidebarSection>{SidebarSection::Guests}));
}

TEST(SidebarListeners, AFailedFoldWriteWarnsAndKeepsTheFolding) {
  SidebarFixture f;
  f.break_state_file();
  testing::LogCapture log(APP_TARGET);
  // Taken before the click, so the last check proves that the click itself asked for a redraw
  // although the write failed.
  const std::size_t redraws = f.sink.redraws;
  f.v.shelf_clicked(SidebarSection::Channels);
  EXPECT_EQ(f.v.chat.folded_sections(), (std::vector<SidebarSection>{SidebarSection::Channels}));
  EXPECT_EQ(log.count("WARN keeping the sidebar's folded parts: "), 1u);
  EXPECT_FALSE(f.v.notice);
  EXPECT_GT(f.sink.redraws, redraws);
}

TEST(SidebarListeners, StarKeepsThePinsAndAFailureShowsInTheNotice) {
  SidebarFixture f;
  f.v.channel_right_pressed("#dev", 12, 34);
  EXPECT_EQ(f.v.side_menu, (SideMenu{"#dev", WindowPoint{12, 34}}));
  f.v.side_menu_star("#dev", false);
  EXPECT_FALSE(f.v.side_menu);
  EXPECT_EQ(Pins::load(f.home.path()), (std::vector<std::string>{"#dev"}));
  // The flag tells whether the channel is pinned already: false adds the pin and true removes it.
  // The pins go from #dev to #dev and #eng, then to #eng.
  f.v.side_menu_star("#eng", false);
  f.v.side_menu_star("#dev", true);
  EXPECT_EQ(Pins::load(f.home.path()), (std::vector<std::string>{"#eng"}));
  EXPECT_FALSE(f.v.notice);

  f.break_state_file();
  f.v.side_menu_star("#dev", false);
  EXPECT_TRUE(f.v.chat.is_pinned("#dev"));
  ASSERT_TRUE(f.v.notice);
  EXPECT_NE(f.v.notice->find("desktop-state.toml"), std::string::npos) << *f.v.notice;
}

TEST(SidebarListeners, RowsOpenAndGroupsFlip) {
  SidebarFixture f;
  f.v.channel_clicked("#eng");
  EXPECT_EQ(f.current(), "#eng");
  f.v.channel_marker_pressed("#eng");
  EXPECT_TRUE(f.v.open_groups.contains("#eng"));
  EXPECT_EQ(f.current(), "#eng");
  // Moves off #eng first; otherwise the check that the marker opens nothing would pass even if it
  // opened #eng.
  f.v.channel_clicked("#dev");
  f.v.channel_marker_pressed("#eng");
  EXPECT_FALSE(f.v.open_groups.contains("#eng"));
  EXPECT_EQ(f.current(), "#dev") << "the marker opens nothing";
  // Each click flips its key, so "guests:closed" goes in and out again and "bob" remains. #eng had
  // already left the set through its marker.
  f.v.fold_clicked("guests:closed");
  f.v.fold_clicked("bob");
  f.v.fold_clicked("guests:closed");
  EXPECT_EQ(f.v.open_groups, (std::set<std::string, std::less<>>{"bob"}));
  f.v.channel_right_pressed("#eng", 1, 2);
  f.v.close_side_menu();
  EXPECT_FALSE(f.v.side_menu);
}

TEST(SidebarListeners, SteppingWalksTheDrawnRows) {
  SidebarFixture f;
  // #eng closed: its sub-channel is not drawn, so stepping skips it.
  f.v.open("#dev");
  f.v.step_conversation(1);
  EXPECT_EQ(f.current(), "#eng");
  f.v.step_conversation(1);
  EXPECT_EQ(f.current(), "#dev") << "wraps past the last row";
  // With the group open the rows are #dev, #eng and #eng/api, so the same step from #eng now
  // reaches the sub-channel instead of wrapping.
  f.v.channel_marker_pressed("#eng");
  f.v.open("#eng");
  f.v.step_conversation(1);
  EXPECT_EQ(f.current(), "#eng/api");
}

}  // namespace
}  // namespace velk::desktop

namespace velk::desktop {
namespace {

TEST(DetailsDrag, FollowsThePointerAndWritesOncePerRelease) {
  testing::AppFixture f;
  AppView& v = f.start(f.server_settings());
  const std::filesystem::path state = f.home.path() / "desktop-state.toml";
  v.move_pointer(1200, 100);
  EXPECT_FALSE(v.details_width) << "no drag, no width";
  v.save_details_width();
  EXPECT_FALSE(std::filesystem::exists(state)) << "a release without a drag writes nothing";

  v.press_details_edge();
  // The width is the window's width less the pointer's x, held between 200 and 560. Here 1200 -
  // 1199 = 1 becomes 200, then 1200 - 10 = 1190 becomes 560, and 1200 - 900 = 300 is kept as it
  // is.
  v.move_pointer(1200, 1199);
  EXPECT_EQ(v.details_width, 200.0f);
  v.move_pointer(1200, 10);
  EXPECT_EQ(v.details_width, 560.0f);
  v.move_pointer(1200, 900);
  // Set by hand to show that the release ends a selection along with the drag.
  v.selecting = true;
  v.save_details_width();
  EXPECT_FALSE(v.details_dragging);
  EXPECT_FALSE(v.selecting);
  EXPECT_EQ(Layout::load(f.home.path()), 300.0f);
  // With the file gone, a second write would bring it back and be noticed. It also means that the
  // 300 loaded after the next press and release comes from a new write.
  std::filesystem::remove(state);
  v.save_details_width();
  EXPECT_FALSE(std::filesystem::exists(state)) << "one write per drag";

  // A press released where it was writes the width it has.
  v.press_details_edge();
  v.save_details_width();
  EXPECT_EQ(Layout::load(f.home.path()), 300.0f);

  std::filesystem::remove(state);
  std::filesystem::create_directory(state);
  testing::LogCapture log(APP_TARGET);
  v.press_details_edge();
  // 1200 - 950 gives 250, which differs from the stored 300, so the last check shows that the new
  // width outlives the failed write.
  v.move_pointer(1200, 950);
  v.save_details_width();
  EXPECT_EQ(log.count("WARN couldn't keep the details panel's width: "), 1u);
  EXPECT_EQ(v.details_width, 250.0f);
}

}  // namespace
}  // namespace velk::desktop
