/*
 * Finds an action by its text name; the position in ACTION_NAMES is the enum value, so both must
 * keep the same order.
 */
#include "velk/desktop/keys/action.hpp"

namespace velk::desktop::keys {

std::optional<Action> action_from_name(std::string_view name) {
  for (std::size_t i = 0; i < ACTION_COUNT; ++i) {
    if (ACTION_NAMES[i] == name) return static_cast<Action>(i);
  }
  return std::nullopt;
}

std::optional<Action> build_action(std::string_view name, const proto::json::Value&) { return action_from_name(name); }

}  // namespace velk::desktop::keys
