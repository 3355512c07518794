/*
 * Sees the window's mouse events before the window does. A press is offered to the open overlays
 * from the top down, and stops there if one takes it. Otherwise a plain left press is delivered to
 * the window from here, and the view is told when no item kept it. The view is held weakly and the
 * window through a guarded pointer, so either may go before the filter.
 */
#include "app/pointer_filter.hpp"

#include <QCoreApplication>
#include <QMouseEvent>

#include <array>
#include <utility>

namespace velk::desktop::ui {

namespace {

// The backdrops, the topmost first, with the open state of each.
struct Backdrop {
  Overlay overlay;
  const char* id;
  // A plain function pointer: lambdas without captures convert to it, which lets the table be
  // constexpr.
  bool (*open)(const AppView&);
};

constexpr std::array<Backdrop, 7> BACKDROPS{{
    {Overlay::SideMenu, "side-menu-backdrop", [](const AppView& v) { return v.side_menu.has_value(); }},
    {Overlay::MessageMenu, "menu-backdrop", [](const AppView& v) { return v.message_menu.has_value(); }},
    {Overlay::Shortcuts, "shortcuts-backdrop", [](const AppView& v) { return v.shortcuts_open; }},
    {Overlay::Popover, "popover-backdrop", [](const AppView& v) { return v.popover.has_value(); }},
    {Overlay::Compose, "compose-backdrop", [](const AppView& v) { return v.compose != nullptr; }},
    {Overlay::Switcher, "switcher-backdrop", [](const AppView& v) { return v.switcher != nullptr; }},
    {Overlay::EmojiPicker, "picker-backdrop", [](const AppView& v) { return v.emoji_picker != nullptr; }},
}};

PressButton button_of(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return PressButton::Left;
    case Qt::RightButton: return PressButton::Right;
    default: return PressButton::Other;
  }
}

// Searches depth first and returns the first match, or null. The depth counts levels below the
// direct children: 0 looks at the children alone, 1 at their children too.
QQuickItem* find_item(QQuickItem* root, const QString& name, int depth) {
  if (root == nullptr) return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name) return child;
    if (depth > 0) {
      if (QQuickItem* found = find_item(child, name, depth - 1)) return found;
    }
  }
  return nullptr;
}

}  // namespace

PointerFilter::PointerFilter(QQuickWindow& window, std::weak_ptr<AppView> view, QObject* parent)
    : QObject(parent), window_(&window), target_(&window), view_(std::move(view)) {
  window.installEventFilter(this);
}

PointerFilter::~PointerFilter() {
  if (window_) window_->removeEventFilter(this);
}

QQuickItem* PointerFilter::backdrop(const QString& id) {
  if (!window_) return nullptr;
  // The overlay layer lies a few levels under the content item; its
  // loaders hold the backdrops.
  if (!layer_) layer_ = find_item(window_->contentItem(), QStringLiteral("overlays"), 8);
  QQuickItem* item = find_item(layer_, id, 1);
  // A hidden backdrop counts as absent, since its loader may keep the item after the overlay
  // closes.
  return item != nullptr && item->isVisible() ? item : nullptr;
}

// Returns true when an overlay took the press, which then must not reach the items. The view hears
// of each press first, even one that an overlay takes.
bool PointerFilter::press(QPointF scene, Qt::MouseButton button) {
  std::shared_ptr<AppView> view = view_.lock();
  if (!view) return false;
  view->press_app_any();
  const PressButton b = button_of(button);
  for (const Backdrop& d : BACKDROPS) {
    if (!d.open(*view)) continue;
    QQuickItem* item = backdrop(QString::fromLatin1(d.id));
    // The view's state can be ahead of the scene, as the models follow in a queued pass. An
    // overlay that is open but not yet on screen can't take a press.
    if (item == nullptr) continue;
    auto* panel = item->property("panel").value<QQuickItem*>();
    const bool inside = panel != nullptr && panel->contains(panel->mapFromScene(scene));
    if (view->overlay_press(d.overlay, b, inside)) return true;
    // A panel keeps left presses from the backdrops beneath it.
    if (inside && b == PressButton::Left) break;
  }
  return false;
}

bool PointerFilter::eventFilter(QObject* watched, QEvent* event) {
  // The event sent below passes through this same filter again; without the flag it would be sent
  // again without end.
  if (watched != target_ || delivering_) return QObject::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (press(mouse->scenePosition(), mouse->button())) return true;
    // Other buttons and double clicks that no overlay took go the window's normal way.
    if (type != QEvent::MouseButtonPress || mouse->button() != Qt::LeftButton) return false;
    // Delivered here, so the filter learns whether an item kept it.
    delivering_ = true;
    QCoreApplication::sendEvent(window_, event);
    delivering_ = false;
    // Pointer handlers that act on the press (a TapHandler) hold it passively.
    const QEventPoint& point = mouse->point(0);
    QObject* grabber = mouse->exclusiveGrabber(point);
    // A Flickable, such as a list, may grab a press just in case it becomes a scroll, so its grab
    // alone doesn't count as keeping it: a press on a list's empty area still reaches
    // press_app_left().
    const bool kept = !mouse->passiveGrabbers(point).isEmpty() ||
                      (grabber != nullptr && !grabber->inherits("QQuickFlickable"));
    if (!kept) {
      if (std::shared_ptr<AppView> view = view_.lock()) view->press_app_left();
    }
    // The window already had this press, so passing it on would deliver it twice.
    return true;
  }
  if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // Done for a left release anywhere in the window, since a drag of the details edge can end
    // away from it. The release still goes on to the items.
    if (std::shared_ptr<AppView> view = view_.lock()) view->save_details_width();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace velk::desktop::ui
