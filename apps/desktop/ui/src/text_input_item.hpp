#pragma once

// The text field as a Qt Quick item: it paints a TextInput's frame (border,
// padding, ">" prompt, text, selection, the composition underlined, the caret
// while focused), and feeds it the mouse, the wheel, key text and Qt's
// input-method events. It lends the field QTextLayout shaping, the window's
// focus chain and the system clipboard.

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QTextLayout>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "key_context.hpp"
#include "velk/desktop/input/text_input.hpp"
#include "velk/desktop/keys/dispatch.hpp"

namespace velk::desktop::ui {

// What a view hands QML for one of its fields: a weak handle on the field.
class TextField : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fields come from their views")

 public:
  explicit TextField(std::weak_ptr<TextInput> input, QObject* parent = nullptr)
      : QObject(parent), input_(std::move(input)) {}
  [[nodiscard]] std::shared_ptr<TextInput> lock() const { return input_.lock(); }

 private:
  std::weak_ptr<TextInput> input_;
};

// Display lines shaped with QTextLayout, each kept while its text and the
// font stay the same and it was used in the last frame.
class LineShaper final : public LineMetrics {
 public:
  struct Shaped {
    QTextLayout layout;
    // UTF-16 position of each byte offset that starts a character, and of
    // the end.
    std::vector<int> utf16_at;
    std::uint64_t used = 0;
  };

  void set_font(const QFont& font);
  [[nodiscard]] const QFont& font() const { return font_; }
  void set_viewport_height(float height) { viewport_ = height; }
  // Drops the lines the last frame did not use.
  void next_frame();

  Shaped& shape(std::string_view line);
  [[nodiscard]] int utf16_of(std::string_view line, std::size_t offset);

  float width(std::string_view line) override;
  float x_for_offset(std::string_view line, std::size_t offset) override;
  std::size_t offset_for_x(std::string_view line, float x) override;
  float line_height() override;
  float viewport_height() override { return viewport_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  QFont font_;
  float viewport_ = 0;
  std::uint64_t frame_ = 1;
  std::unordered_map<std::string, std::unique_ptr<Shaped>, Hash, std::equal_to<>> lines_;
};

class TextInputItem : public QQuickPaintedItem, public KeyParticipant, public keys::ActionTarget {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(velk::desktop::ui::TextField* field READ field WRITE set_field NOTIFY field_changed)
  Q_PROPERTY(QFont font READ font WRITE set_font NOTIFY font_changed)
  // What the field shows (bullets for a masked field); never the password.
  Q_PROPERTY(QString displayText READ display_text NOTIFY edited)

 public:
  explicit TextInputItem(QQuickItem* parent = nullptr);
  ~TextInputItem() override;

  [[nodiscard]] TextField* field() const { return field_; }
  void set_field(TextField* field);
  // The field this item draws; the item never keeps it alive.
  void set_input(std::weak_ptr<TextInput> input);
  [[nodiscard]] std::shared_ptr<TextInput> input() const { return input_.lock(); }

  [[nodiscard]] QFont font() const { return shaper_.font(); }
  void set_font(const QFont& font);
  [[nodiscard]] QString display_text() const;

  // Padding of the outer element, in pixels.
  static constexpr qreal PAD_X = 0.625 * 16;
  static constexpr qreal PAD_Y = 0.4375 * 16;
  static constexpr qreal GAP = 0.5 * 16;
  // The text element's bounds inside the item.
  [[nodiscard]] QRectF text_bounds() const;

  // KeyParticipant and ActionTarget.
  [[nodiscard]] std::string_view key_context() const override { return "TextInput"; }
  [[nodiscard]] keys::ActionTarget* action_target() override { return this; }
  keys::Outcome handle(keys::Action action) override;

  void paint(QPainter* painter) override;
  [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  // The form QInputMethod::queryFocusObject calls: ImCursorPosition of a
  // point in item coordinates.
  Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, const QVariant& argument) const;

 signals:
  void field_changed();
  void font_changed();
  // The text, selection or composition may have changed.
  void edited();

 protected:
  void componentComplete() override;
  void updatePolish() override;
  void geometryChange(const QRectF& now, const QRectF& before) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  class Focus final : public FocusHandle {
   public:
    explicit Focus(TextInputItem& item) : item_(&item) {}
    void focus() override;
    [[nodiscard]] bool is_focused() const override;
    void next() override;
    void previous() override;

   private:
    TextInputItem* item_;
  };

  void attach();
  void detach();
  void redraw();
  void refresh_input_method();
  [[nodiscard]] QRectF cursor_rect(bool anchor) const;

  QPointer<TextField> field_;
  std::weak_ptr<TextInput> input_;
  LineShaper shaper_;
  Focus focus_{*this};
  bool focus_pending_ = false;
  // The frame the last polish laid out; paint draws it.
  TextFrame frame_;
  std::string frame_text_;
};

}  // namespace velk::desktop::ui
