// The window state the user arranges that outlives the window: the details
// pane's width from the edge drag, and the recent emoji.

#include <algorithm>

#include "velk/core/logging.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/state.hpp"

namespace velk::desktop {

void AppView::press_details_edge() { details_dragging = true; }

bool AppView::move_pointer(float viewport_width, float x) {
  if (!details_dragging) return false;
  details_width = std::clamp(viewport_width - x, MIN_DETAILS_WIDTH, MAX_DETAILS_WIDTH);
  redraw();
  return true;
}

void AppView::save_details_width() {
  const bool dragged = details_dragging;
  details_dragging = false;
  selecting = false;
  if (!dragged || !details_width) return;
  if (proto::Status saved = Layout::save(settings.home, *details_width); !saved)
    core::logger(APP_TARGET)->warn("couldn't keep the details panel's width: {}", saved.error().display());
}

void AppView::keep_recent_emoji(std::string_view emoji) {
  Recent::push(recent_emoji, emoji);
  if (proto::Status saved = Recent::save(recent_emoji, settings.home); !saved)
    core::logger(APP_TARGET)->warn("couldn't keep recent emoji: {}", saved.error().display());
}

}  // namespace velk::desktop
