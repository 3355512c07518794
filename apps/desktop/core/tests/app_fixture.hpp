/*
 * An AppFixture builds an AppView whose connections come from FakeNet::start(), which starts no
 * thread but keeps the far ends of the channels in a Thread record. Traffic passes through that
 * record both ways: feed() pushes events and runs the executor so the view handles them, and
 * sent() drains the commands the view has queued. ManualClock reads its steady time from the same
 * executor, so timers and clock agree. start() comes before feed() and thread(), because a record
 * exists only once the view has connected.
 */
#pragma once

// The main window's state against fakes: a network factory whose threads
// are channels the test feeds, virtual time, a recording sink and clipboard,
// and a temporary home with a secret store in memory.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_store.hpp"
#include "support/temp_dir.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/manual_executor.hpp"

namespace velk::desktop::testing {

class FakeNet final : public NetFactory {
 public:
  // The network side of one connection. The view holds the opposite ends through the
  // StartedConnection it was given.
  struct Thread {
    irc::Config config;
    std::optional<std::string> daemon;
    UiSender<NetEvent> events;
    std::shared_ptr<CommandReceiver> commands;
    Nudge nudge;
    std::shared_ptr<SharedStatus> shared;

    // Everything queued so far, as wire text.
    std::vector<std::string> sent() {
      while (auto line = commands->try_pop()) log.push_back(line->to_text());
      // The whole log is returned, not just the lines drained by this call. It grows until
      // take_sent() clears it.
      return log;
    }
    // The thread ends: later pushes are refused.
    void end() {
      // Drained first, because dropping the receiver would lose the lines still queued. They stay
      // readable in `log`.
      sent();
      commands.reset();
    }
    std::vector<std::string> log;
  };

  // The reconnect policy has no name because it isn't used: a test decides when a connection fails
  // by the events it feeds.
  StartedConnection start(UiExecutor& executor, irc::Config config, ReconnectPolicy,
                          std::optional<std::string> daemon_socket) override {
    auto [tx, rx] = make_ui_channel<NetEvent>(executor);
    auto [commands, receiver] = make_command_queue();
    auto thread = std::make_shared<Thread>();
    thread->config = std::move(config);
    thread->daemon = std::move(daemon_socket);
    thread->events = std::move(tx);
    thread->commands = std::make_shared<CommandReceiver>(std::move(receiver));
    thread->shared = std::make_shared<SharedStatus>();
    // Recorded before returning, so the test can reach the connection as soon as the view has
    // asked for it.
    threads.push_back(thread);
    // The status is shared by pointer, so the view and the test look at the same object.
    return {ConnectionHandle{std::move(commands), thread->nudge, thread->shared}, std::move(rx)};
  }

  // In the order of the start() calls. A reconnect adds an entry and leaves the old one in place,
  // so an index stands for a connection and not for an organisation.
  std::vector<std::shared_ptr<Thread>> threads;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(ManualExecutor& ex) : ex_(ex) {}
  std::chrono::steady_clock::time_point now() override { return ex_.now(); }
  // Wall time stands still while the steady time moves, so advancing the executor can't carry a
  // test past midnight.
  proto::UtcTime utc_now() override { return proto::UtcTime::from_unix(1'750'000'000); }

 private:
  ManualExecutor& ex_;
};

// Keeps counts and copies of what the view asked for. Tests usually note a count first and compare
// it after the step they examine.
class RecordingSink final : public ViewSink {
 public:
  void request_redraw() override { ++redraws; }
  void focus_composer() override { ++focused; }
  void list_update(const ListUpdate& u) override { updates.push_back(u); }
  void scroll_to_row(std::size_t row) override { scrolled.push_back(row); }
  std::size_t redraws = 0;
  std::size_t focused = 0;
  std::vector<ListUpdate> updates;
  std::vector<std::size_t> scrolled;
};

class FakeClipboard final : public Clipboard {
 public:
  ClipboardContents read() override { return {}; }
  void write_text(std::string_view text) override { written.emplace_back(text); }
  std::vector<std::string> written;
};

inline irc::Line wire_line(std::string_view raw) {
  std::optional<irc::Line> l = irc::parse_line(raw);
  // A mistyped line fails its test at once instead of feeding the view nothing.
  if (!l) throw std::runtime_error("not a line");
  return *l;
}

inline NetEvent line_event(std::string_view raw) { return NetEvent{NetEvent::Line{wire_line(raw)}}; }

inline NetEvent registered_event(std::string nick, bool echo = false, bool read_marker = false) {
  Registration r;
  // Copied here, since the parameter is moved from further down.
  r.details.nick = nick;
  r.details.echo = echo;
  r.details.read_marker = read_marker;
  r.nick = std::move(nick);
  return NetEvent{NetEvent::Registered{r}};
}

inline SignIn sign_in(std::string org, std::string nick, bool account = true) {
  SignIn s;
  // Copied before the nick is moved into its own field.
  s.handle = nick;
  s.nick = std::move(nick);
  s.account = account;
  s.web = "https://web.test";
  s.server = proto::Server{std::move(org), 6697, false, std::nullopt};
  return s;
}

// The order of the members matters. The view comes last and so is destroyed first, while the
// executor, network, clock and sink it was given still exist; the clock follows the executor it
// refers to, and the home directory outlasts them all.
struct AppFixture {
  velk::testing::TempDir home;
  ManualExecutor ex;
  ManualClock clock{ex};
  FakeNet net;
  RecordingSink sink;
  FakeClipboard clipboard;
  std::shared_ptr<velk::testing::FakeStore> store = std::make_shared<velk::testing::FakeStore>();
  AppHooks hooks;
  std::shared_ptr<AppView> view;

  // A server in desktop.toml and no sign-in.
  DesktopSettings server_settings() const {
    DesktopSettings s;
    s.home = home.path();
    s.user = "ada";
    s.identity.nick = "ada";
    s.identity.server = proto::Server{"127.0.0.1", 6667, false, std::nullopt};
    return s;
  }
  // One sign-in per organisation; the first's server is also desktop.toml's.
  DesktopSettings signed_in(const std::vector<std::string>& orgs) {
    DesktopSettings s;
    s.home = home.path();
    s.user = "ada";
    for (const std::string& org : orgs) {
      SignIn in = sign_in(org, "ada");
      // Each sign-in gets its own secret under its label, such as "pass-acme" for "acme", so a
      // mix-up between organisations would show.
      store->values[in.label()] = "pass-" + org;
      s.identity.signin.push_back(in);
    }
    if (!orgs.empty()) s.identity.server = s.identity.signin.front().server;
    return s;
  }

  AppView& start(DesktopSettings settings, std::optional<std::string> problem = std::nullopt) {
    view = AppView::create(AppPorts{ex, net, clock, &sink, &clipboard, store, chat::utc_day}, std::move(settings),
                           std::move(problem), hooks);
    // Runs what create() queued, so the caller gets a view that has finished starting.
    ex.run_ready();
    return *view;
  }

  // at() throws for a connection that was not started.
  FakeNet::Thread& thread(std::size_t i) { return *net.threads.at(i); }
  // What the thread was sent since the last call, as wire text.
  std::vector<std::string> take_sent(std::size_t i = 0) {
    std::vector<std::string> out = thread(i).sent();
    // Cleared after the copy, so two calls in a row don't report the same line twice.
    thread(i).log.clear();
    return out;
  }

  // Feeds the events to a thread and runs the pump.
  void feed(std::size_t i, std::vector<NetEvent> events) {
    thread(i).events.send_all(std::move(events));
    ex.run_ready();
  }
  void feed(std::size_t i, NetEvent event) { feed(i, std::vector<NetEvent>{std::move(event)}); }

  // Registered as ada in #dev with bob.
  void register_in_dev(std::size_t i = 0, bool echo = false) {
    // Fed on its own, so the view has handled the registration before the channel lines arrive.
    feed(i, registered_event("ada", echo));
    // The names reply is what puts bob in the channel; no JOIN of his is sent.
    feed(i, {line_event(":ada!u@h JOIN #dev"), line_event(":irc 353 ada = #dev :ada bob"),
             line_event(":irc 366 ada #dev :End")});
  }
};

}  // namespace velk::desktop::testing
