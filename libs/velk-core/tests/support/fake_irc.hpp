#pragma once

// Stand-ins for the IRC client below a Connection: a link whose lines the
// test feeds, and a connector that plays one scripted outcome per attempt.

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/steady_timer.hpp>

#include "velk/core/connection/connection.hpp"

namespace velk::core::testing {

// A registered connection. Lines and the end may be given from any thread;
// the link itself lives on its executor.
class FakeLink final : public IrcLink, public std::enable_shared_from_this<FakeLink> {
 public:
  // The link binds to the executor of its first receive.
  explicit FakeLink(std::string nick = "ada", std::set<std::string> caps = {});

  // From any thread.
  void push_line(irc::Line line);
  void push_lines(std::vector<irc::Line> lines);
  // Ends the inbound lines, recording `reason` first when given.
  void end(std::optional<std::string> reason = std::nullopt);
  // Sends fail with this error from now on.
  void fail_sends(irc::IrcError error);
  // When true (the default), quit ends the connection as a server would.
  void set_close_on_quit(bool close);

  [[nodiscard]] std::vector<irc::Line> sent() const;
  [[nodiscard]] std::vector<std::chrono::nanoseconds> probes() const;

  std::expected<void, irc::IrcError> send(irc::Line line) override;
  std::expected<void, irc::IrcError> quit(std::string reason) override;
  void probe(std::chrono::nanoseconds within) override;
  [[nodiscard]] std::optional<std::string> closed_reason() const override;
  [[nodiscard]] bool has_cap(std::string_view name) const override;
  [[nodiscard]] irc::RegistrationSummary summary() const override;
  asio::awaitable<std::optional<irc::Line>> receive() override;

 private:
  void wake();
  // Under the lock: a line, the end (an empty line), or nothing yet.
  std::optional<std::optional<irc::Line>> take();

  std::optional<asio::any_io_executor> executor_;
  asio::steady_timer* timer_ = nullptr;  // while a receive waits
  std::string nick_;
  std::set<std::string> caps_;
  mutable std::mutex mutex_;
  std::deque<irc::Line> inbound_;
  bool ended_ = false;
  bool close_on_quit_ = true;
  std::optional<std::string> closed_reason_;
  std::optional<irc::IrcError> send_error_;
  std::vector<irc::Line> sent_;
  std::vector<std::chrono::nanoseconds> probes_;
};

// One attempt's outcome: a link, an error, or no end at all.
struct Outcome {
  enum class Kind { Succeed, Fail, Hang };
  Kind kind = Kind::Hang;
  std::shared_ptr<FakeLink> link;
  std::optional<irc::IrcError> error;

  static Outcome succeed(std::shared_ptr<FakeLink> link) { return {Kind::Succeed, std::move(link), std::nullopt}; }
  static Outcome fail(irc::IrcError error) { return {Kind::Fail, nullptr, std::move(error)}; }
  static Outcome hang() { return {Kind::Hang, nullptr, std::nullopt}; }
};

// Plays the outcomes in order; once they run out every attempt hangs.
class ScriptedConnector {
 public:
  void add(Outcome outcome);
  [[nodiscard]] Connector connector();
  [[nodiscard]] std::size_t attempts() const;
  [[nodiscard]] std::vector<irc::Config> configs() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::deque<Outcome> outcomes;
    std::vector<irc::Config> configs;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// "connection failed" over ECONNREFUSED.
irc::IrcError refused();

}  // namespace velk::core::testing
