#pragma once

// A timeline row's view as the row delegates read it: a row value of
// nested maps and element values, texts as view::InteractiveText for
// MessageText.

#include <QVariantMap>

#include "velk/desktop/view/message_row.hpp"
#include "view/row_value.hpp"

namespace velk::desktop {
class AppView;
}

namespace velk::desktop::ui {

// The row's view; `view` draws the pieces that read the window's state
// (the sender badge, the reply preview, shared files). A message with an
// id says `hasTools`; its tools stay out of the value that each delegate
// copies (tools_map).
RowValue row_value(const view::MessageRowView& row, AppView& view, std::size_t index);

// The hover tools as the tool bar reads them.
QVariantMap tools_map(const view::RowTools& tools);

}  // namespace velk::desktop::ui
