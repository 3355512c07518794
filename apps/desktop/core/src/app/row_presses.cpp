// Presses on timeline rows that change only the timeline.

#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/timeline/refresh.hpp"

namespace velk::desktop {

void AppView::press_run_header(std::string_view key) {
  toggle_run(expanded_runs, key);
  refresh();
}

}  // namespace velk::desktop
