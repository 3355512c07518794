#pragma once

// What the main window's state reaches the world through: network threads,
// the time, the drawing side. Real implementations live beside the window;
// tests hand fakes.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "velk/desktop/executor.hpp"
#include "velk/desktop/net/irc_thread.hpp"
#include "velk/desktop/timeline/refresh.hpp"
#include "velk/irc/config.hpp"
#include "velk/proto/time.hpp"

namespace velk::desktop {

// What the window keeps of a started network thread; dropping it closes
// the thread's command queue.
struct ConnectionHandle {
  CommandSender commands;
  Nudge nudge;
  std::shared_ptr<SharedStatus> shared;
};

struct StartedConnection {
  ConnectionHandle handle;
  UiReceiver<NetEvent> events;
};

class NetFactory {
 public:
  virtual ~NetFactory() = default;
  virtual StartedConnection start(UiExecutor& executor, irc::Config config, ReconnectPolicy policy,
                                  std::optional<std::string> daemon_socket) = 0;
};

// start_irc_thread.
std::unique_ptr<NetFactory> irc_thread_factory();

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual proto::UtcTime utc_now() = 0;
};

// The system's clocks.
Clock& system_clock();

// What the state asks of its drawing.
class ViewSink {
 public:
  virtual ~ViewSink() = default;
  virtual void request_redraw() {}
  virtual void focus_composer() {}
  virtual void list_update(const ListUpdate& update) { (void)update; }
  virtual void scroll_to_row(std::size_t row) { (void)row; }
  virtual void scroll_to_end() {}
};

}  // namespace velk::desktop
