#include <QGuiApplication>
#include <QQuickStyle>

#include <chrono>

#include "launch.hpp"
#include "velk/desktop/net/running_threads.hpp"
#include "velk/desktop/startup.hpp"
#include "velk/proto/product.hpp"

int main(int argc, char** argv) {
  using namespace velk::desktop;
  auto startup = start_up();
  auto* inputs = std::get_if<LaunchInputs>(&startup);
  if (inputs == nullptr) return 0;

  // The theme restyles Basic; a user's style variable changes nothing.
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QGuiApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  app.setDesktopFileName(QString::fromUtf8(velk::proto::product::APP_ID.data(),
                                           static_cast<qsizetype>(velk::proto::product::APP_ID.size())));
  int code = 0;
  {
    ui::Shell shell(std::move(*inputs));
    shell.launch();
    code = app.exec();
  }
  // The window's queues are gone, so the network threads are ending; let
  // them finish before the program's statics go, but never hang the quit.
  (void)wait_for_irc_threads(std::chrono::seconds(3));
  return code;
}
