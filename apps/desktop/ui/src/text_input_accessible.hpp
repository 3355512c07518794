#pragma once

// The text field's accessibility: role EditableText (with the password
// state when masked) and the field's label as its name, and a text
// interface over what the field shows (bullets for a password).

namespace velk::desktop::ui {

class TextInputItem;

// Puts the item's interface ahead of Qt Quick's; call once the QML engine
// has loaded QtQuick (the first field's completion does).
void install_text_input_accessibility();

// Marks the item accessible to Qt Quick's tree with its role and name.
void sync_accessible(TextInputItem& item);

}  // namespace velk::desktop::ui
