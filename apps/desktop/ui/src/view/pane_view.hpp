#pragma once

// The conversation pane's values for QML: its notices, the messages area's
// empty state and the composer area's note, reply bar, status line and
// notice, as the window's update step left them.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "velk/desktop/view/pane.hpp"

namespace velk::desktop::ui {

class PaneView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  // "" while no notice shows.
  Q_PROPERTY(QString nickTaken READ nick_taken NOTIFY changed)
  Q_PROPERTY(bool notifyOffer READ notify_offer NOTIFY changed)
  Q_PROPERTY(QString notifyOfferText READ notify_offer_text CONSTANT)
  // The messages area's empty state; "" while the list shows.
  Q_PROPERTY(QString emptyText READ empty_text NOTIFY changed)
  Q_PROPERTY(bool listShown READ list_shown NOTIFY changed)
  Q_PROPERTY(bool guestNote READ guest_note NOTIFY changed)
  Q_PROPERTY(QString guestNoteText READ guest_note_text CONSTANT)
  Q_PROPERTY(bool replyShown READ reply_shown NOTIFY changed)
  Q_PROPERTY(QString replySummary READ reply_summary NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(QString notice READ notice NOTIFY changed)

 public:
  explicit PaneView(QObject* parent = nullptr) : QObject(parent) {}

  void set(view::PaneState state);
  [[nodiscard]] const view::PaneState& state() const { return state_; }

  [[nodiscard]] QString nick_taken() const { return text(state_.nick_taken); }
  [[nodiscard]] bool notify_offer() const { return state_.notify_offer; }
  [[nodiscard]] static QString notify_offer_text();
  [[nodiscard]] QString empty_text() const { return text(state_.empty); }
  [[nodiscard]] bool list_shown() const { return !state_.empty.has_value(); }
  [[nodiscard]] bool guest_note() const { return state_.guest_note; }
  [[nodiscard]] static QString guest_note_text();
  [[nodiscard]] bool reply_shown() const { return state_.reply.has_value(); }
  [[nodiscard]] QString reply_summary() const { return text(state_.reply); }
  [[nodiscard]] QString status() const { return QString::fromStdString(state_.status); }
  [[nodiscard]] QString notice() const { return text(state_.notice); }

 signals:
  void changed();

 private:
  static QString text(const std::optional<std::string>& s) { return s ? QString::fromStdString(*s) : QString(); }
  view::PaneState state_;
  bool set_once_ = false;
};

}  // namespace velk::desktop::ui
