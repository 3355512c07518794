#pragma once

// The application's keyboard: the pickers' keys, the window shortcuts, the
// copy key outside text fields and the application-level handlers. The
// menus follow once the window exists (install_menu_bar).

#include "velk/proto/error.hpp"

namespace velk::desktop::ui {

class Shell;

// Once, during the launch; fails only on a binding that does not parse.
proto::Status install_actions(Shell& shell);

}  // namespace velk::desktop::ui
