/*
 * Fills the shell's keymap with the picker and window bindings, then registers the
 * application-level handlers. The first binding step that fails returns its status at once: no
 * handler is registered then, and bindings made before it stay in the keymap.
 */
#include "actions.hpp"

#include "launch.hpp"
#include "velk/desktop/keys/bindings.hpp"
#include "velk/desktop/pickers/keys.hpp"

namespace velk::desktop::ui {

proto::Status install_actions(Shell& shell) {
  auto& keymap = shell.keymap();
  if (auto bound = switcher::bind_keys(keymap); !bound) return bound;
  if (auto bound = compose::bind_keys(keymap); !bound) return bound;
  if (auto bound = keys::bind_window_keys(keymap); !bound) return bound;
  auto& app = shell.application_handlers();
  app.on(keys::Action::Quit, [&shell] { shell.quit(); });
  app.on(keys::Action::Hide, [&shell] { shell.hide(); });
  app.on(keys::Action::HideOthers, [&shell] { shell.hide_others(); });
  app.on(keys::Action::ShowAll, [&shell] { shell.show_all(); });
  app.on(keys::Action::CheckForUpdates, [&shell] { shell.check_for_updates(); });
  return {};
}

}  // namespace velk::desktop::ui
