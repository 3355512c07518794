// The main window's pointer listeners: menus and popovers at the pointer,
// backdrops, the text selection, event runs, the new-pill and drops.

#include "velk/desktop/app/app_view.hpp"

namespace velk::desktop {

void AppView::press_app_left() {
  // Read before the resets, so a press that clears nothing causes no redraw.
  const bool had = selection || message_menu;
  selection.reset();
  message_menu.reset();
  if (had) redraw();
}

void AppView::press_app_any() {
  if (!person_card) return;
  person_card.reset();
  redraw();
}

void AppView::press_message_row(std::size_t row, WindowPoint at) { open_message_menu(row, at); }

bool AppView::press_more(std::size_t row, WindowPoint at) {
  press_message_row(row, at);
  return true;
}

// Always true, which overlay_press passes on for a left press outside the menu.
bool AppView::press_menu_backdrop() {
  message_menu.reset();
  redraw();
  return true;
}

void AppView::press_events(std::string_view run) {
  // The set is changed before refresh, so that refresh already works with the run's new state.
  toggle_run(expanded_runs, run);
  refresh();
  redraw();
}

// The hover card is dropped first, so it does not stay up beside the popover for the pressed
// sender.
bool AppView::press_sender(std::string_view nick, std::optional<std::string> detail, WindowPoint at) {
  person_card.reset();
  popover = PersonPopover{std::string(nick), std::move(detail), at};
  redraw();
  return true;
}

void AppView::press_new_pill() {
  // The scroll needs a sink, but the end flag and the count are set regardless, so the pill's
  // state does not depend on one being there.
  if (ports_.sink) ports_.sink->scroll_to_end();
  list_at_end = true;
  new_count = 0;
  redraw();
}

void AppView::press_shortcuts_backdrop() {
  shortcuts_open = false;
  redraw();
}

// The target goes with the picker, otherwise the message would stay marked for a reaction nobody
// is choosing any more.
void AppView::press_picker_backdrop() {
  emoji_picker.reset();
  emoji_target.reset();
  focus_composer();
  redraw();
}

// Pressing outside returns the focus to the composer, whereas escape drops the same window and
// leaves the focus alone.
void AppView::press_compose_backdrop() {
  compose.reset();
  focus_composer();
  redraw();
}

void AppView::press_switcher_backdrop() {
  switcher.reset();
  focus_composer();
  redraw();
}

void AppView::press_popover_backdrop() {
  popover.reset();
  redraw();
}

void AppView::press_side_menu_backdrop() {
  side_menu.reset();
  redraw();
}

// The paths are moved, not copied, into file sources and shared in the order they were dropped.
void AppView::drop_files(std::vector<std::string> paths) {
  std::vector<FileSource> files;
  files.reserve(paths.size());
  for (std::string& p : paths) files.push_back(FileSource{FileSource::Path{std::move(p)}});
  share_files(std::move(files));
}

}  // namespace velk::desktop
