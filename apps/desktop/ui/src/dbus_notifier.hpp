#pragma once

// Desktop notifications over the freedesktop notification service, on the
// UI thread: asynchronous Notify calls, answers matched by id.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include "velk/desktop/notify.hpp"

namespace velk::desktop::ui {

class DbusNotifier final : public QObject, public Notifier {
  Q_OBJECT

 public:
  explicit DbusNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

  void show(const NotifySender& clicks, NotifyRequest request) override;

  // Whether the service's capabilities have been heard (bodies are escaped
  // until then).
  [[nodiscard]] bool capabilities_known() const { return caps_known_; }
  [[nodiscard]] std::size_t pending() const { return table_.size(); }

 private slots:
  void on_action_invoked(const QDBusMessage& msg);
  void on_closed(const QDBusMessage& msg);

 private:
  QDBusConnection bus_;
  notify::IdTable table_;
  bool caps_known_ = false;
  bool markup_ = true;
};

}  // namespace velk::desktop::ui
