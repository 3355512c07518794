#pragma once

// The text field's keys: the bindings of the key context "TextInput" and
// the field's handler of each text_input action.

#include <array>

#include "velk/desktop/input/text_input.hpp"
#include "velk/desktop/keys/dispatch.hpp"
#include "velk/desktop/keys/keymap.hpp"

namespace velk::desktop::input {

using keys::Action;

// In the order they are added. Rows 13 and 15 repeat rows 12 and 14: the
// line-start and line-end keys go to the whole text's ends, as Home and End.
inline constexpr std::array<keys::KeyBinding, 24> BINDINGS{{
    {"backspace", Action::TextInputBackspace, "TextInput"},
    {"ctrl-backspace", Action::TextInputBackspaceWord, "TextInput"},
    {"ctrl-shift-backspace", Action::TextInputBackspaceLine, "TextInput"},
    {"ctrl-left", Action::TextInputWordLeft, "TextInput"},
    {"ctrl-right", Action::TextInputWordRight, "TextInput"},
    {"delete", Action::TextInputDelete, "TextInput"},
    {"left", Action::TextInputLeft, "TextInput"},
    {"right", Action::TextInputRight, "TextInput"},
    {"shift-left", Action::TextInputSelectLeft, "TextInput"},
    {"shift-right", Action::TextInputSelectRight, "TextInput"},
    {"ctrl-a", Action::TextInputSelectAll, "TextInput"},
    {"home", Action::TextInputHome, "TextInput"},
    {"home", Action::TextInputHome, "TextInput"},
    {"end", Action::TextInputEnd, "TextInput"},
    {"end", Action::TextInputEnd, "TextInput"},
    {"ctrl-v", Action::TextInputPaste, "TextInput"},
    {"ctrl-c", Action::TextInputCopy, "TextInput"},
    {"ctrl-x", Action::TextInputCut, "TextInput"},
    {"enter", Action::TextInputSubmit, "TextInput"},
    {"shift-enter", Action::TextInputNewLine, "TextInput"},
    {"up", Action::TextInputOlder, "TextInput"},
    {"down", Action::TextInputNewer, "TextInput"},
    {"tab", Action::TextInputNext, "TextInput"},
    {"shift-tab", Action::TextInputPrevious, "TextInput"},
}};

proto::Status bind_keys(keys::Keymap& keymap);

// The field's answer to `action`: GoesOn for actions it has no handler of,
// and for Copy (and Cut) that copied nothing.
keys::Outcome handle(TextInput& field, Action action);

// The field as an action target on the focus path.
class FieldTarget final : public keys::ActionTarget {
 public:
  explicit FieldTarget(TextInput& field) : field_(&field) {}
  keys::Outcome handle(Action action) override { return input::handle(*field_, action); }

 private:
  TextInput* field_;
};

}  // namespace velk::desktop::input
