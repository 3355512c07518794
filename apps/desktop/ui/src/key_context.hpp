#pragma once

// How an item takes part in key handling: a key context name and an action
// target. QML items attach `KeyContext { name; target }`; C++ items may
// implement KeyParticipant instead.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <string>
#include <string_view>

#include "velk/desktop/keys/dispatch.hpp"

class QQuickItem;

namespace velk::desktop::ui {

// An item class that is its own key context ("TextInput") and target.
class KeyParticipant {
 public:
  virtual ~KeyParticipant() = default;
  // Empty: no context.
  [[nodiscard]] virtual std::string_view key_context() const = 0;
  [[nodiscard]] virtual keys::ActionTarget* action_target() = 0;
};

class KeyContext : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("KeyContext is an attached property")
  QML_ATTACHED(KeyContext)
  Q_PROPERTY(QString name READ name WRITE set_name NOTIFY name_changed)
  // A QObject that also derives from keys::ActionTarget.
  Q_PROPERTY(QObject* target READ target WRITE set_target NOTIFY target_changed)

 public:
  explicit KeyContext(QObject* parent = nullptr) : QObject(parent) {}
  static KeyContext* qmlAttachedProperties(QObject* object) { return new KeyContext(object); }
  // The item's attached object, made when `create`.
  static KeyContext* of(QQuickItem* item, bool create = false);

  [[nodiscard]] QString name() const { return QString::fromStdString(name_); }
  void set_name(const QString& name);
  [[nodiscard]] QObject* target() const { return target_object_; }
  void set_target(QObject* target);

  [[nodiscard]] std::string_view context() const { return name_; }
  // The C++ target set, else the QObject target's ActionTarget side.
  [[nodiscard]] keys::ActionTarget* action_target() const;
  // A target that is no QObject; it must outlive the item or be cleared.
  void set_action_target(keys::ActionTarget* target) { target_ = target; }

 signals:
  void name_changed();
  void target_changed();

 private:
  std::string name_;
  QPointer<QObject> target_object_;
  keys::ActionTarget* target_ = nullptr;
};

}  // namespace velk::desktop::ui
