/*
 * Checks the TOML file under the home directory in which Folded, Layout, Pins and Recent each keep
 * one key. A load gives an empty list or no width when its value is missing or unusable. A save
 * rewrites its own key and keeps the others, as long as the file parses. Raw text is compared as
 * well as loaded values, so the format on disk is fixed too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"
#include "velk/desktop/state.hpp"

namespace fs = std::filesystem;
using namespace velk::desktop;
using velk::testing::mode_of;
using velk::testing::read_text;
using velk::testing::TempDir;
using velk::testing::write_text;

class StateFile : public ::testing::Test {
 protected:
  fs::path file() const { return state_path(home.path()); }
  TempDir home;
};

TEST_F(StateFile, NoFileGivesDefaultsAndAFirstSaveHoldsOneKey) {
  EXPECT_TRUE(Folded::load(home.path()).empty());
  EXPECT_EQ(Layout::load(home.path()), std::nullopt);
  EXPECT_TRUE(Pins::load(home.path()).empty());
  EXPECT_TRUE(Recent::load(home.path()).empty());
  std::vector<std::string> pins{"#b", "ana"};
  ASSERT_TRUE(Pins::save(pins, home.path()));
  EXPECT_EQ(read_text(file()), "pins = [\"#b\", \"ana\"]\n");
  // Only the owner may read or write the file.
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_EQ(Pins::load(home.path()), pins);
}

TEST_F(StateFile, FoldedInSidebarOrder) {
  // The duplicate counts once, nope is unknown and Agents fails on its capital letter. The result
  // follows sidebar order, not file order.
  write_text(file(), "folded = [\"guests\", \"starred\", \"guests\", \"nope\", \"Agents\"]\n");
  EXPECT_EQ(Folded::load(home.path()), (std::vector{SidebarSection::Starred, SidebarSection::Guests}));
  ASSERT_TRUE(Folded::save({}, home.path()));
  EXPECT_EQ(read_text(file()), "folded = []\n");
  std::vector sections{SidebarSection::Agents, SidebarSection::Direct};
  ASSERT_TRUE(Folded::save(sections, home.path()));
  EXPECT_EQ(read_text(file()), "folded = [\"agents\", \"direct\"]\n");
  for (auto s : SIDEBAR_SECTIONS) EXPECT_EQ(sidebar_section_from_name(wire_name(s)), s);
}

TEST_F(StateFile, WrongTypesAndSyntaxErrors) {
  // A wrong type costs only its own key: pins is lost while the other three still load. The width
  // may be written as an integer.
  write_text(file(), "pins = 3\nfolded = [\"direct\"]\ndetails_width = 300\nemoji = [\"🙂\", \"👍\"]\n");
  EXPECT_TRUE(Pins::load(home.path()).empty());
  EXPECT_EQ(Folded::load(home.path()), std::vector{SidebarSection::Direct});
  EXPECT_EQ(Layout::load(home.path()), 300.0F);
  EXPECT_EQ(Recent::load(home.path()), (std::vector<std::string>{"🙂", "👍"}));

  // One element of the wrong type empties the whole list; the valid a isn't kept.
  write_text(file(), "pins = [\"a\", 1]\n");
  EXPECT_TRUE(Pins::load(home.path()).empty());

  // The unclosed array breaks the whole file, so the emoji line is lost with it. The save below
  // then leaves just its own key.
  write_text(file(), "folded = [\"direct\"\nemoji = [\"🙂\"]\n");
  EXPECT_TRUE(Folded::load(home.path()).empty());
  EXPECT_TRUE(Recent::load(home.path()).empty());
  ASSERT_TRUE(Layout::save(home.path(), 320.0F));
  EXPECT_EQ(read_text(file()), "details_width = 320.0\n");
}

TEST_F(StateFile, ForeignKeysSurviveAndKeysAreSorted) {
  write_text(file(),
             "pins = [\"x\"]\nzz_when = 2024-05-01T10:20:30Z\n[[zz_tables]]\nname = \"one\"\n[[zz_tables]]\n"
             "name = \"two\"\nsub = { a = [1, 2] }\n");
  ASSERT_TRUE(Recent::save(std::vector<std::string>{"🙂"}, home.path()));
  // The float is widened to a double before it is written, which is why the text below reads
  // 250.3000030517578.
  ASSERT_TRUE(Layout::save(home.path(), 250.3F));
  ASSERT_TRUE(Folded::save(std::vector{SidebarSection::Guests}, home.path()));
  auto table = load_state_table(home.path());
  std::vector<std::string> keys;
  for (const auto& e : table.entries()) keys.push_back(e.key);
  // Sorted, with the tables after the plain keys as TOML needs.
  EXPECT_EQ(keys, (std::vector<std::string>{"details_width", "emoji", "folded", "pins", "zz_when", "zz_tables"}));
  std::string text = read_text(file());
  EXPECT_NE(text.find("details_width = 250.3000030517578\n"), std::string::npos) << text;
  EXPECT_NE(text.find("zz_when = 2024-05-01T10:20:30Z"), std::string::npos) << text;
  ASSERT_TRUE(table.find("zz_tables"));
  EXPECT_EQ(table.find("zz_tables")->as_array().size(), 2u);
  EXPECT_EQ(Pins::load(home.path()), std::vector<std::string>{"x"});
}

TEST_F(StateFile, WidthsAreFiniteAndInRange) {
  struct Case {
    std::string text;
    std::optional<float> width;
  };
  // Finite numbers, integers included, are clamped to 200 through 560, while nan, the infinities
  // and a quoted number count as no width.
  for (const Case& c : {Case{"nan", std::nullopt}, Case{"inf", std::nullopt}, Case{"-inf", std::nullopt},
                        Case{"-5.0", 200.0F}, Case{"10000", 560.0F}, Case{"9223372036854775807", 560.0F},
                        Case{"1e300", 560.0F}, Case{"\"300\"", std::nullopt}, Case{"333.5", 333.5F}}) {
    write_text(file(), "details_width = " + c.text + "\n");
    EXPECT_EQ(Layout::load(home.path()), c.width) << c.text;
  }
}

TEST(StateFileHome, MissingHomeFailsWithoutCreatingIt) {
  TempDir base;
  fs::path home = base / "missing";
  auto r = Pins::save(std::vector<std::string>{"a"}, home);
  ASSERT_FALSE(r);
  // rfind at position 0 is a prefix test, which leaves the reason after the path open.
  EXPECT_EQ(r.error().display().rfind("writing " + state_path(home).string() + ": ", 0), 0u) << r.error().display();
  EXPECT_FALSE(fs::exists(home));
}

TEST(RecentPush, MovesToFrontAndKeepsEighteen) {
  std::vector<std::string> list{"a", "b", "c", "d"};
  Recent::push(list, "c");
  EXPECT_EQ(list, (std::vector<std::string>{"c", "a", "b", "d"}));
  std::vector<std::string> full;
  for (int i = 0; i < 18; ++i) full.push_back(std::to_string(i));
  Recent::push(full, "new");
  ASSERT_EQ(full.size(), 18u);
  EXPECT_EQ(full.front(), "new");
  // The list held 0 to 17, so putting new in front pushes 17 out.
  EXPECT_EQ(full.back(), "16");
  // Both copies of x are removed before it goes to the front, so a push also clears older
  // duplicates of its value.
  std::vector<std::string> dupes{"x", "y", "x"};
  Recent::push(dupes, "x");
  EXPECT_EQ(dupes, (std::vector<std::string>{"x", "y"}));
}
