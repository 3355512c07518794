/*
 * Applies the user's presses and hovers in the sidebar to the view. A handler changes the chat or
 * the view's own state and then redraws, or passes the press on to the method that opens a
 * conversation, switches organisation or tracks a hovered person. Channel markers and fold rows
 * share one set of keys, open_groups. Folded sections and pins are also saved under the home
 * setting.
 */
#include <algorithm>
#include <string>

#include "velk/core/logging.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/state.hpp"
#include "velk/desktop/view/person.hpp"

namespace velk::desktop {

namespace {

// Two calls with the same key cancel out. A std::string is built only when the key is added.
void flip(std::set<std::string, std::less<>>& keys, std::string_view key) {
  if (auto it = keys.find(key); it != keys.end()) {
    keys.erase(it);
  } else {
    keys.emplace(key);
  }
}

}  // namespace

void AppView::shelf_clicked(chat::SidebarSection section) {
  const std::vector<chat::SidebarSection> folded = chat.folded_sections();
  chat.set_section_folded(section, std::ranges::find(folded, section) == folded.end());
  // A failed save is only logged; the section stays folded or unfolded in the running chat.
  if (proto::Status saved = Folded::save(chat.folded_sections(), settings.home); !saved)
    core::logger(APP_TARGET)->warn("keeping the sidebar's folded parts: {}", saved.error().display());
  redraw();
}

void AppView::channel_clicked(std::string_view name) { open(name); }

void AppView::channel_right_pressed(std::string_view name, float x, float y) {
  side_menu = SideMenu{std::string(name), WindowPoint{x, y}};
  redraw();
}

void AppView::channel_marker_pressed(std::string_view name) {
  flip(open_groups, name);
  redraw();
}

void AppView::fold_clicked(std::string_view key) {
  flip(open_groups, key);
  redraw();
}

void AppView::org_clicked(std::string_view name) {
  switch_organisation(name);
  redraw();
}

void AppView::side_menu_star(std::string_view name, bool pinned_now) {
  side_menu.reset();
  // pinned_now is the state before the press, so its opposite is set. Unlike a fold, a failed save
  // is shown as a notice.
  chat.set_pinned(name, !pinned_now);
  if (proto::Status saved = Pins::save(chat.pinned, settings.home); !saved) notice = saved.error().display();
  redraw();
}

void AppView::close_side_menu() {
  if (!side_menu) return;
  side_menu.reset();
  redraw();
}

void AppView::hover_person(std::string_view nick, std::optional<std::string_view> second, bool hovered) {
  view::hover_person(*this, ports_.clock, nick, second, hovered);
}

}  // namespace velk::desktop
