#pragma once

// The clipboard port on Qt's regular clipboard; the X11 primary selection is
// never read or written.

#include "velk/desktop/clipboard.hpp"

namespace velk::desktop::ui {

class QtClipboard final : public Clipboard {
 public:
  ClipboardContents read() override;
  void write_text(std::string_view text) override;
};

// The process's one instance.
QtClipboard& qt_clipboard();

}  // namespace velk::desktop::ui
