#pragma once

// A launched Shell whose root view holds a switcher panel with a field, a
// composer field and a plain focusable item, each with a recording target,
// and a root target that takes every action.

#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <string>
#include <vector>

#include "launch.hpp"
#include "support/harness.hpp"
#include "velk/desktop/keys/dispatch.hpp"
#include "velk/desktop/keys/keymap.hpp"

namespace velk::test {

using desktop::keys::Action;

struct Recorder : desktop::keys::ActionTarget {
  explicit Recorder(std::vector<Action> takes = {}) : takes(std::move(takes)) {}
  desktop::keys::Outcome handle(Action a) override;
  std::vector<Action> takes;
  std::vector<Action> got;
};

// Takes every action but the application's own.
struct RootRecorder : Recorder {
  desktop::keys::Outcome handle(Action a) override;
};

// A field stand-in: copies when something is selected, else lets Copy go on.
struct FieldRecorder : desktop::keys::ActionTarget {
  desktop::keys::Outcome handle(Action a) override;
  std::string selection;
  std::vector<std::string> copied;
};

struct KeyFixture {
  TempHome home;
  RootRecorder root;
  Recorder switcher{{Action::SwitcherDismiss, Action::SwitcherUp, Action::SwitcherDown}};
  FieldRecorder composer;
  std::unique_ptr<desktop::ui::Shell> shell;
  // The keymap's bindings when the root view was built.
  std::vector<desktop::keys::Binding> bindings_at_root;

  // Launches and waits for the window; false on any failure.
  bool launch();
  [[nodiscard]] QQuickWindow* window() const { return shell->window(); }
  [[nodiscard]] QQuickItem* item(const char* name) const;
};

}  // namespace velk::test
