/*
 * Registers the text input's key bindings and carries out each action on a TextInput, reporting
 * whether the key press was used up.
 */
#include "velk/desktop/input/keys.hpp"

namespace velk::desktop::input {

proto::Status bind_keys(keys::Keymap& keymap) { return keys::add_bindings(keymap, BINDINGS); }

keys::Outcome handle(TextInput& f, Action action) {
  bool taken = true;
  switch (action) {
    // The deleting and moving methods return true even when the text didn't change, so backspace
    // at the start of the text is still Handled.
    case Action::TextInputBackspace: taken = f.backspace(); break;
    case Action::TextInputBackspaceWord: taken = f.backspace_word(); break;
    case Action::TextInputBackspaceLine: taken = f.backspace_line(); break;
    case Action::TextInputWordLeft: taken = f.word_left(); break;
    case Action::TextInputWordRight: taken = f.word_right(); break;
    case Action::TextInputDelete: taken = f.delete_forward(); break;
    case Action::TextInputLeft: taken = f.left(); break;
    case Action::TextInputRight: taken = f.right(); break;
    case Action::TextInputSelectLeft: taken = f.select_left(); break;
    case Action::TextInputSelectRight: taken = f.select_right(); break;
    case Action::TextInputSelectAll: taken = f.select_all(); break;
    case Action::TextInputHome: taken = f.home(); break;
    case Action::TextInputEnd: taken = f.end(); break;
    case Action::TextInputPaste: taken = f.paste(); break;
    // Copy returns false with no selection or in a masked field, and the key press then goes on.
    case Action::TextInputCopy: taken = f.copy(); break;
    // Cut differs from copy in a masked field: it returns true, so the key press stops here.
    case Action::TextInputCut: taken = f.cut(); break;
    case Action::TextInputSubmit: taken = f.submit(); break;
    case Action::TextInputOlder: taken = f.older(); break;
    case Action::TextInputNewLine: taken = f.new_line(); break;
    case Action::TextInputNewer: taken = f.newer(); break;
    case Action::TextInputNext: taken = f.next(); break;
    case Action::TextInputPrevious: taken = f.previous(); break;
    // An action without a case above goes on untouched.
    default: taken = false; break;
  }
  return taken ? keys::Outcome::Handled : keys::Outcome::GoesOn;
}

}  // namespace velk::desktop::input
