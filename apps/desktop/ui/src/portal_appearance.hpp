#pragma once

// The desktop's colour scheme as the XDG desktop portal publishes it: read
// once without waiting for the answer, then followed through its
// SettingChanged signal. Light until the portal answers, and when none does.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

#include "velk/theme/colors.hpp"

namespace velk::desktop::ui {

class Theme;

// The portal's "color-scheme" value, however deeply wrapped in variants:
// 1 is dark; 0 (no preference), 2 (light) and anything else light.
theme::Appearance appearance_of_color_scheme(const QVariant& value);

class PortalAppearance : public QObject {
  Q_OBJECT

 public:
  explicit PortalAppearance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

  [[nodiscard]] theme::Appearance current() const { return current_; }

 signals:
  // The scheme changed to another appearance.
  void changed(velk::theme::Appearance appearance);

 private slots:
  void on_setting_changed(const QString& name_space, const QString& key, const QDBusVariant& value);

 private:
  void set(theme::Appearance next);

  theme::Appearance current_ = theme::Appearance::Light;
};

// Sets the appearance flag from the source, then has the theme observe every
// change the source reports.
void follow_appearance(PortalAppearance& source, Theme& theme);

}  // namespace velk::desktop::ui
