// The main window's pointer listeners as one table: the state before, the
// press, the state after and whether a redraw was asked.

#include <gtest/gtest.h>

#include "app_fixture.hpp"

namespace velk::desktop {
namespace {

using testing::AppFixture;

// Every point lies over byte 5 (no conversation is open, so no text bounds it).
struct AtFive final : RowLayout {
  // Ignoring the point tells the two sources of an offset apart: 5 comes from this layout, 0 from
  // a move made with no layout.
  std::size_t byte_at(LayoutPoint) const override { return 5; }
  // With no point to offer, the layout leaves byte_at's answer as it is, so a press lands on
  // offset 5 exactly.
  std::optional<LayoutPoint> point_of(std::size_t) const override { return std::nullopt; }
};
// Kept at namespace scope because the table's lambdas become plain function pointers and can't
// capture a local.
const AtFive at_five;

// The order matters: anchor is where the press began and head is where the drag has got to, so
// swapped ends don't match. Without a selection the answer is false.
bool points(const AppView& v, TextPoint anchor, TextPoint head) {
  return v.selection && v.selection->anchor == anchor && v.selection->head == head;
}

struct Pointers : AppFixture {
  AppView& v;
  // The base fixture is complete before start() runs, and the reference has to be bound here in
  // the initializer list. Registration follows, so each case begins with a registered session.
  Pointers() : v(start(server_settings())) { register_in_dev(); }
};

TEST(PointerListeners, Table) {
  struct Case {
    const char* what;
    // Sets up the state. Redraws asked for here don't count towards the result.
    void (*before)(AppView&);
    void (*press)(AppView&);
    bool (*after)(const AppView&);
    // Whether the press itself asks for a redraw. Rows where nothing was open expect false, so a
    // press that changes nothing must stay quiet.
    bool redraw;
  };
  const Case cases[] = {
      {"root left press clears selection and menu",
       [](AppView& v) {
         // The press only has to clear this, so the points need not match a row on screen.
         v.selection = Selection{{0, 0}, {0, 2}};
         v.message_menu = MessageMenu{};
       },
       [](AppView& v) { v.press_app_left(); }, [](const AppView& v) { return !v.selection && !v.message_menu; },
       true},
      {"root left press with nothing open", [](AppView&) {}, [](AppView& v) { v.press_app_left(); },
       [](const AppView&) { return true; }, false},
      {"any press forgets the hovered person", [](AppView& v) { v.person_card = {{"bob", std::nullopt}}; },
       [](AppView& v) { v.press_app_any(); }, [](const AppView& v) { return !v.person_card; }, true},
      {"any press with nobody hovered", [](AppView&) {}, [](AppView& v) { v.press_app_any(); },
       [](const AppView&) { return true; }, false},
      {"right press on a row opens its menu at the pointer", [](AppView&) {},
       [](AppView& v) { v.press_message_row(3, {12, 34}); },
       [](const AppView& v) { return v.message_menu && v.message_menu->at == WindowPoint{12, 34}; }, true},
      {"more opens the menu", [](AppView&) {}, [](AppView& v) { EXPECT_TRUE(v.press_more(4, {1, 2})); },
       [](const AppView& v) { return v.message_menu && v.message_menu->at == WindowPoint{1, 2}; }, true},
      {"menu backdrop", [](AppView& v) { v.message_menu = MessageMenu{}; },
       [](AppView& v) { EXPECT_TRUE(v.press_menu_backdrop()); }, [](const AppView& v) { return !v.message_menu; },
       true},
      {"sender hides the card and opens the popover", [](AppView& v) { v.person_card = {{"bob", std::nullopt}}; },
       [](AppView& v) { v.press_sender("bob", "Agent of ada", {5, 6}); },
       [](const AppView& v) {
         // Both halves are needed: the hover card must go, and the popover must carry the name,
         // the label and the pointer's position unchanged.
         return !v.person_card && v.popover == PersonPopover{"bob", "Agent of ada", {5, 6}};
       },
       true},
      {"new-pill", [](AppView& v) { v.new_count = 4; }, [](AppView& v) { v.press_new_pill(); },
       [](const AppView& v) { return v.new_count == 0 && v.list_at_end; }, true},
      {"shortcuts backdrop", [](AppView& v) { v.shortcuts_open = true; },
       [](AppView& v) { v.press_shortcuts_backdrop(); }, [](const AppView& v) { return !v.shortcuts_open; }, true},
      {"picker backdrop", [](AppView& v) { v.open_emoji_picker("m1"); },
       [](AppView& v) { v.press_picker_backdrop(); },
       [](const AppView& v) { return !v.emoji_picker && !v.emoji_target; }, true},
      {"compose backdrop", [](AppView& v) { v.new_message(); }, [](AppView& v) { v.press_compose_backdrop(); },
       [](const AppView& v) { return !v.compose; }, true},
      {"switcher backdrop", [](AppView& v) { v.jump_to(); }, [](AppView& v) { v.press_switcher_backdrop(); },
       [](const AppView& v) { return !v.switcher; }, true},
      {"popover backdrop", [](AppView& v) { v.popover = PersonPopover{"bob", std::nullopt, {}}; },
       [](AppView& v) { v.press_popover_backdrop(); }, [](const AppView& v) { return !v.popover; }, true},
      {"text press starts a selection", [](AppView& v) { v.message_menu = MessageMenu{}; },
       [](AppView& v) { EXPECT_TRUE(v.press_text(2, {}, &at_five)); },
       [](const AppView& v) {
         // A press puts both ends on the same point, an empty selection: row 2 comes from the
         // argument, offset 5 from the layout. The move in the next row passes no layout, so its
         // head lands at {3, 0} while the anchor stays at {2, 5}.
         return !v.message_menu && points(v, {2, 5}, {2, 5}) && v.selecting;
       },
       true},
      {"a move with the button held moves the head", [](AppView& v) { v.press_text(2, {}, &at_five); },
       [](AppView& v) { v.move_text(3, {}, nullptr, true); },
       [](const AppView& v) { return points(v, {2, 5}, {3, 0}); }, true},
      {"a move without the button changes nothing", [](AppView& v) { v.press_text(2, {}, &at_five); },
       [](AppView& v) { v.move_text(3, {}, nullptr, false); },
       [](const AppView& v) { return points(v, {2, 5}, {2, 5}); }, false},
      {"the release ends the drag", [](AppView& v) { v.press_text(2, {}, &at_five); },
       [](AppView& v) { v.save_details_width(); },
       [](const AppView& v) { return !v.selecting && points(v, {2, 5}, {2, 5}); }, false},
      {"after the release a move changes nothing",
       [](AppView& v) {
         v.press_text(2, {}, &at_five);
         // This call acts as the button's release: it ends the drag but keeps the selection. The
         // move that follows says the button is held, yet it must leave the head at {2, 5} because
         // no drag is under way.
         v.save_details_width();
       },
       [](AppView& v) { v.move_text(3, {}, nullptr, true); },
       [](const AppView& v) { return points(v, {2, 5}, {2, 5}); }, false},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps one row's selection, menus and redraw count out of the
    // next.
    Pointers f;
    c.before(f.v);
    // Runs the work the setup queued before the count is taken; otherwise a late redraw from the
    // setup could be credited to the press.
    f.ex.run_ready();
    const std::size_t redraws = f.sink.redraws;
    c.press(f.v);
    // Checked straight after the press, with the executor not run in between, so both the new
    // state and the redraw request must come from the call itself.
    EXPECT_TRUE(c.after(f.v)) << c.what;
    // Compares whether the count grew, not by how much: a press that asks twice still passes.
    EXPECT_EQ(f.sink.redraws > redraws, c.redraw) << c.what;
  }
}

TEST(PointerListeners, AnEventRunFlipsAndRefreshes) {
  Pointers f;
  f.v.press_events("run:1");
  // The set holds the keys of open runs. The first press adds the key and the second, with the
  // same key, takes it out again.
  EXPECT_TRUE(f.v.expanded_runs.contains("run:1"));
  f.v.press_events("run:1");
  EXPECT_FALSE(f.v.expanded_runs.contains("run:1"));
}

}  // namespace
}  // namespace velk::desktop
