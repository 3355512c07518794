#pragma once

// The three pickers as QML sees them: each wraps its core view, lends QML
// its search field, its rows as models and its fixed texts, takes the
// panel's actions on the focus path, and forwards clicks. Switcher.qml,
// Compose.qml and EmojiPicker.qml draw them.

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

#include "rows_model.hpp"
#include "text_input_item.hpp"
#include "velk/chat/rich/emoji.hpp"
#include "velk/desktop/keys/dispatch.hpp"
#include "velk/desktop/pickers/compose.hpp"
#include "velk/desktop/pickers/emoji_picker.hpp"
#include "velk/desktop/pickers/switcher.hpp"

namespace velk::desktop::ui {

// Each view keeps its picker alive while it exists.
class SwitcherView final : public QObject, public keys::ActionTarget {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the main window")
  Q_PROPERTY(velk::desktop::ui::TextField* field READ field CONSTANT)
  // elementId, label, detail (empty for none), selected.
  Q_PROPERTY(velk::desktop::ui::RowsModel* rows READ rows CONSTANT)
  Q_PROPERTY(bool empty READ empty NOTIFY changed)
  Q_PROPERTY(QString panelId READ panel_id CONSTANT)
  Q_PROPERTY(QString panelName READ panel_name CONSTANT)
  Q_PROPERTY(QString noneId READ none_id CONSTANT)
  Q_PROPERTY(QString noneText READ none_text CONSTANT)

 public:
  explicit SwitcherView(std::shared_ptr<Switcher> switcher, QObject* parent = nullptr);
  ~SwitcherView() override;

  [[nodiscard]] TextField* field() const { return field_; }
  [[nodiscard]] RowsModel* rows() const { return rows_; }
  [[nodiscard]] bool empty() const { return switcher_->matches().empty(); }
  [[nodiscard]] static QString panel_id();
  [[nodiscard]] static QString panel_name();
  [[nodiscard]] static QString none_id();
  [[nodiscard]] static QString none_text();

  Q_INVOKABLE void click(int row);
  [[nodiscard]] bool holds(const Switcher* switcher) const { return switcher_.get() == switcher; }
  keys::Outcome handle(keys::Action action) override;

 signals:
  void changed();

 private:
  void refresh();

  std::shared_ptr<Switcher> switcher_;
  TextField* field_;
  RowsModel* rows_;
};

class ComposeView final : public QObject, public keys::ActionTarget {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the main window")
  Q_PROPERTY(velk::desktop::ui::TextField* field READ field CONSTANT)
  // elementId, label, removeId, removeName.
  Q_PROPERTY(velk::desktop::ui::RowsModel* chips READ chips CONSTANT)
  // elementId, label, detail, selected.
  Q_PROPERTY(velk::desktop::ui::RowsModel* suggestions READ suggestions CONSTANT)
  Q_PROPERTY(QString hint READ hint NOTIFY changed)
  Q_PROPERTY(QString panelId READ panel_id CONSTANT)
  Q_PROPERTY(QString panelName READ panel_name CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString toLabel READ to_label CONSTANT)
  Q_PROPERTY(QString hintId READ hint_id CONSTANT)
  Q_PROPERTY(QString removeGlyph READ remove_glyph CONSTANT)

 public:
  explicit ComposeView(std::shared_ptr<Compose> compose, QObject* parent = nullptr);
  ~ComposeView() override;

  [[nodiscard]] TextField* field() const { return field_; }
  [[nodiscard]] RowsModel* chips() const { return chips_; }
  [[nodiscard]] RowsModel* suggestions() const { return suggestions_; }
  [[nodiscard]] QString hint() const;
  [[nodiscard]] static QString panel_id();
  [[nodiscard]] static QString panel_name();
  [[nodiscard]] static QString title();
  [[nodiscard]] static QString to_label();
  [[nodiscard]] static QString hint_id();
  [[nodiscard]] static QString remove_glyph();

  Q_INVOKABLE void clickSuggestion(int row);
  [[nodiscard]] bool holds(const Compose* compose) const { return compose_.get() == compose; }
  Q_INVOKABLE void removeChip(int position);
  keys::Outcome handle(keys::Action action) override;

 signals:
  void changed();

 private:
  void refresh();

  std::shared_ptr<Compose> compose_;
  TextField* field_;
  RowsModel* chips_;
  RowsModel* suggestions_;
};

// The grid's rows, built for the rows in view only: rowKey, header (bool),
// headerText, cells (a list of {emoji, name, elementId}).
class EmojiRowsModel final : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  explicit EmojiRowsModel(QObject* parent) : QAbstractListModel(parent) {}
  // False when the rows are the ones already held.
  bool assign(const std::vector<chat::EmojiRow>& rows);

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

 private:
  std::vector<chat::EmojiRow> rows_;
};

class EmojiPickerView final : public QObject, public keys::ActionTarget {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the main window")
  Q_PROPERTY(velk::desktop::ui::TextField* field READ field CONSTANT)
  Q_PROPERTY(velk::desktop::ui::EmojiRowsModel* rows READ rows CONSTANT)
  // elementId, name, glyph.
  Q_PROPERTY(velk::desktop::ui::RowsModel* tabs READ tabs CONSTANT)
  Q_PROPERTY(bool empty READ empty NOTIFY changed)
  Q_PROPERTY(QString panelId READ panel_id CONSTANT)
  Q_PROPERTY(QString panelName READ panel_name CONSTANT)
  Q_PROPERTY(QString gridId READ grid_id CONSTANT)
  Q_PROPERTY(QString noneId READ none_id CONSTANT)
  Q_PROPERTY(QString noneText READ none_text CONSTANT)
  // The colour emoji face the cells and tabs ask for first; other faces
  // (DejaVu among them) draw some emoji in black.
  Q_PROPERTY(QString emojiFamily READ emoji_family CONSTANT)

 public:
  explicit EmojiPickerView(std::shared_ptr<EmojiPicker> picker, QObject* parent = nullptr);
  ~EmojiPickerView() override;

  [[nodiscard]] TextField* field() const { return field_; }
  [[nodiscard]] EmojiRowsModel* rows() const { return rows_; }
  [[nodiscard]] RowsModel* tabs() const { return tabs_; }
  [[nodiscard]] bool empty() const { return picker_->rows().empty(); }
  [[nodiscard]] static QString panel_id();
  [[nodiscard]] static QString panel_name();
  [[nodiscard]] static QString grid_id();
  [[nodiscard]] static QString none_id();
  [[nodiscard]] static QString none_text();
  [[nodiscard]] static QString emoji_family() { return QStringLiteral("Noto Color Emoji"); }

  Q_INVOKABLE void pick(const QString& emoji);
  Q_INVOKABLE void clickTab(int tab);
  [[nodiscard]] bool holds(const EmojiPicker* picker) const { return picker_.get() == picker; }
  keys::Outcome handle(keys::Action action) override;

 signals:
  void changed();
  // The grid shows `row` first; scrollToTop after a new query.
  void scrollToRow(int row);
  void scrollToTop();

 private:
  void refresh();

  std::shared_ptr<EmojiPicker> picker_;
  TextField* field_;
  EmojiRowsModel* rows_;
  RowsModel* tabs_;
  std::uint64_t scroll_serial_ = 0;
};

}  // namespace velk::desktop::ui
