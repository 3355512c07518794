/*
 * Follows a drag of the details panel's edge and stores the resulting width. Moves change the
 * width in memory only, and the end of the drag writes it to disk once. details_dragging links the
 * two: without it, moves are ignored and nothing is saved.
 */
#include "velk/core/logging.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/state.hpp"
#include "velk/desktop/view/frame.hpp"

namespace velk::desktop {

void AppView::details_drag_move(float window_width, float x) {
  if (!details_dragging) return;
  details_width = view::details_drag_width(window_width, x);
  redraw();
}

void AppView::save_details_width() {
  // Reads and clears the flag in one step, so a second call saves nothing. The selecting flag is
  // cleared even when no drag was under way.
  const bool dragged = std::exchange(details_dragging, false);
  selecting = false;
  if (!dragged || !details_width) return;
  if (proto::Status saved = Layout::save(settings.home, *details_width); !saved)
    core::logger(APP_TARGET)->warn("couldn't keep the details panel's width: {}", saved.error().display());
}

}  // namespace velk::desktop
