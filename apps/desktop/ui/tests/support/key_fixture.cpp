/*
 * Launches a shell around a small QML tree and records which actions reach which target. The root
 * view callback builds the tree, then attaches the switcher and composer recorders to their items'
 * key contexts and the root recorder to the shell. Each recorder's answer, Handled or GoesOn, is
 * what the tests steer and its lists are what they read. launch() has to succeed before items are
 * looked up.
 */
#include "support/key_fixture.hpp"

#include <QQmlComponent>
#include <QTest>


#include "key_context.hpp"

namespace velk::test {
namespace {

namespace keys = desktop::keys;
using keys::Outcome;

// The field lies inside the switcher, so two key contexts are nested there, while the plain items
// have none. The object names are looked up from C++ and must stay in step with it.
constexpr const char* ROOT_QML = R"(
import QtQuick
import Velk
Item {
    anchors.fill: parent
    Item {
        objectName: "switcher"
        KeyContext.name: "Switcher"
        width: 200; height: 40
        Item {
            objectName: "switcherField"
            KeyContext.name: "TextInput"
            activeFocusOnTab: true
            width: 200; height: 20
        }
    }
    Item {
        objectName: "composer"
        KeyContext.name: "TextInput"
        activeFocusOnTab: true
        y: 100; width: 200; height: 20
    }
    Item {
        objectName: "plain"
        activeFocusOnTab: true
        y: 200; width: 200; height: 20
    }
    Item {
        objectName: "plain2"
        activeFocusOnTab: true
        y: 300; width: 200; height: 20
    }
}
)";

}  // namespace

Outcome Recorder::handle(Action a) {
  // Recorded before the decision, so got also holds actions that were passed on: the switcher
  // notes Quit and still answers GoesOn.
  got.push_back(a);
  for (Action t : takes) {
    if (t == a) return Outcome::Handled;
  }
  return Outcome::GoesOn;
}

Outcome RootRecorder::handle(Action a) {
  for (Action app : {Action::Quit, Action::Hide, Action::HideOthers, Action::ShowAll, Action::CheckForUpdates}) {
    // Returns before recording, so the application's own actions leave no trace in got.
    if (a == app) return Outcome::GoesOn;
  }
  got.push_back(a);
  return Outcome::Handled;
}

Outcome FieldRecorder::handle(Action a) {
  // A copy with nothing selected goes on unrecorded.
  if (a != Action::TextInputCopy || selection.empty()) return Outcome::GoesOn;
  copied.push_back(selection);
  return Outcome::Handled;
}

bool KeyFixture::launch() {
  desktop::LaunchInputs inputs;
  inputs.settings = desktop::fallback_settings(home.home().toStdString());
  desktop::ui::LaunchOptions options;
  options.root_view = [this](QQuickWindow& window, desktop::ui::Shell& s) -> QQuickItem* {
    auto held = s.keymap().bindings();
    // A copy in the fixture, unaffected by later changes to the keymap.
    bindings_at_root.assign(held.begin(), held.end());
    QQmlComponent component(&s.engine());
    component.setData(ROOT_QML, QUrl("qrc:/test/Root.qml"));
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (item == nullptr) {
      qWarning() << component.errors();
      return nullptr;
    }
    // The object parent owns the item and lets item() find it; the visual parent below places it
    // in the window.
    item->setParent(&window);
    item->setParentItem(desktop::ui::content_area(window));
    // The targets are members declared before the shell, so they are destroyed after it and stay
    // valid while it lives.
    desktop::ui::KeyContext::of(item->findChild<QQuickItem*>("switcher"))->set_action_target(&switcher);
    desktop::ui::KeyContext::of(item->findChild<QQuickItem*>("composer"))->set_action_target(&composer);
    s.set_root_target(&root);
    return item;
  };
  shell = std::make_unique<desktop::ui::Shell>(std::move(inputs), options);
  if (!shell->launch()) return false;
  return QTest::qWaitForWindowExposed(window());
}

QQuickItem* KeyFixture::item(const char* name) const {
  // Searches all levels below the window and returns null for an unknown name.
  return window()->findChild<QQuickItem*>(name);
}

}  // namespace velk::test
