// The channel header's view fed from the window, and its clicks back.

#include "app/app_view_model.hpp"
#include "theme_object.hpp"
#include "velk/desktop/view/channel_header.hpp"

namespace velk::desktop::ui {

void AppViewModel::connect_header() {
  connect(&header_, &HeaderView::clicked, this,
          [this](const QString& id) { view::click_header(*view_, id.toStdString()); });
  // The colours are the palette's when built.
  connect(&Theme::instance(), &Theme::changed, this, &AppViewModel::sync_header);
}

void AppViewModel::sync_header() { header_.set(view::channel_header(*view_), view::guest_prompt_bar(*view_)); }

}  // namespace velk::desktop::ui
