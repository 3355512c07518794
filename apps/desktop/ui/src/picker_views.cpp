/*
 * Gives the switcher, compose and emoji pickers a face that QML can bind to. Each view shares
 * ownership of its picker and registers refresh() as the redraw callback; refresh() copies the
 * picker's state into row models and then emits changed. Clicks and key actions go the other way,
 * straight to the picker, so the views hold no choice or selection of their own.
 */
#include "picker_views.hpp"

#include "velk/desktop/pickers/elements.hpp"
#include "velk/desktop/pickers/keys.hpp"

namespace velk::desktop::ui {
namespace {

QString qstring(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The shared pointer points at the picker's input but shares ownership of the whole picker, so the
// field can't be left with a dead input.
template <class View>
TextField* field_of(const std::shared_ptr<View>& view, QObject* parent) {
  return new TextField(std::shared_ptr<TextInput>(view, &view->input()), parent);
}

// Rows of entries: elementId, label, detail, selected.
std::vector<RowsModel::Row> entry_rows(const std::vector<SwitcherEntry>& entries, const std::vector<std::size_t>& shown,
                                       std::size_t selected, std::string (*id)(std::string_view)) {
  // `shown` holds indexes into `entries`, while `selected` is a position in `shown`. With shown
  // {4, 7} and selected 1, the rows are entries 4 and 7, and the second is marked. The indexes
  // aren't checked, so both lists must come from the same state of the picker.
  std::vector<RowsModel::Row> rows;
  rows.reserve(shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const SwitcherEntry& e = entries[shown[i]];
    // A missing detail becomes an empty string, so each row has a value for every role.
    rows.push_back({qstring(id(e.key)), qstring(e.label), qstring(e.detail.value_or(std::string())), i == selected});
  }
  return rows;
}

// The order must match the values that entry_rows pushes, as the switcher and the compose
// suggestions both pair them by position.
const QList<QByteArray> ENTRY_ROLES{"elementId", "label", "detail", "selected"};

}  // namespace

// ---- SwitcherView

SwitcherView::SwitcherView(std::shared_ptr<Switcher> switcher, QObject* parent)
    : QObject(parent),
      switcher_(std::move(switcher)),
      field_(field_of(switcher_, this)),
      rows_(new RowsModel(ENTRY_ROLES, this)) {
  // Registering the callback fills nothing by itself, so the first rows come from the direct call
  // after it.
  switcher_->set_redraw([this] { refresh(); });
  refresh();
}

// The callback holds a bare `this`, and the picker may outlive the view through other owners, so
// it has to be cleared here.
SwitcherView::~SwitcherView() { switcher_->set_redraw(nullptr); }

QString SwitcherView::panel_id() { return qstring(switcher::PANEL_ID); }
QString SwitcherView::panel_name() { return qstring(switcher::PANEL_NAME); }
QString SwitcherView::none_id() { return qstring(switcher::NONE_ID); }
QString SwitcherView::none_text() { return qstring(switcher::NONE_TEXT); }

void SwitcherView::refresh() {
  // The rows are replaced before changed goes out, so whoever reacts to the signal finds them
  // already new.
  rows_->assign(entry_rows(switcher_->entries(), switcher_->matches(), switcher_->selected(), switcher::row_id));
  emit changed();
}

void SwitcherView::click(int row) {
  // A negative row, such as -1 for no row, would turn into a huge index in the cast.
  if (row >= 0) switcher_->click(static_cast<std::size_t>(row));
}

keys::Outcome SwitcherView::handle(keys::Action action) { return switcher::handle(*switcher_, action); }

// ---- ComposeView

ComposeView::ComposeView(std::shared_ptr<Compose> compose, QObject* parent)
    : QObject(parent),
      compose_(std::move(compose)),
      field_(field_of(compose_, this)),
      chips_(new RowsModel({"elementId", "label", "removeId", "removeName"}, this)),
      suggestions_(new RowsModel(ENTRY_ROLES, this)) {
  compose_->set_redraw([this] { refresh(); });
  refresh();
}

// Clears the callback for the same reason as the switcher's view: it would otherwise call into a
// destroyed object.
ComposeView::~ComposeView() { compose_->set_redraw(nullptr); }

QString ComposeView::hint() const { return qstring(compose_->hint()); }
QString ComposeView::panel_id() { return qstring(compose::PANEL_ID); }
QString ComposeView::panel_name() { return qstring(compose::PANEL_NAME); }
QString ComposeView::title() { return qstring(compose::TITLE); }
QString ComposeView::to_label() { return qstring(compose::TO_LABEL); }
QString ComposeView::hint_id() { return qstring(compose::HINT_ID); }
QString ComposeView::remove_glyph() { return qstring(compose::REMOVE_GLYPH); }

void ComposeView::refresh() {
  std::vector<RowsModel::Row> chips;
  for (const SwitcherEntry& c : compose_->chosen()) {
    // The values follow the order of the roles given to chips_ in the constructor. The chip and
    // its remove button get separate ids, both made from the entry's key.
    chips.push_back({qstring(compose::chip_id(c.key)), qstring(c.label), qstring(compose::remove_id(c.key)),
                     qstring(compose::remove_name(c.label))});
  }
  chips_->assign(std::move(chips));
  // The matches index into offered(), not into the chosen entries shown as chips.
  suggestions_->assign(
      entry_rows(compose_->offered(), compose_->matches(), compose_->selected(), compose::suggestion_id));
  emit changed();
}

void ComposeView::clickSuggestion(int row) {
  // The row is a position among the suggestions on show, the same order that refresh() gave them.
  if (row >= 0) compose_->click_suggestion(static_cast<std::size_t>(row));
}

void ComposeView::removeChip(int position) {
  // The position counts along chosen(), as the chips were laid out in refresh().
  if (position >= 0) compose_->remove_chip(static_cast<std::size_t>(position));
}

keys::Outcome ComposeView::handle(keys::Action action) { return compose::handle(*compose_, action); }

// ---- EmojiRowsModel

namespace {
// Starting at Qt::UserRole keeps these clear of Qt's own roles.
enum EmojiRole { RowKey = Qt::UserRole, Header, HeaderText, Cells };
}

bool EmojiRowsModel::assign(const std::vector<chat::EmojiRow>& rows) {
  // A reset makes attached views rebuild their items, so equal rows are left alone. The result
  // tells refresh() whether the grid's content really changed.
  if (rows == rows_) return false;
  // The rows may change only between these two calls, or attached views would work from stale
  // counts.
  beginResetModel();
  rows_ = rows;
  endResetModel();
  return true;
}

int EmojiRowsModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: only the invalid root index has rows under it.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant EmojiRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const chat::EmojiRow& row = rows_[static_cast<std::size_t>(index.row())];
  // A row is taken to be either a header or cells. RowKey relies on that, reading the cells
  // unchecked when there is no header, so another kind of row would need its own case.
  const auto* header = std::get_if<chat::EmojiRow::Header>(&row.value);
  const auto* cells = std::get_if<chat::EmojiRow::Cells>(&row.value);
  switch (role) {
    // Cell rows are keyed by their first emoji, and the prefix keeps header keys apart from those.
    // A cell row with no emoji gets an empty key.
    case RowKey: return header ? QStringLiteral("header:") + qstring(emoji_section_name(header->section))
                               : qstring(cells->emoji.empty() ? std::string_view() : cells->emoji.front());
    case Header: return header != nullptr;
    case HeaderText: return header ? qstring(emoji_picker::header_text(header->section)) : QString();
    case Cells: {
      QVariantList out;
      // A header row answers with an empty list, so a delegate can read this role on any row.
      if (cells == nullptr) return out;
      for (const auto& emoji : cells->emoji) {
        out.push_back(QVariantMap{{"emoji", qstring(emoji)},
                                  {"name", qstring(emoji_cell_name(emoji))},
                                  {"elementId", qstring(emoji_picker::cell_id(emoji))}});
      }
      return out;
    }
    default: return {};
  }
}

QHash<int, QByteArray> EmojiRowsModel::roleNames() const {
  // QML reads the rows by these names, so renaming one here means changing the delegates too.
  return {{RowKey, "rowKey"}, {Header, "header"}, {HeaderText, "headerText"}, {Cells, "cells"}};
}

// ---- EmojiPickerView

EmojiPickerView::EmojiPickerView(std::shared_ptr<EmojiPicker> picker, QObject* parent)
    : QObject(parent),
      picker_(std::move(picker)),
      field_(field_of(picker_, this)),
      rows_(new EmojiRowsModel(this)),
      tabs_(new RowsModel({"elementId", "name", "glyph"}, this)),
      scroll_serial_(picker_->scroll_serial()) {
  // The scroll serial was already copied from the picker above, so this first refresh normally
  // asks for no scrolling.
  picker_->set_redraw([this] { refresh(); });
  refresh();
}

EmojiPickerView::~EmojiPickerView() { picker_->set_redraw(nullptr); }

QString EmojiPickerView::panel_id() { return qstring(emoji_picker::PANEL_ID); }
QString EmojiPickerView::panel_name() { return qstring(emoji_picker::PANEL_NAME); }
QString EmojiPickerView::grid_id() { return qstring(emoji_picker::GRID_ID); }
QString EmojiPickerView::none_id() { return qstring(emoji_picker::NONE_ID); }
QString EmojiPickerView::none_text() { return qstring(emoji_picker::NONE_TEXT); }

void EmojiPickerView::refresh() {
  // Kept for the end of the function, where it decides which way to scroll.
  bool new_rows = rows_->assign(picker_->rows());
  std::vector<RowsModel::Row> tabs;
  for (const EmojiTab& t : picker_->tabs()) {
    tabs.push_back({qstring(emoji_picker::tab_id(t.name)), qstring(t.name), qstring(t.glyph)});
  }
  tabs_->assign(std::move(tabs));
  emit changed();
  // The serial marks a request to scroll. Going from 3 to 4 with the same rows scrolls to the
  // picker's row, with new rows to the top; staying at 3 leaves the grid where the user put it.
  if (picker_->scroll_serial() == scroll_serial_) return;
  // Stored before the signals go out, so a refresh set off by one of them doesn't repeat the
  // request.
  scroll_serial_ = picker_->scroll_serial();
  if (new_rows) {
    emit scrollToTop();
  } else {
    emit scrollToRow(static_cast<int>(picker_->scroll_row()));
  }
}

// The emoji itself is passed, not a position, so a change of rows can't turn the click into
// another emoji.
void EmojiPickerView::pick(const QString& emoji) { picker_->click(emoji.toStdString()); }

void EmojiPickerView::clickTab(int tab) {
  const auto& tabs = picker_->tabs();
  // The tab's position is checked against the current tabs and then turned into its section, which
  // is what the picker works with.
  if (tab >= 0 && static_cast<std::size_t>(tab) < tabs.size()) picker_->click_tab(tabs[static_cast<std::size_t>(tab)].section);
}

keys::Outcome EmojiPickerView::handle(keys::Action action) { return emoji_picker::handle(*picker_, action); }

}  // namespace velk::desktop::ui
