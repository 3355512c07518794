/*
 * Presents a text input item to assistive technology: its name, state, place on screen and
 * editable text. Three kinds of offset meet here: UTF-16 units of the display text, which
 * accessibility callers use, bytes of the UTF-8 display text, and bytes of the stored text, which
 * the editor uses. The two private helpers at the end of the class convert between the outer
 * kinds, taking masking into account. The item's input is fetched anew on each call and may be
 * absent, in which case queries give neutral answers and edits do nothing.
 */
#include "text_input_accessible.hpp"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QtQml/qqml.h>

#include <string>

#include "text_input_item.hpp"

namespace velk::desktop::ui {
namespace {

QString qstring(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Decodes the prefix and counts its units, so the byte count should fall between characters: 3
// bytes of an "a" and a two-byte letter give 2. Counts past the end are clamped.
int utf16_of_prefix(std::string_view text, std::size_t bytes) {
  return static_cast<int>(qstring(text.substr(0, std::min(bytes, text.size()))).size());
}

// Steps over whole characters, taking each length from the lead byte; a four-byte character counts
// as two units, a surrogate pair. A position inside a pair moves to its end: for an "a" followed
// by a four-byte emoji, 2 units give byte 5. Zero or negative positions give 0.
std::size_t bytes_of_utf16(std::string_view text, int units) {
  std::size_t i = 0;
  int seen = 0;
  while (i < text.size() && seen < units) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t len = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    seen += len == 4 ? 2 : 1;
    i += len;
  }
  // A sequence cut short at the end of the text could carry i past it.
  return std::min(i, text.size());
}

// Everything here counts in UTF-16 units of the display text.
class TextInputAccessible final : public QAccessibleObject, public QAccessibleTextInterface {
 public:
  explicit TextInputAccessible(TextInputItem* item) : QAccessibleObject(item) {}

  [[nodiscard]] TextInputItem* item() const { return static_cast<TextInputItem*>(object()); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast matters: with two base classes the text interface sits at its own address, and the
    // caller gets only a void pointer.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleObject::interface_cast(type);
  }

  [[nodiscard]] QWindow* window() const override { return item()->window(); }

  [[nodiscard]] QAccessibleInterface* parent() const override {
    // Ancestors that have no accessible interface are skipped; if none has one, the window is the
    // parent.
    for (QQuickItem* up = item()->parentItem(); up != nullptr; up = up->parentItem()) {
      if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(up)) return iface;
    }
    return item()->window() ? QAccessible::queryAccessibleInterface(item()->window()) : nullptr;
  }
  [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
  [[nodiscard]] int childCount() const override { return 0; }
  [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  [[nodiscard]] QString text(QAccessible::Text t) const override {
    auto in = item()->input();
    if (!in) return {};
    switch (t) {
      case QAccessible::Name: return qstring(in->label());
      case QAccessible::Value: return item()->display_text();
      default: return {};
    }
  }

  [[nodiscard]] QAccessible::Role role() const override { return QAccessible::EditableText; }

  [[nodiscard]] QAccessible::State state() const override {
    QAccessible::State s;
    auto in = item()->input();
    s.editable = true;
    s.focusable = true;
    s.selectableText = true;
    s.focused = item()->hasActiveFocus();
    s.invisible = !item()->isVisible();
    if (in) {
      s.passwordEdit = in->masked();
      s.multiLine = in->is_chat();
    }
    return s;
  }

  [[nodiscard]] QRect rect() const override {
    QQuickItem* it = item();
    if (it->window() == nullptr) return {};
    QRectF scene = it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
    // Goes from item to scene to screen coordinates, as assistive tools expect the latter.
    QPoint top_left = it->window()->mapToGlobal(scene.topLeft().toPoint());
    return {top_left, scene.size().toSize()};
  }

  // ---- text interface

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    auto in = item()->input();
    // Index 0 is the only valid one, since there is at most one selection.
    if (!in || index != 0 || !in->editor().has_selection()) return;
    auto [s, e] = in->editor().selected_range();
    *start = display_units(s);
    *end = display_units(e);
  }
  [[nodiscard]] int selectionCount() const override {
    auto in = item()->input();
    return in && in->editor().has_selection() ? 1 : 0;
  }
  // With a single selection, adding one replaces the one before.
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override { setCursorPosition(cursorPosition()); }
  void setSelection(int, int start, int end) override {
    auto in = item()->input();
    if (!in) return;
    // Both offsets are converted before the edit, so no conversion reads the editor while it is
    // being changed.
    std::size_t from = stored_offset(start);
    std::size_t to = stored_offset(end);
    in->edit([&](Editor& e) {
      e.move_to(from);
      e.select_to(to);
    });
  }
  [[nodiscard]] int cursorPosition() const override {
    auto in = item()->input();
    return in ? display_units(in->editor().cursor()) : 0;
  }
  void setCursorPosition(int position) override {
    auto in = item()->input();
    if (!in) return;
    std::size_t at = stored_offset(position);
    in->edit([&](Editor& e) { e.move_to(at); });
  }
  [[nodiscard]] QString text(int start, int end) const override { return item()->display_text().mid(start, end - start); }
  [[nodiscard]] int characterCount() const override { return static_cast<int>(item()->display_text().size()); }
  [[nodiscard]] QRect characterRect(int offset) const override {
    auto in = item()->input();
    // Character positions depend on the bounds last recorded by the input, so there is no answer
    // before those exist.
    if (!in || !in->last_bounds() || item()->window() == nullptr) return {};
    // The editor counts UTF-16 units of the stored text, so a display offset first becomes a
    // stored byte offset and then the editor's unit.
    std::size_t u = in->editor().offset_to_utf16(stored_offset(offset));
    auto r = in->bounds_for_range({u, u + 1}, *in->last_bounds());
    if (!r) return {};
    QRectF scene = item()->mapRectToScene(QRectF(r->x, r->y, r->width, r->height));
    return {item()->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize()};
  }
  [[nodiscard]] int offsetAtPoint(const QPoint& point) const override {
    auto in = item()->input();
    if (!in || item()->window() == nullptr) return -1;
    // The reverse of characterRect's mapping: screen to window, then scene to item.
    QPointF local = item()->mapFromScene(item()->window()->mapFromGlobal(point));
    auto u = in->character_index_for_point(Point{static_cast<float>(local.x()), static_cast<float>(local.y())});
    if (!u) return -1;
    // An empty range serves to turn the editor's UTF-16 index into a byte offset, which then
    // becomes a display position.
    return display_units(in->editor().range_from_utf16({*u, *u}).start);
  }
  void scrollToSubstring(int, int) override {}
  [[nodiscard]] QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  // The display position of a stored byte offset.
  [[nodiscard]] int display_units(std::size_t stored) const {
    // Not checked for null here or in stored_offset; callers must have made sure that there is an
    // input.
    auto in = item()->input();
    std::string shown = in->display_text();
    return utf16_of_prefix(shown, in->editor().display_offset(stored, in->masked()));
  }
  // The stored byte offset of a display position.
  [[nodiscard]] std::size_t stored_offset(int units) const {
    auto in = item()->input();
    std::string shown = in->display_text();
    // Undoes display_units in reverse order: units to display bytes, then display bytes to the
    // stored offset.
    return edit_offset_for_display(in->editor(), bytes_of_utf16(shown, units), in->masked());
  }
};

QAccessibleInterface* text_input_factory(const QString&, QObject* object) {
  if (auto* item = qobject_cast<TextInputItem*>(object)) return new TextInputAccessible(item);
  // Null tells Qt that this factory does not handle the object.
  return nullptr;
}

}  // namespace

void install_text_input_accessibility() {
  // The static's initialiser runs on the first call only, so repeated calls are harmless.
  static bool installed = [] {
    QAccessible::removeFactory(text_input_factory);
    QAccessible::installFactory(text_input_factory);
    return true;
  }();
  (void)installed;
}

void sync_accessible(TextInputItem& item) {
  QQmlContext* context = qmlContext(&item);
  // An item not created by QML can lack a context, and the attached Accessible properties are
  // looked up by name through it.
  if (context == nullptr) return;
  auto in = item.input();
  // These are plain writes and not bindings, so a later change of label, masking or input needs
  // another call.
  QQmlProperty(&item, QStringLiteral("Accessible.role"), context).write(static_cast<int>(QAccessible::EditableText));
  QQmlProperty(&item, QStringLiteral("Accessible.name"), context).write(in ? qstring(in->label()) : QString());
  QQmlProperty(&item, QStringLiteral("Accessible.passwordEdit"), context).write(in && in->masked());
}

}  // namespace velk::desktop::ui
