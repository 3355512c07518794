// The channel header's view fed from the window, and its clicks back.

#include "app/app_view_model.hpp"
#include "velk/desktop/view/channel_header.hpp"

namespace velk::desktop::ui {

void AppViewModel::connect_header() {
  connect(&header_, &HeaderView::clicked, this,
          [this](const QString& id) { view::click_header(*view_, id.toStdString()); });
}

void AppViewModel::sync_header() { header_.set(view::channel_header(*view_), view::guest_prompt_bar(*view_)); }

}  // namespace velk::desktop::ui
