#pragma once

// The main window's desktop side: the address opener and the window port.

#include <string>

#include "velk/desktop/app/ports.hpp"

namespace velk::desktop::ui {

class Shell;

// The one caller of the desktop's opener; reached only through
// open_address.
class QtUrlOpener final : public UrlOpener {
 public:
  void open_url(const std::string& address) override;
};

class ShellWindow final : public WindowPort {
 public:
  explicit ShellWindow(Shell& shell) : shell_(shell) {}
  void activate() override;
  void show_font_licence() override;

 private:
  Shell& shell_;
};

}  // namespace velk::desktop::ui
