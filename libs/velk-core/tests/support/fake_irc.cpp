/*
 * Plays the network side of an IRC connection in memory, with no socket. Tests queue inbound lines
 * and an end flag under a mutex; receive drains them through take, so queued lines come out before
 * the end, and a waiting receive is woken by cancelling its timer. ScriptedConnector shares its
 * state with the connectors it returns, and play turns one outcome into the result of one attempt.
 */
#include "fake_irc.hpp"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace velk::core::testing {

FakeLink::FakeLink(std::string nick, std::set<std::string> caps) : nick_(std::move(nick)), caps_(std::move(caps)) {}

// Under the lock.
void FakeLink::wake() {
  // Nothing is lost without a wake-up: receive looks at the queue before it waits.
  if (!executor_) return;  // nobody receives yet
  // The timer belongs to the receiving coroutine, so the cancel is posted to its executor. On a
  // single-threaded executor it can't run before that coroutine suspends, so a push just ahead of
  // async_wait still ends the wait. The captured pointer keeps the link alive until then, which
  // requires the link to be owned by a shared_ptr.
  asio::post(*executor_, [self = shared_from_this()] {
    std::lock_guard lock(self->mutex_);
    if (self->timer_) self->timer_->cancel();
  });
}

void FakeLink::push_line(irc::Line line) {
  {
    std::lock_guard lock(mutex_);
    inbound_.push_back(std::move(line));
    wake();
  }
}

void FakeLink::push_lines(std::vector<irc::Line> lines) {
  {
    std::lock_guard lock(mutex_);
    for (auto& l : lines) inbound_.push_back(std::move(l));
    wake();
  }
}

void FakeLink::end(std::optional<std::string> reason) {
  {
    std::lock_guard lock(mutex_);
    // The first reason is kept; later ones are ignored.
    if (reason && !closed_reason_) closed_reason_ = std::move(reason);
    ended_ = true;
    wake();
  }
}

void FakeLink::fail_sends(irc::IrcError error) {
  std::lock_guard lock(mutex_);
  send_error_ = std::move(error);
}

void FakeLink::set_close_on_quit(bool close) {
  std::lock_guard lock(mutex_);
  close_on_quit_ = close;
}

std::vector<irc::Line> FakeLink::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

std::vector<std::chrono::nanoseconds> FakeLink::probes() const {
  std::lock_guard lock(mutex_);
  return probes_;
}

std::expected<void, irc::IrcError> FakeLink::send(irc::Line line) {
  std::lock_guard lock(mutex_);
  // A set send error wins over the ended state, and a refused line isn't recorded.
  if (send_error_) return std::unexpected(*send_error_);
  if (ended_) return std::unexpected(irc::IrcError(irc::IrcError::NotConnected{}));
  sent_.push_back(std::move(line));
  return {};
}

std::expected<void, irc::IrcError> FakeLink::quit(std::string reason) {
  // send and end both lock the non-recursive mutex, so quit holds it only to copy the flag.
  auto sent = send(irc::Line::make("QUIT", std::move(reason)));
  if (!sent) return sent;
  bool close;
  {
    std::lock_guard lock(mutex_);
    close = close_on_quit_;
  }
  if (close) end("the server closed the connection");
  return {};
}

void FakeLink::probe(std::chrono::nanoseconds within) {
  std::lock_guard lock(mutex_);
  probes_.push_back(within);
}

std::optional<std::string> FakeLink::closed_reason() const {
  std::lock_guard lock(mutex_);
  return closed_reason_;
}

bool FakeLink::has_cap(std::string_view name) const { return caps_.contains(std::string(name)); }

irc::RegistrationSummary FakeLink::summary() const {
  irc::RegistrationSummary s;
  s.nick = nick_;
  return s;
}

std::optional<std::optional<irc::Line>> FakeLink::take() {
  if (!inbound_.empty()) {
    irc::Line line = std::move(inbound_.front());
    inbound_.pop_front();
    return std::optional<irc::Line>(std::move(line));
  }
  // An engaged outer optional around an empty one means the end; a bare nullopt would make receive
  // wait on.
  if (ended_) return std::optional<irc::Line>();
  return std::nullopt;
}

asio::awaitable<std::optional<irc::Line>> FakeLink::receive() {
  {
    std::lock_guard lock(mutex_);
    if (auto got = take()) co_return std::move(*got);
  }
  // Wait: the timer lives in this call, and wake-ups reach it only while
  // it does (the executor may be gone afterwards).
  asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::steady_clock::time_point::max());
  // Unbinds on return and on an exception alike. Being declared after timer, it is destroyed
  // first, so timer_ doesn't outlive its target.
  struct Bound {
    FakeLink* self;
    ~Bound() {
      std::lock_guard lock(self->mutex_);
      self->executor_.reset();
      self->timer_ = nullptr;
    }
  };
  {
    std::lock_guard lock(mutex_);
    executor_ = timer.get_executor();
    timer_ = &timer;
  }
  Bound bound{this};
  while (true) {
    {
      std::lock_guard lock(mutex_);
      // Checked again after binding: a line pushed in between found no executor and posted no
      // wake-up.
      if (auto got = take()) co_return std::move(*got);
    }
    std::error_code ec;
    // A cancelled timer is the normal wake-up here, so its error goes to ec instead of being
    // thrown.
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    co_await throw_if_cancelled();
  }
}

void ScriptedConnector::add(Outcome outcome) {
  std::lock_guard lock(state_->mutex);
  state_->outcomes.push_back(std::move(outcome));
}

std::size_t ScriptedConnector::attempts() const {
  std::lock_guard lock(state_->mutex);
  return state_->configs.size();
}

std::vector<irc::Config> ScriptedConnector::configs() const {
  std::lock_guard lock(state_->mutex);
  return state_->configs;
}

namespace {

asio::awaitable<LinkResult> play(Outcome outcome) {
  if (outcome.kind == Outcome::Kind::Succeed) co_return outcome.link;
  if (outcome.kind == Outcome::Kind::Fail) co_return std::unexpected(*outcome.error);
  asio::steady_timer never(co_await asio::this_coro::executor, std::chrono::steady_clock::time_point::max());
  // The expiry is out of practical reach, so a hanging attempt ends by cancellation, which throws
  // here.
  co_await never.async_wait(asio::use_awaitable);
  co_return std::unexpected(irc::IrcError(irc::IrcError::NotConnected{}));
}

}  // namespace

Connector ScriptedConnector::connector() {
  // A plain function, not a coroutine: the attempt is recorded and its outcome taken at the call,
  // before anything is awaited.
  return [state = state_](irc::Config config) -> asio::awaitable<LinkResult> {
    Outcome outcome = Outcome::hang();
    {
      std::lock_guard lock(state->mutex);
      state->configs.push_back(std::move(config));
      if (!state->outcomes.empty()) {
        outcome = std::move(state->outcomes.front());
        state->outcomes.pop_front();
      }
    }
    return play(std::move(outcome));
  };
}

irc::IrcError refused() {
  return irc::IrcError(irc::IrcError::Connect{std::make_error_code(std::errc::connection_refused)});
}

}  // namespace velk::core::testing
