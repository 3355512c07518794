#pragma once

// The two system-bus watchers, each a thread with its own connection.

#include <QThread>

#include <memory>
#include <vector>

#include "velk/desktop/wake.hpp"

namespace velk::desktop::ui {

class WakeWatcher final : public QThread {
 public:
  explicit WakeWatcher(const wake::Watch& watch);

 protected:
  void run() override;

 private:
  const wake::Watch& watch_;
};

// The running watchers; destroying it stops them.
class WakeWatchers {
 public:
  WakeWatchers() = default;
  WakeWatchers(const WakeWatchers&) = delete;
  WakeWatchers& operator=(const WakeWatchers&) = delete;
  ~WakeWatchers();
  std::vector<std::unique_ptr<WakeWatcher>> threads;
};

}  // namespace velk::desktop::ui

namespace velk::desktop::wake {

// Starts the sleep and network watchers; returns at once.
std::unique_ptr<ui::WakeWatchers> start();

}  // namespace velk::desktop::wake
