#pragma once

// The channel header and the guest prompt for QML: their elements as maps
// of drawn values, changed only when a value changed, and the clicks back
// by element id.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "velk/desktop/view/channel_header.hpp"

namespace velk::desktop::ui {

class HeaderView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  // The band: elementId, background, borderColor.
  Q_PROPERTY(QVariantMap band READ band NOTIFY changed)
  // Element maps (frame_view.hpp's element_map).
  Q_PROPERTY(QVariantMap title READ title NOTIFY changed)
  Q_PROPERTY(QVariantMap topic READ topic NOTIFY changed)
  // Empty maps for pieces the header does not show.
  Q_PROPERTY(QVariantMap pill READ pill NOTIFY changed)
  Q_PROPERTY(QVariantMap members READ members NOTIFY changed)
  Q_PROPERTY(QVariantMap watch READ watch NOTIFY changed)
  Q_PROPERTY(QVariantMap mute READ mute NOTIFY changed)
  Q_PROPERTY(QVariantMap details READ details NOTIFY changed)
  Q_PROPERTY(QVariantList guestButtons READ guest_buttons NOTIFY changed)
  // The prompt; empty while it does not show.
  Q_PROPERTY(QVariantMap prompt READ prompt NOTIFY changed)
  Q_PROPERTY(QVariantList promptMembers READ prompt_members NOTIFY changed)

 public:
  explicit HeaderView(QObject* parent = nullptr) : QObject(parent) {}

  void set(const view::ChannelHeader& header, const std::optional<view::GuestPromptBar>& prompt);

  [[nodiscard]] QVariantMap band() const { return band_; }
  [[nodiscard]] QVariantMap title() const { return title_; }
  [[nodiscard]] QVariantMap topic() const { return topic_; }
  [[nodiscard]] QVariantMap pill() const { return pill_; }
  [[nodiscard]] QVariantMap members() const { return members_; }
  [[nodiscard]] QVariantMap watch() const { return watch_; }
  [[nodiscard]] QVariantMap mute() const { return mute_; }
  [[nodiscard]] QVariantMap details() const { return details_; }
  [[nodiscard]] QVariantList guest_buttons() const { return guest_buttons_; }
  [[nodiscard]] QVariantMap prompt() const { return prompt_; }
  [[nodiscard]] QVariantList prompt_members() const { return prompt_members_; }

  Q_INVOKABLE void click(const QString& element_id) { emit clicked(element_id); }

 signals:
  void changed();
  void clicked(const QString& element_id);

 private:
  QVariantMap band_, title_, topic_, pill_, members_, watch_, mute_, details_, prompt_;
  QVariantList guest_buttons_, prompt_members_;
};

}  // namespace velk::desktop::ui
