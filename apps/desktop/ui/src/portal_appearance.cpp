#include "portal_appearance.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "theme_object.hpp"

namespace velk::desktop::ui {

namespace {

constexpr auto SERVICE = "org.freedesktop.portal.Desktop";
constexpr auto PATH = "/org/freedesktop/portal/desktop";
constexpr auto INTERFACE = "org.freedesktop.portal.Settings";
constexpr auto NAMESPACE = "org.freedesktop.appearance";
constexpr auto KEY = "color-scheme";

}  // namespace

theme::Appearance appearance_of_color_scheme(const QVariant& value) {
  QVariant v = value;
  // Read wraps the value in one more variant than SettingChanged does.
  for (int depth = 0; depth < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth) {
    v = v.value<QDBusVariant>().variant();
  }
  if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
    const auto arg = v.value<QDBusArgument>();
    if (arg.currentSignature() == "v") v = qdbus_cast<QDBusVariant>(arg).variant();
  }
  const bool integer = v.metaType() == QMetaType::fromType<uint>() || v.metaType() == QMetaType::fromType<int>();
  if (integer && v.toLongLong() == 1) return theme::Appearance::Dark;
  return theme::Appearance::Light;
}

PortalAppearance::PortalAppearance(QDBusConnection bus, QObject* parent) : QObject(parent) {
  // Follow first, so no change between the read and the match is missed.
  // QtDBus finds the slot's argument types by name, known only once used.
  qRegisterMetaType<QDBusVariant>();
  bus.connect(SERVICE, PATH, INTERFACE, "SettingChanged", this,
              SLOT(on_setting_changed(QString, QString, QDBusVariant)));
  // The answer comes later, on this thread's event loop; the window stays
  // light until then. Replies and signals arrive in the portal's order.
  auto call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, "Read");
  call.setArguments({QString(NAMESPACE), QString(KEY)});
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    const QDBusMessage reply = w->reply();
    w->deleteLater();
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
      set(appearance_of_color_scheme(reply.arguments().first()));
  });
}

void PortalAppearance::on_setting_changed(const QString& name_space, const QString& key,
                                          const QDBusVariant& value) {
  if (name_space != NAMESPACE || key != KEY) return;
  set(appearance_of_color_scheme(value.variant()));
}

void PortalAppearance::set(theme::Appearance next) {
  if (next == current_) return;
  current_ = next;
  emit changed(next);
}

void follow_appearance(PortalAppearance& source, Theme& theme) {
  theme::DARK = source.current() == theme::Appearance::Dark;
  emit theme.changed();
  QObject::connect(&source, &PortalAppearance::changed, &theme, &Theme::observe);
}

}  // namespace velk::desktop::ui
