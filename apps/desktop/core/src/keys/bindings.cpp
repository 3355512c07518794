/*
 * Adds the window's key rows to a keymap, WINDOW_COPY last so that it wins ties, and stops at the
 * first failure.
 */
#include "velk/desktop/keys/bindings.hpp"

namespace velk::desktop::keys {

proto::Status bind_window_keys(Keymap& keymap) {
  if (auto added = add_bindings(keymap, WINDOW_BINDINGS); !added) return added;
  return add_bindings(keymap, std::span(&WINDOW_COPY, 1));
}

}  // namespace velk::desktop::keys
