/*
 * Gathers the state of the open overlays from the window's view into maps and lists that QML binds
 * to. set_view hands over the view and sync reads it; sync has to run again after each change of
 * the view, since nothing here watches it. Clicks go the other way, from QML through the click
 * methods to the view.
 */
#include "view/overlays_view.hpp"

#include "velk/desktop/keys/bindings.hpp"
#include "velk/desktop/view/overlays.hpp"
#include "velk/desktop/view/profile_card.hpp"
#include "view/details_view.hpp"

namespace velk::desktop::ui {

namespace {

QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

OverlaysView::OverlaysView(QObject* parent) : QObject(parent) {}

void OverlaysView::set_view(AppView* view) {
  view_ = view;
  sync();
}

// Builds the whole new state in locals first, so it can be compared with what is held and one
// changed signal covers it. Without a view the locals stay empty, which closes each overlay.
void OverlaysView::sync() {
  QVariantMap card;
  QVariantMap popover;
  QVariantMap menu;
  QVariantMap side;
  std::vector<MenuEntry> entries;
  bool shortcuts = false;
  std::shared_ptr<EmojiPicker> picker;
  if (view_) {
    const AppView& v = *view_;
    // One reading of the time serves both cards, so they agree; the system clock stands in when
    // the chat carries none.
    const proto::UtcTime now = v.chat.clock ? v.chat.clock() : proto::UtcTime::now();
    const auto card_of = [&](const std::string& nick, const std::optional<std::string>& second) {
      return profile_card_map(view::profile_card(v.chat, nick, second, now));
    };
    if (v.person_card)
      card = {{"nick", QString::fromStdString(v.person_card->first)},
              {"second", QString::fromStdString(v.person_card->second.value_or(""))},
              {"card", card_of(v.person_card->first, v.person_card->second)}};
    if (v.popover) {
      const view::PopoverValues values = view::popover_values(v.chat, *v.popover);
      popover = {{"nick", QString::fromStdString(v.popover->nick)},
                 {"second", QString::fromStdString(v.popover->detail.value_or(""))},
                 {"x", v.popover->at.x},
                 {"y", v.popover->at.y},
                 {"button", values.button ? text(*values.button) : QString()},
                 {"card", card_of(v.popover->nick, v.popover->detail)}};
    }
    entries = v.message_menu_entries();
    // The position is read from message_menu unchecked, which relies on there being entries only
    // while that menu is open.
    if (!entries.empty()) {
      QVariantList list;
      for (const MenuEntry& e : entries) list.push_back(QVariantMap{{"elementId", text(e.id)}, {"label", text(e.label)}});
      menu = {{"x", v.message_menu->at.x}, {"y", v.message_menu->at.y}, {"entries", list}};
    }
    if (v.side_menu)
      side = {{"x", v.side_menu->at.x},
              {"y", v.side_menu->at.y},
              {"label", text(view::side_menu_label(v.chat, *v.side_menu))}};
    shortcuts = v.shortcuts_open;
    picker = v.emoji_picker;
  }
  bool moved = false;
  // True when the view at hand does not fit the picker: a picker is open that it does not hold, or
  // none is open and a view is left over. An unchanged picker keeps its view object, and with it
  // whatever QML has bound to it.
  if (picker ? !(emoji_picker_ && emoji_picker_->holds(picker.get())) : !emoji_picker_.isNull()) {
    // Deletion waits for the event loop, so the old object is still alive while changed, emitted
    // below, moves the bindings to its successor.
    if (emoji_picker_) emoji_picker_->deleteLater();
    emoji_picker_ = picker ? new EmojiPickerView(picker, this) : nullptr;
    moved = true;
  }
  // The entries are compared beside the menu map because the map leaves out their actions, which
  // clickMenuEntry needs up to date.
  if (!moved && card == person_card_ && popover == popover_ && menu == menu_ && side == side_menu_ &&
      shortcuts == shortcuts_ && entries == entries_)
    return;
  person_card_ = std::move(card);
  popover_ = std::move(popover);
  menu_ = std::move(menu);
  side_menu_ = std::move(side);
  entries_ = std::move(entries);
  shortcuts_ = shortcuts;
  emit changed();
}

QVariantList OverlaysView::shortcut_rows() const {
  QVariantList rows;
  for (const view::ShortcutRow& r : view::shortcut_rows()) {
    QStringList caps;
    for (const std::string& c : r.caps) caps.push_back(QString::fromStdString(c));
    rows.push_back(QVariantMap{{"elementId", QString::fromStdString("shortcut:" + r.keystroke)},
                               {"description", QString::fromStdString(r.description)},
                               {"caps", caps}});
  }
  return rows;
}

QString OverlaysView::shortcuts_title() { return text(keys::SHORTCUTS_TITLE); }

QString OverlaysView::shortcuts_footer() { return text(keys::SHORTCUTS_FOOTNOTE); }

void OverlaysView::clickMenuEntry(int index) {
  // The index comes from QML and entries_ may have shrunk since the menu was drawn, so it is
  // checked against the present list.
  if (!view_ || index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return;
  // Copied out first, since a sync during the click replaces entries_.
  const MessageMenuAction action = entries_[static_cast<std::size_t>(index)].action;
  view_->click_menu_row(action);
}

void OverlaysView::clickPopoverButton() {
  if (view_) view_->click_popover_button();
}

void OverlaysView::clickSideMenuStar() {
  if (view_) view_->click_side_menu_star();
}

}  // namespace velk::desktop::ui
