/*
 * Sets up an AppView that needs no socket or event loop. QuietNet gives the view a connection
 * whose far ends stay with the benchmark, and queued work runs when the ManualExecutor is told to.
 * App creates the view, runs the ready work, writes the history straight into the chat model
 * through fill, opens the channel and empties the command queue.
 */
#pragma once

// The main window's state on a fake network thread, registered as "ada" in
// #dev with 2,000 messages, for the refresh and pump benchmarks.

#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "velk/core/secrets.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/manual_executor.hpp"
#include "velk/desktop/session/session.hpp"

namespace bench_app {

using namespace velk;
using namespace velk::desktop;

class QuietNet final : public NetFactory {
 public:
  StartedConnection start(UiExecutor& executor, irc::Config, ReconnectPolicy, std::optional<std::string>) override {
    auto [tx, rx] = make_ui_channel<NetEvent>(executor);
    auto [commands, receiver] = make_command_queue();
    events = std::move(tx);
    // The structured binding above hides the member of the same name, hence this->. Keeping the
    // receiver lets drain() take the commands out.
    this->commands = std::make_shared<CommandReceiver>(std::move(receiver));
    return {ConnectionHandle{std::move(commands), Nudge{}, std::make_shared<SharedStatus>()}, std::move(rx)};
  }
  UiSender<NetEvent> events;
  std::shared_ptr<CommandReceiver> commands;
};

inline irc::Line privmsg(int i) {
  irc::Line l = irc::Line::make("PRIVMSG", "#dev", "message number " + std::to_string(i) + " of the benchmark");
  l.source = "bob!b@example.org";
  l.tags.push_back({"msgid", "m" + std::to_string(i)});
  return l;
}

// Dereferences the parse result unchecked, so raw must be a valid line.
inline irc::Line joined(std::string_view raw) { return *irc::parse_line(raw); }

// Registered as ada in #dev with bob and `messages` messages.
inline void fill(chat::Chat& chat, int messages) {
  irc::RegistrationSummary s;
  s.nick = "ada";
  (void)chat.on_registered(s);
  for (std::string_view raw : {":ada!u@h JOIN #dev", ":irc 353 ada = #dev :ada bob", ":irc 366 ada #dev :End"})
    (void)session::handle_line(chat, joined(raw));
  for (int i = 0; i < messages; ++i) (void)session::handle_line(chat, privmsg(i));
}

// The view is declared last and so destroyed first, before the executor, network and sink it was
// given.
struct App {
  velk::testing::TempDir home;
  ManualExecutor ex;
  QuietNet net;
  ViewSink sink;
  std::shared_ptr<AppView> view;

  explicit App(int messages) {
    DesktopSettings s;
    s.home = home.path();
    s.user = "ada";
    s.identity.nick = "ada";
    s.identity.server = proto::Server{"127.0.0.1", 6667, false, std::nullopt};
    view = AppView::create(AppPorts{ex, net, system_clock(), &sink, nullptr,
                                    std::make_shared<core::FileSecrets>(home.path() / "secrets.toml"), chat::utc_day},
                           s,
                           std::nullopt);
    // Has to come before drain(), which dereferences the receiver that start() stores.
    ex.run_ready();
    fill(view->chat, messages);
    view->open("#dev");
    drain();
  }
  void drain() {
    while (net.commands->try_pop()) {
    }
  }
};

}  // namespace bench_app
