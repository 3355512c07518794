/*
 * Starts the client's shell and view model on a fake network and a fake password store, then feeds
 * server lines until both organisations have something to show. launch() has to succeed before any
 * accessor is used, since the window, the model and the network threads come into being there. A
 * case then pushes events with feed(), calls redraw() and looks items up by object name.
 */
#pragma once

// The launched client on a fake network with two signed-in organisations,
// "acme" shown, registered in #general, #random and the group #eng.

#include <QDir>
#include <QQuickItem>
#include <QTest>

#include <memory>

#include "app/app_view_model.hpp"
#include "app_fixture.hpp"
#include "launch.hpp"
#include "support/harness.hpp"
#include "support/view_fixture.hpp"

namespace velk::test {

struct FrameFixture {
  TempHome home;
  desktop::testing::FakeNet net;
  std::shared_ptr<velk::testing::FakeStore> store = std::make_shared<velk::testing::FakeStore>();
  // Declared after the home, the network and the store, so it is destroyed before them; the view
  // model is given a pointer to the network.
  std::unique_ptr<desktop::ui::Shell> shell;
  desktop::ui::AppViewModel* model = nullptr;
  // None: no background jobs.
  std::shared_ptr<desktop::Jobs> jobs;

  // Also puts a password for each organisation into the store, such as "pass-acme" under the label
  // of acme's sign-in. Acme comes first, so its server becomes the identity's server.
  desktop::DesktopSettings settings() {
    desktop::DesktopSettings s = desktop::fallback_settings(home.home().toStdString());
    s.user = "ada";
    for (const char* org : {"acme", "beta"}) {
      desktop::SignIn in = desktop::testing::sign_in(org, "ada");
      store->values[in.label()] = std::string("pass-") + org;
      s.identity.signin.push_back(in);
    }
    s.identity.server = s.identity.signin.front().server;
    return s;
  }

  bool launch() {
    if (!QDir().mkpath(home.home())) return false;
    desktop::LaunchInputs inputs;
    inputs.settings = settings();
    desktop::ui::LaunchOptions options;
    // The settings are copied into the lambda because the inputs are moved into the shell before
    // the lambda runs. The store and the jobs are read when it runs, so a case that wants jobs
    // sets them before launch().
    options.root_view = [this, s = inputs.settings](QQuickWindow& window, desktop::ui::Shell& context) -> QQuickItem* {
      model = new desktop::ui::AppViewModel(s, std::nullopt, window, context, {&net, store, jobs});
      return desktop::ui::make_root_item(*model, window, context);
    };
    shell = std::make_unique<desktop::ui::Shell>(std::move(inputs), std::move(options));
    if (!shell->launch() || model == nullptr || !QTest::qWaitForWindowExposed(shell->window())) return false;
    // One thread per organisation; acme() and beta() rely on there being exactly two.
    if (net.threads.size() != 2) return false;
    feed(acme(), {desktop::testing::registered_event("ada")});
    for (const char* c : {"#general", "#random", "#eng", "#eng/api"}) {
      feed(acme(), {desktop::testing::line_event(std::string(":ada!u@h JOIN ") + c),
                    desktop::testing::line_event(std::string(":irc 366 ada ") + c + " :End")});
    }
    feed(acme(), {desktop::testing::line_event(":bob!u@h PRIVMSG #random :ada: look")});
    // The direct message arrives while acme is shown, which gives beta's tile its unread badge.
    feed(beta(), {desktop::testing::registered_event("ada"),
                  desktop::testing::line_event(":bob!u@h PRIVMSG ada :hello from beta")});
    view().open("#general");
    redraw();
    return item("channel:#random") != nullptr;
  }

  // Finds acme by its host, so the order in which the threads started does not matter. With two
  // threads the other index is 1 minus this one: 0 gives 1, and 1 gives 0.
  std::size_t acme() const { return net.threads[0]->config.host == "acme" ? 0 : 1; }
  std::size_t beta() const { return 1 - acme(); }
  void feed(std::size_t thread, std::vector<desktop::NetEvent> events) {
    net.threads[thread]->events.send_all(std::move(events));
    settle();
  }
  desktop::AppView& view() const { return model->view(); }
  QQuickWindow* window() const { return shell->window(); }
  QQuickItem* item(const QString& name) const { return find_item(window()->contentItem(), name); }
  // Redraws and waits for the frame.
  void redraw() {
    model->request_redraw();
    settle();
    next_frame(window());
  }
};

}  // namespace velk::test
