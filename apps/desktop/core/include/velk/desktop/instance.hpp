#pragma once

// One client per home directory: a starting client hands over to a running
// one through desktop.sock, or claims the socket and later serves "show"
// requests on the thread "instance".

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <variant>

#include "velk/desktop/ui_channel.hpp"
#include "velk/proto/error.hpp"

namespace velk::desktop::instance {

struct Limits {
  // A request longer than this, or not closed within read_limit, is ignored.
  std::size_t max_request = 256;
  std::chrono::milliseconds read_limit{2000};
  // How long a full backlog is retried before the check fails.
  std::chrono::milliseconds connect_wait{2000};
  // The pause after an accept that failed for want of resources.
  std::chrono::milliseconds accept_pause{100};
  // How long to wait for desktop.lock.
  std::chrono::milliseconds lock_wait{5000};
};

// The listening socket of a claim. Movable; closes on destruction.
class Listener {
 public:
  Listener() = default;
  explicit Listener(int fd) : fd_(fd) {}
  Listener(Listener&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Listener& operator=(Listener&& other) noexcept;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener() { close(); }

  void close();
  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct HandedOver {};
struct Claimed {
  Listener listener;
};
using Outcome = std::variant<HandedOver, Claimed>;

// One element per accepted show request.
struct Show {};

std::filesystem::path socket_path(const std::filesystem::path& home);
std::filesystem::path lock_path(const std::filesystem::path& home);

// Hands over to a running instance, or claims the socket; an error means
// the check failed and nothing was claimed.
proto::Result<Outcome> show_running_instance(const std::filesystem::path& home, const Limits& limits = {});

// Whether a whole request asks for the window: "show" with white space
// around it, valid UTF-8.
bool is_show_request(std::string_view request);

// The loop of the thread "instance": one Show per request, until the
// receiver is gone (at the next request) or the listener becomes unusable.
void serve(Listener listener, UiSender<Show> shows, const Limits& limits = {});

// Starts the detached thread "instance" running serve.
proto::Status spawn_listener(Listener listener, UiSender<Show> shows, const Limits& limits = {});

}  // namespace velk::desktop::instance
