/*
 * Sends notifications to the desktop's notification service and brings its answers back to the
 * sender. The constructor subscribes to the service's two signals and asks for its capabilities,
 * which decide whether bodies are escaped. Each show() makes an asynchronous call, and the id in
 * the reply files the request in table_, where the signal slots find it. Replies come through the
 * event loop, so the UI thread doesn't wait for the service.
 */
#include "dbus_notifier.hpp"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "velk/core/logging.hpp"
#include "velk/proto/product.hpp"

namespace velk::desktop::ui {
namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString IFACE = QStringLiteral("org.freedesktop.Notifications");

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

void warn(const QString& error) {
  core::logger("velk_desktop::notify::linux")->warn("couldn't notify: {}", error.toStdString());
}

}  // namespace

DbusNotifier::DbusNotifier(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
  // Without a bus there is nothing to subscribe to; show() then only logs a warning.
  if (!bus_.isConnected()) return;
  bus_.connect(SERVICE, PATH, IFACE, "ActionInvoked", this, SLOT(on_action_invoked(QDBusMessage)));
  bus_.connect(SERVICE, PATH, IFACE, "NotificationClosed", this, SLOT(on_closed(QDBusMessage)));
  auto call = QDBusMessage::createMethodCall(SERVICE, PATH, IFACE, "GetCapabilities");
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<QStringList> reply = *w;
    // After an error markup_ keeps its initial true, so bodies go on being escaped.
    if (!reply.isError()) {
      markup_ = reply.value().contains("body-markup");
      caps_known_ = true;
    }
    w->deleteLater();
  });
}

void DbusNotifier::show(const NotifySender& clicks, NotifyRequest request) {
  if (!bus_.isConnected()) {
    warn(bus_.lastError().isValid() ? bus_.lastError().message() : QStringLiteral("no session bus"));
    return;
  }
  auto call = QDBusMessage::createMethodCall(SERVICE, PATH, IFACE, "Notify");
  // Only a service known to read no markup gets the raw body; there the escapes would show as
  // text.
  const std::string body = markup_ ? notify::escape_body(request.body) : request.body;
  // The operand types make up the call's signature, hence 0u and not 0. That zero replaces no
  // earlier notification, and the final -1 leaves the timeout to the service.
  call << q(proto::product::NAME) << 0u << q(proto::product::APP_ID) << q(request.title) << q(body)
       << QStringList{"default", "Show"} << QVariantMap{} << -1;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  // The entry travels in the lambda because the id that files it is known only from the reply. The
  // lambda is mutable so that the entry can be moved on into the table.
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, entry = notify::IdTable::Entry{std::move(request.key), std::move(request.extra), clicks}](
              QDBusPendingCallWatcher* w) mutable {
            QDBusPendingReply<uint> reply = *w;
            if (reply.isError()) {
              warn(reply.error().message());
            } else {
              table_.insert(reply.value(), std::move(entry));
            }
            w->deleteLater();
          });
}

void DbusNotifier::on_action_invoked(const QDBusMessage& msg) {
  const auto args = msg.arguments();
  // The signature vouches for the number and types of the arguments, so it is checked before they
  // are indexed.
  if (msg.signature() != "us") return;
  notify::on_action(table_, args[0].toUInt(), args[1].toString().toStdString());
}

void DbusNotifier::on_closed(const QDBusMessage& msg) {
  const auto args = msg.arguments();
  if (msg.signature() != "uu") return;
  notify::on_closed(table_, args[0].toUInt());
}

}  // namespace velk::desktop::ui
