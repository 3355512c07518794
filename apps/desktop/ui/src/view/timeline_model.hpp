#pragma once

// The open conversation's rows for the timeline list: each row's view,
// computed in core the first time it is asked for after the row was built
// or changed, with the keys its handlers need. List updates of the window
// move the model; the handlers forward to AppView by row.

#include <QAbstractListModel>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

#include "velk/desktop/timeline/refresh.hpp"
#include "view/row_value.hpp"

namespace velk::desktop {
class AppView;
}

namespace velk::desktop::ui {

class TimelineModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  // "↓ {} new", empty while there is no pill.
  Q_PROPERTY(QString newPill READ new_pill NOTIFY stateChanged)
  // Bumped whenever the rows or their state moved (for the day pill).
  Q_PROPERTY(int revision READ revision NOTIFY stateChanged)
  // True while the list moves and for a moment after: the rows' hover
  // handlers rest, so rows passing under a still pointer do not each take
  // and drop the hover (the tool bar, the person hover) on every frame.
  Q_PROPERTY(bool scrolling READ scrolling WRITE set_scrolling NOTIFY scrollingChanged)

 public:
  enum Role {
    RowRole = Qt::UserRole + 1,
    KindRole,
    ConversationRole,
    MessageRole,
    MsgidRole,
    // The row as one plain line.
    TextRole,
    // Which delegate draws the row: "first" and "continuation" messages,
    // each kept and reused among its own kind, else "other".
    ShapeRole,
  };

  explicit TimelineModel(QObject* parent = nullptr);
  void set_view(AppView* view);
  // Moves the model from the rows it showed to the view's rows now.
  void apply(const ListUpdate& update);
  // After a redraw: recomputes the rows when what they read changed.
  void sync();

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
  [[nodiscard]] QString new_pill() const { return new_pill_; }
  [[nodiscard]] int revision() const { return revision_; }
  [[nodiscard]] bool scrolling() const { return scrolling_; }
  void set_scrolling(bool scrolling) {
    if (scrolling == scrolling_) return;
    scrolling_ = scrolling;
    emit scrollingChanged();
  }

  // The rows whose values are held: those asked for since they were built.
  [[nodiscard]] std::size_t values_held() const;

  // The day over the row `top`; the row count while following the end.
  Q_INVOKABLE QString dayPill(int top) const;
  Q_INVOKABLE void pressNewPill();
  Q_INVOKABLE void setListAtEnd(bool at_end);
  // The hover tools of a row whose map has "hasTools", made for the bar
  // over the hovered row only.
  Q_INVOKABLE QVariantMap tools(int row) const;
  Q_INVOKABLE void toggleRun(const QString& key);
  Q_INVOKABLE void clickReaction(int row, const QString& emoji);
  Q_INVOKABLE void clickQuick(int row, const QString& emoji);
  Q_INVOKABLE void clickReact(int row);
  Q_INVOKABLE void clickReply(int row);
  // "more:{}" and a right press on a row; the point in window coordinates.
  Q_INVOKABLE void openMessageMenu(int row, qreal x, qreal y);
  Q_INVOKABLE void openLink(const QString& target);
  // A shared file's box or picture.
  Q_INVOKABLE void openFile(const QString& url);
  // The quoted line above a reply: the replied message.
  Q_INVOKABLE void clickQuote(const QString& msgid);
  Q_INVOKABLE void pressSender(const QString& nick, const QString& second, qreal x, qreal y);
  Q_INVOKABLE void hoverPerson(const QString& nick, const QString& second, bool hovered);

 signals:
  void stateChanged();
  void scrollingChanged();
  // A reset that keeps the list at its end comes next: the list need lay
  // out no rows for it, as it is sent to its end before the next frame.
  void resettingAtEnd();
  // An update arrived while the list showed its end: it stays there.
  void followEnd();

 private:
  [[nodiscard]] std::optional<std::string> msgid_of(int row) const;
  // What every row reads of the window besides its own message.
  [[nodiscard]] std::string context_key() const;
  void forget(int from, int to);
  // The row's value and its tools, computed on first use.
  const RowValue& row_at(std::size_t row) const;

  AppView* view_ = nullptr;
  int count_ = 0;
  // Computed on first use; none once stale. The tools are kept out of the
  // row's value, which each delegate it fills copies, and are made when
  // the tool bar first asks.
  struct Cached {
    RowValue row;
    std::optional<QVariantMap> tools;
  };
  mutable std::vector<std::optional<Cached>> cache_;
  // The day rows' indices, for the day pill; none once the rows change.
  struct Days {
    std::size_t rows = 0;
    std::vector<std::size_t> at;
  };
  mutable std::optional<Days> days_;
  std::string context_;
  QString new_pill_;
  int revision_ = 0;
  bool scrolling_ = false;
};

}  // namespace velk::desktop::ui
