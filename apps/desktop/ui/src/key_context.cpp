/*
 * Stores an item's key context name and action target, and signals when either really changes.
 */
#include "key_context.hpp"

#include <QQuickItem>
#include <QtQml/qqml.h>

namespace velk::desktop::ui {

// Without create, an item that has no attached object gives null.
KeyContext* KeyContext::of(QQuickItem* item, bool create) {
  return qobject_cast<KeyContext*>(qmlAttachedPropertiesObject<KeyContext>(item, create));
}

void KeyContext::set_name(const QString& name) {
  std::string text = name.toStdString();
  if (text == name_) return;
  name_ = std::move(text);
  emit name_changed();
}

void KeyContext::set_target(QObject* target) {
  if (target == target_object_) return;
  target_object_ = target;
  emit target_changed();
}

keys::ActionTarget* KeyContext::action_target() const {
  // The C++ target wins. A QObject target that has been destroyed, or is no ActionTarget, gives
  // null.
  if (target_ != nullptr) return target_;
  return target_object_ ? dynamic_cast<keys::ActionTarget*>(target_object_.data()) : nullptr;
}

}  // namespace velk::desktop::ui
