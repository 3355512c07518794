/*
 * Runs the network side of the desktop client: a loop that drives the IRC connection, and beside
 * it a watch on the local daemon. ConnectionLoop takes one ready source at a time, turns it into
 * NetEvents gathered in pending_, and hands them to the UI in batches before it waits. Status goes
 * two ways, into the mutex-guarded SharedStatus for readers on other threads and as an event. The
 * loop ends when the UI stops taking events or the command queue closes, and then tries to quit
 * the server politely. The daemon watch sends its events straight to the UI and connects again
 * after each loss.
 */
#include "velk/desktop/net/irc_thread.hpp"

// g++ 12 takes Asio's recycling frame allocator of coroutines for a
// mismatched new and delete (a false positive at -O2).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"


#include <asio/experimental/awaitable_operators.hpp>
#include <spdlog/spdlog.h>

#include "velk/core/ipc/client.hpp"
#include "velk/core/logging.hpp"
#include "velk/core/random.hpp"

namespace velk::desktop {
namespace {

using core::MonoTime;
using core::random_below;
namespace ipc = core::ipc;

constexpr std::string_view TARGET = "velk_desktop_core::net";

// A periodic tick whose late firing moves the following ones back; a firing
// that fell due while nobody looked is delivered once.
struct Tick {
  MonoTime due;
  std::chrono::nanoseconds every;

  bool take(MonoTime now) {
    if (now < due) return false;
    // Counted from now, not from the old due time, so missed periods aren't made up. With a period
    // of 60 s and due at 100 s, a look at 250 s fires once and sets the next for 310 s, not 160 s.
    due = now + every;
    return true;
  }
};

class ConnectionLoop {
 public:
  // The connection, commands and events are kept by reference and must outlive the coroutine that
  // run() returns.
  ConnectionLoop(core::Connection& connection, CommandReceiver& commands, UiSender<NetEvent>& events,
                 std::shared_ptr<SharedStatus> shared, NetTimings timings, std::shared_ptr<core::TimeSource> time)
      : conn_(connection),
        commands_(commands),
        events_(events),
        shared_(std::move(shared)),
        timings_(timings),
        time_(std::move(time)),
        log_(core::logger(TARGET)) {}

  asio::awaitable<void> run() {
    const MonoTime start = time_->mono_now();
    Tick list{start + timings_.list_every, timings_.list_every};
    // Due from the start, while the list waits a full period first.
    Tick status{start, timings_.status_every};
    const auto executor = co_await asio::this_coro::executor;
    // Allows one extra turn of the executor per idle spell: the first idle pass yields, and a
    // second one in a row really waits. Without it the loop would post to itself for ever.
    bool yielded = false;
    while (true) {
      const Pass pass = take_one(list, status);
      if (pass == Pass::Idle && !yielded) {
        // Handlers that are ready (a burst of lines handed over) run first,
        // so their events join this batch rather than one of their own.
        yielded = true;
        co_await asio::post(executor, asio::use_awaitable);
        co_await core::throw_if_cancelled();
        continue;
      }
      yielded = false;
      if (pass == Pass::Idle) {
        // Whatever was gathered must go out before the wait, which may be long; a UI that has gone
        // away ends the loop here.
        if (!flush()) break;
        // Wakes for the connection's own deadline or for the one tick that take_one looks at in
        // this state. The other tick may be long overdue, and waiting on it would make the loop
        // spin.
        const MonoTime until = std::min(conn_.next_deadline(), conn_.is_up() ? list.due : status.due);
        co_await conn_.waker()->wait_until(until);
        co_await core::throw_if_cancelled();
        continue;
      }
      if (pass == Pass::Shutdown) break;
      // Any handled pass may have changed the connection's status, so it is compared after each
      // one, and a change joins the same batch as the event that caused it.
      publish_status();
      if (pending_.size() >= FLUSH_AT) flush();
      if (failed_) break;
    }
    // Leaving on Shutdown can still have events gathered; after a failed delivery this does
    // nothing.
    flush();
    co_await shut_down();
  }

 private:
  enum class Pass { Idle, Handled, Shutdown };
  enum class Source { Connection, Commands, List, Status };

  // Events of consecutive ready passes go over together, before the loop
  // waits, or once this many are gathered.
  static constexpr std::size_t FLUSH_AT = 1024;

  void send(NetEvent event) { pending_.push_back(std::move(event)); }

  bool flush() {
    // A failed delivery is final: later calls report false without trying again, and events still
    // gathered are dropped with the loop.
    if (pending_.empty() || failed_) return !failed_;
    // Taken item by item, so pending_ keeps its storage for the next ones.
    if (!events_.take_all(pending_)) failed_ = true;
    return !failed_;
  }

  // Takes one ready source, starting from a random one.
  Pass take_one(Tick& list, Tick& status) {
    static constexpr Source UP[] = {Source::Connection, Source::Commands, Source::List};
    static constexpr Source DOWN[] = {Source::Connection, Source::Status};
    const bool up = conn_.is_up();
    const Source* sources = up ? UP : DOWN;
    const std::size_t n = up ? 3 : 2;
    // The random start keeps a source that is always ready from starving the others. With three
    // sources and first = 2 the order is List, Connection, Commands, as the index wraps round.
    const std::size_t first = random_below(n);
    for (std::size_t i = 0; i < n; ++i) {
      switch (sources[(first + i) % n]) {
        case Source::Connection:
          if (auto e = conn_.poll()) {
            handle(std::move(*e));
            return Pass::Handled;
          }
          break;
        case Source::Commands:
          // Commands are looked at only while the link is up; while it is down they stay queued
          // and go out once it is back.
          if (auto c = commands_.try_pop()) {
            // A command that can't be sent is logged and lost, since it has already been moved out
            // of the queue; the loop carries on.
            if (auto sent = conn_.client()->send(std::move(*c)); !sent) {
              log_->warn("couldn't send: {}", sent.error().display());
            }
            return Pass::Handled;
          }
          if (commands_.closed()) return Pass::Shutdown;
          break;
        case Source::List:
          if (list.take(time_->mono_now())) {
            send(NetEvent{NetEvent::RefreshList{}});
            return Pass::Handled;
          }
          break;
        case Source::Status:
          // While the link is down the status is sent on every tick even if it hasn't changed,
          // unlike in publish_status.
          if (status.take(time_->mono_now())) {
            send(NetEvent{NetEvent::Status{conn_.status()}});
            return Pass::Handled;
          }
          break;
      }
    }
    return Pass::Idle;
  }

  void handle(core::ConnEvent event) {
    std::visit(
        [this](auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, core::ConnEvent::Connecting>) {
            send(NetEvent{NetEvent::Connecting{}});
          } else if constexpr (std::is_same_v<T, core::ConnEvent::Up>) {
            // Capabilities and nick are read from the client at this moment, so each reconnect
            // reports what the new registration obtained.
            send(NetEvent{NetEvent::Registered{registration_of(*conn_.client())}});
          } else if constexpr (std::is_same_v<T, core::ConnEvent::Line>) {
            send(NetEvent{NetEvent::Line{std::move(e.line)}});
          } else {
            send(NetEvent{NetEvent::Offline{std::move(e.reason)}});
          }
        },
        event.value);
  }

  void publish_status() {
    // This loop alone writes the shared value, so its last copy tells.
    if (published_ && *published_ == conn_.status()) return;
    const NetStatus copy = conn_.status();
    bool changed;
    {
      std::lock_guard lock(shared_->mutex);
      changed = shared_->value != copy;
      if (changed) shared_->value = copy;
    }
    published_ = copy;
    if (changed) send(NetEvent{NetEvent::Status{copy}});
  }

  asio::awaitable<void> shut_down() {
    core::IrcLink* client = conn_.client();
    // With no live client, or one that refuses the quit, there is no close to wait for.
    if (client == nullptr) co_return;
    if (!client->quit("closed")) co_return;
    // Wait for the server to close, a little while at most.
    const MonoTime end = time_->mono_now() + timings_.quit_wait;
    // The connection is no longer polled here, so the close is read from the client itself, every
    // quit_check until quit_wait has passed.
    while (!client->closed_reason() && time_->mono_now() < end) {
      co_await core::sleep_for(*time_, timings_.quit_check);
    }
  }

  core::Connection& conn_;
  CommandReceiver& commands_;
  UiSender<NetEvent>& events_;
  std::shared_ptr<SharedStatus> shared_;
  NetTimings timings_;
  std::shared_ptr<core::TimeSource> time_;
  std::shared_ptr<spdlog::logger> log_;
  std::vector<NetEvent> pending_;
  std::optional<NetStatus> published_;
  bool failed_ = false;
};

asio::awaitable<void> connection_loop(core::Connection& connection, CommandReceiver& commands,
                                      UiSender<NetEvent>& events, std::shared_ptr<SharedStatus> shared,
                                      NetTimings timings, std::shared_ptr<core::TimeSource> time) {
  // The loop object lives in this coroutine's frame, which keeps it in place for as long as run()
  // uses it.
  ConnectionLoop loop(connection, commands, events, std::move(shared), timings, std::move(time));
  co_await loop.run();
}

// One watch connection: false once an event can't be delivered.
asio::awaitable<bool> watch_once(const std::string& socket, UiSender<NetEvent>& events, spdlog::logger& log) {
  auto watch = co_await ipc::ipc_watch(socket, std::nullopt);
  if (!watch) {
    log.debug("not hearing vorod: {}", ipc::log_safe(watch.error().display()));
    // True asks daemon_watch to try again later: a daemon that isn't running is an ordinary state
    // and is logged at debug level only.
    co_return true;
  }
  while (true) {
    auto reply = co_await watch->next();
    if (!reply) {
      log.debug("vorod: {}", ipc::log_safe(reply.error().display()));
      co_return true;
    }
    if (!*reply) co_return true;  // the daemon closed the watch
    auto& r = **reply;
    bool delivered = true;
    if (auto* o = std::get_if<ipc::Response::Overlap>(&r.value)) {
      // Sent at once rather than through pending_, so it can reach the UI ahead of link events
      // that are still being gathered.
      delivered = events.send(NetEvent{NetEvent::Overlap{std::move(o->overlap)}});
    } else if (auto* l = std::get_if<ipc::Response::LocalOverlap>(&r.value)) {
      delivered = events.send(NetEvent{NetEvent::LocalOverlap{std::move(l->local_overlap)}});
    } else if (auto* c = std::get_if<ipc::Response::Conflict>(&r.value)) {
      delivered = events.send(NetEvent{NetEvent::Conflict{std::move(c->conflict)}});
    } else if (r.get<ipc::Response::Delivery>() || r.get<ipc::Response::Direct>()) {
      // These answers aren't passed on to the UI, but the watch stays open for the next one.
      continue;
    } else if (const auto* e = r.get<ipc::Response::Error>()) {
      log.debug("vorod: {}", ipc::log_safe(e->message));
      co_return true;
    } else {
      log.debug("vorod: unexpected answer: {}", ipc::debug_form(r));
      co_return true;
    }
    if (!delivered) co_return false;
  }
}

asio::awaitable<void> daemon_watch(std::optional<std::string> socket, UiSender<NetEvent>& events,
                                   NetTimings timings, std::shared_ptr<core::TimeSource> time) {
  if (!socket) {
    // Without a socket this must sleep rather than return: run_network ends as soon as either side
    // finishes, so returning would take the IRC connection down.
    co_await core::sleep_until(*time, MonoTime::max());
    co_return;
  }
  auto log = core::logger(TARGET);
  while (true) {
    const bool open = co_await watch_once(*socket, events, *log);
    if (!open || events.is_closed()) co_return;
    // The pause follows every ended watch, even one the daemon closed in good order, so a daemon
    // that closes at once isn't called in a tight loop.
    co_await core::sleep_for(*time, timings.daemon_retry);
  }
}

}  // namespace

Registration registration_of(const core::IrcLink& client) {
  Registration r;
  r.details = client.summary();
  r.nick = r.details.nick;
  // The server answers history requests with batches, so the one capability is of no use without
  // the other.
  r.history = client.has_cap("draft/chathistory") && client.has_cap("batch");
  r.echo_message = client.has_cap("echo-message");
  r.read_marker = client.has_cap("draft/read-marker");
  r.redaction = client.has_cap("draft/message-redaction");
  r.metadata = client.has_cap("draft/metadata-2");
  return r;
}

asio::awaitable<void> run_network(core::Connection& connection, CommandReceiver& commands, UiSender<NetEvent>& events,
                                  std::shared_ptr<SharedStatus> shared, std::optional<std::string> daemon_socket,
                                  NetTimings timings, std::shared_ptr<core::TimeSource> time) {
  using namespace asio::experimental::awaitable_operators;
  // The first side to return cancels the other, so neither may return while the network should
  // keep running. Both run on the same executor and borrow the same events sender.
  co_await (connection_loop(connection, commands, events, std::move(shared), timings, time) ||
            daemon_watch(std::move(daemon_socket), events, timings, time));
}

}  // namespace velk::desktop
