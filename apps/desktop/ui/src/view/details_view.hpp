#pragma once

// The details panel's values for QML, rebuilt from core's panel values on
// every redraw that changed them, and the profile card as a map.

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "velk/desktop/view/details.hpp"
#include "velk/desktop/view/profile_card.hpp"

namespace velk::desktop::ui {

// elementId, name, presence, presenceColor, line, details, groups
// ({title, texts}): what ProfileCard.qml reads.
QVariantMap profile_card_map(const view::ProfileCard& card);

class DetailsView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(QVariantMap box READ box NOTIFY changed)
  Q_PROPERTY(qreal panelWidth READ panel_width NOTIFY changed)
  // elementId "" without an agent record.
  Q_PROPERTY(QVariantMap agent READ agent NOTIFY changed)
  Q_PROPERTY(QVariantMap peopleCaption READ people_caption NOTIFY changed)
  Q_PROPERTY(QVariantList people READ people NOTIFY changed)
  // shown (false without overlaps and intents), header, marker,
  // titleColor, count, open, overlaps, intents.
  Q_PROPERTY(QVariantMap changing READ changing NOTIFY changed)

 public:
  explicit DetailsView(QObject* parent = nullptr);

  void set(view::DetailsPanel panel);
  [[nodiscard]] const view::DetailsPanel& panel() const { return panel_; }

  [[nodiscard]] QVariantMap box() const { return box_; }
  [[nodiscard]] qreal panel_width() const { return panel_.width_px; }
  [[nodiscard]] QVariantMap agent() const { return agent_; }
  [[nodiscard]] QVariantMap people_caption() const { return people_caption_; }
  [[nodiscard]] QVariantList people() const { return people_; }
  [[nodiscard]] QVariantMap changing() const { return changing_; }

  // The panel's controls, by element id.
  Q_INVOKABLE void personOpen(const QString& nick) { emit person_open(nick); }
  Q_INVOKABLE void messagePerson(const QString& nick) { emit message_person(nick); }
  Q_INVOKABLE void openSession(const QString& conversation) { emit session_open(conversation); }
  Q_INVOKABLE void changingNow() { emit changing_now(); }
  // Pointer in (`hovered`) or out of a person row or session row; an empty
  // second for none.
  Q_INVOKABLE void hoverPerson(const QString& nick, const QString& second, bool hovered) {
    emit hover_person(nick, second, hovered);
  }

 signals:
  void changed();
  void person_open(const QString& nick);
  void message_person(const QString& nick);
  void session_open(const QString& conversation);
  void changing_now();
  void hover_person(const QString& nick, const QString& second, bool hovered);

 private:
  void build();

  view::DetailsPanel panel_;
  QVariantMap box_;
  QVariantMap agent_;
  QVariantMap people_caption_;
  QVariantList people_;
  QVariantMap changing_;
};

}  // namespace velk::desktop::ui
