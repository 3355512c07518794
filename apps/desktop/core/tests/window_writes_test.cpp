#include <gtest/gtest.h>

#include <fstream>

#include "app_fixture.hpp"
#include "log_capture.hpp"
#include "velk/desktop/state.hpp"

namespace velk::desktop {
namespace {

using testing::AppFixture;
using testing::LogCapture;

struct Writes : AppFixture {
  AppView* v = nullptr;
  Writes() { v = &start(server_settings()); }
  bool written() const { return std::filesystem::exists(state_path(home.path())); }
};

TEST(WindowWrites, TheEdgeDragClampsAndTheReleaseKeepsIt) {
  Writes f;
  struct Case {
    float x;
    float want;
  };
  // Viewport 1000 px: far left, far right, in between.
  for (Case c : {Case{10, 560}, Case{990, 200}, Case{700, 300}}) {
    f.v->press_details_edge();
    const std::size_t redraws = f.sink.redraws;
    EXPECT_TRUE(f.v->move_pointer(1000, c.x));
    EXPECT_GT(f.sink.redraws, redraws);
    f.v->save_details_width();
    EXPECT_FALSE(f.v->details_dragging);
    EXPECT_EQ(Layout::load(f.home.path()), c.want);
  }
  // Without the drag a move changes nothing.
  EXPECT_FALSE(f.v->move_pointer(1000, 10));
  EXPECT_EQ(f.v->details_width, 300);
}

TEST(WindowWrites, AReleaseWritesOnlyADraggedWidth) {
  Writes f;
  ASSERT_FALSE(f.v->details_width);
  // An edge press and release with no width yet: nothing to write.
  f.v->press_details_edge();
  f.v->save_details_width();
  EXPECT_FALSE(f.written());
  // A selection drag's release writes nothing and ends the selection drag.
  f.v->details_width = 321;
  f.v->selecting = true;
  f.v->save_details_width();
  EXPECT_FALSE(f.v->selecting);
  EXPECT_FALSE(f.written());
  // An edge press without a move writes the width that is set.
  f.v->press_details_edge();
  const std::size_t redraws = f.sink.redraws;
  f.v->save_details_width();
  EXPECT_EQ(Layout::load(f.home.path()), 321);
  EXPECT_EQ(f.sink.redraws, redraws);
}

TEST(WindowWrites, FailedWritesWarnAndKeepTheChange) {
  Writes f;
  std::ofstream(f.home.path() / "plain") << "x";
  f.v->settings.home = f.home.path() / "plain" / "home";
  LogCapture log(APP_TARGET);
  f.v->press_details_edge();
  f.v->move_pointer(1000, 600);
  f.v->save_details_width();
  f.v->keep_recent_emoji("👍");
  EXPECT_EQ(f.v->details_width, 400);
  EXPECT_EQ(f.v->recent_emoji.front(), "👍");
  std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  const std::string file = (f.v->settings.home / "desktop-state.toml").string();
  EXPECT_TRUE(lines[0].starts_with("WARN couldn't keep the details panel's width: writing " + file)) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("WARN couldn't keep recent emoji: writing " + file)) << lines[1];
}

TEST(WindowWrites, AnUnreadableStateFileIsRewrittenWithAWarning) {
  Writes f;
  const std::filesystem::path path = state_path(f.home.path());
  std::ofstream(path) << "emoji = [\"\xff\"";
  LogCapture log(APP_TARGET);
  f.v->keep_recent_emoji("🎉");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"WARN rewriting " + path.string() + ", which could not be read"}));
  EXPECT_EQ(Recent::load(f.home.path()), (std::vector<std::string>{"🎉"}));
  // A readable file is rewritten without a word.
  f.v->keep_recent_emoji("👍");
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(Recent::load(f.home.path()), (std::vector<std::string>{"👍", "🎉"}));
}

}  // namespace
}  // namespace velk::desktop
