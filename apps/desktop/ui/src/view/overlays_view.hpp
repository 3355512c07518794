#pragma once

// The overlays' values for QML: the person card, the emoji picker, the
// person popover, the shortcuts sheet, the message menu and the side menu,
// taken from the window's state at each redraw.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "picker_views.hpp"
#include "velk/desktop/app/app_view.hpp"

namespace velk::desktop::ui {

class OverlaysView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  // nick, second (empty for none); empty while no card shows.
  Q_PROPERTY(QVariantMap personCard READ person_card NOTIFY changed)
  Q_PROPERTY(velk::desktop::ui::EmojiPickerView* emojiPicker READ emoji_picker NOTIFY changed)
  // nick, second, x, y, button (empty: no button); empty while closed.
  Q_PROPERTY(QVariantMap popover READ popover NOTIFY changed)
  Q_PROPERTY(bool shortcutsShown READ shortcuts_shown NOTIFY changed)
  // elementId, description, caps (a list of texts).
  Q_PROPERTY(QVariantList shortcutRows READ shortcut_rows CONSTANT)
  Q_PROPERTY(QString shortcutsTitle READ shortcuts_title CONSTANT)
  Q_PROPERTY(QString shortcutsFooter READ shortcuts_footer CONSTANT)
  // x, y, entries (elementId, label); empty while closed or without entries.
  Q_PROPERTY(QVariantMap menu READ menu NOTIFY changed)
  // x, y, label; empty while closed.
  Q_PROPERTY(QVariantMap sideMenu READ side_menu NOTIFY changed)

 public:
  explicit OverlaysView(QObject* parent = nullptr);

  // Null while the window has no view.
  void set_view(AppView* view);
  // Takes the state of the overlays from the view.
  void sync();

  [[nodiscard]] QVariantMap person_card() const { return person_card_; }
  [[nodiscard]] EmojiPickerView* emoji_picker() const { return emoji_picker_; }
  [[nodiscard]] QVariantMap popover() const { return popover_; }
  [[nodiscard]] bool shortcuts_shown() const { return shortcuts_; }
  [[nodiscard]] QVariantList shortcut_rows() const;
  [[nodiscard]] static QString shortcuts_title();
  [[nodiscard]] static QString shortcuts_footer();
  [[nodiscard]] QVariantMap menu() const { return menu_; }
  [[nodiscard]] QVariantMap side_menu() const { return side_menu_; }

  // The entry at `index` of the menu as drawn: the menu closes, then acts.
  Q_INVOKABLE void clickMenuEntry(int index);
  Q_INVOKABLE void clickPopoverButton();
  Q_INVOKABLE void clickSideMenuStar();

 signals:
  void changed();

 private:
  AppView* view_ = nullptr;
  QVariantMap person_card_;
  QPointer<EmojiPickerView> emoji_picker_;
  QVariantMap popover_;
  bool shortcuts_ = false;
  QVariantMap menu_;
  std::vector<MenuEntry> entries_;
  QVariantMap side_menu_;
};

}  // namespace velk::desktop::ui
