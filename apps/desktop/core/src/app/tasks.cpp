// The window's own tasks: the notification click receiver, the two ticks,
// the daily update check and the About answer.

#include <chrono>
#include <utility>

#include "velk/core/logging.hpp"
#include "velk/desktop/app/app_view.hpp"

namespace velk::desktop {
namespace {

constexpr auto UPDATE_EVERY = std::chrono::seconds(86'400);
constexpr std::size_t FONT_LICENCE_ANSWER = 1;

// Asks the feed, hands the answer to the view, waits a day, asks again.
// The view holds it, and the day's wait while it runs: a check that
// starts after the view went ends with it.
struct UpdateTask : std::enable_shared_from_this<UpdateTask> {
  std::weak_ptr<AppView> view;
  std::shared_ptr<Jobs> jobs;
  UiExecutor* executor = nullptr;
  std::optional<JobReceiver<std::optional<proto::Release>>> reply;

  void check() {
    reply.emplace(jobs->check_update());
    reply->then(*executor, [weak = weak_from_this()](JobOutcome<std::optional<proto::Release>> outcome) {
      std::shared_ptr<UpdateTask> self = weak.lock();
      if (!self) return;
      // The receiver goes; this call keeps its handler alive until it ends.
      self->reply.reset();
      std::shared_ptr<AppView> v = self->view.lock();
      if (!v) return;
      std::optional<proto::Release> release;
      if (auto* answer = std::get_if<0>(&outcome)) release = std::move(*answer);
      v->offer_update(std::move(release));
      self->executor->post_after(UPDATE_EVERY, [self] { self->check(); });
    });
  }
};

}  // namespace

void AppView::start_tasks() {
  std::weak_ptr<AppView> weak = weak_from_this();
  click_receiver_.start([weak](std::vector<NotifyMessage> batch) {
    for (NotifyMessage& message : batch) {
      std::shared_ptr<AppView> view = weak.lock();
      if (!view) return;
      view->on_notify_message(std::move(message));
    }
  });
  arm_tick(std::chrono::seconds(1), true);
  arm_tick(std::chrono::seconds(30), false);
  if (ports_.jobs) {
    auto task = std::make_shared<UpdateTask>();
    task->view = weak;
    task->jobs = ports_.jobs;
    task->executor = &ports_.executor;
    task->check();
    update_task_ = std::move(task);
  }
}

void AppView::arm_tick(UiExecutor::Duration every, bool only_while_typing) {
  ports_.executor.post_after(every, [weak = weak_from_this(), every, only_while_typing] {
    std::shared_ptr<AppView> view = weak.lock();
    if (!view) return;
    if (!only_while_typing || view->typing) view->redraw();
    view->arm_tick(every, only_while_typing);
  });
}

void AppView::on_notify_message(NotifyMessage message) {
  if (const auto* p = std::get_if<NotifyMessage::Permission>(&message.value)) {
    core::logger(APP_TARGET)->info("notifications: {}", log_name(p->value));
    permission = static_cast<std::uint8_t>(p->value);
    if (settings_view) settings_view->permission = permission;
    redraw();
    return;
  }
  const auto& click = std::get<NotifyMessage::Clicked>(message.value);
  if (ports_.window) ports_.window->activate();
  // The key names its connection: "org conversation", or a bare
  // conversation for the connection without an organisation.
  ConnectionKey org;
  std::string_view name = click.key;
  if (const auto space = name.find(' '); space != std::string_view::npos) {
    org = std::string(name.substr(0, space));
    name.remove_prefix(space + 1);
  }
  if (org != current_key) {
    if (!org || !other_orgs.contains(*org)) {
      redraw();
      return;
    }
    switch_organisation(*org);
  }
  open(name);
  if (click.extra) find_message(*click.extra);
  redraw();
}

void AppView::offer_update(std::optional<proto::Release> release) {
  if (!release) return;
  update = std::move(release);
  redraw();
}

void AppView::ask_about(Prompter& prompter, Prompt prompt) {
  prompter.prompt(std::move(prompt), [weak = weak_from_this()](std::optional<std::size_t> answer) {
    std::shared_ptr<AppView> view = weak.lock();
    if (!view || answer != FONT_LICENCE_ANSWER) return;
    if (view->ports_.window) view->ports_.window->show_font_licence();
  });
}

}  // namespace velk::desktop
