#include <QGuiApplication>
#include <QQuickStyle>

#include <algorithm>
#include <chrono>

#include "launch.hpp"
#include "velk/desktop/jobs/job_reply.hpp"
#include "velk/desktop/net/running_threads.hpp"
#include "velk/desktop/startup.hpp"
#include "velk/proto/product.hpp"

int main(int argc, char** argv) {
  using namespace velk::desktop;
  auto startup = start_up();
  auto* started = std::get_if<Started>(&startup);
  if (started == nullptr) return 0;

  // The theme restyles Basic; a user's style variable changes nothing.
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QGuiApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  app.setDesktopFileName(QString::fromUtf8(velk::proto::product::APP_ID.data(),
                                           static_cast<qsizetype>(velk::proto::product::APP_ID.size())));
  int code = 0;
  {
    LaunchInputs inputs;
    inputs.listener = std::move(started->listener);
    ui::LaunchOptions options;
    options.settings = [started] { return started->settings.get(); };
    ui::Shell shell(std::move(inputs), std::move(options));
    shell.launch();
    code = app.exec();
  }
  // The window's queues are gone, so the network threads are ending; let
  // them and the jobs still running finish before the program's statics
  // go, but never hang the quit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  (void)wait_for_irc_threads(std::chrono::seconds(3));
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  (void)velk::desktop::wait_for_job_threads(std::max(left, std::chrono::milliseconds(0)));
  return code;
}
