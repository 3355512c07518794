// The client's driver of bench/first_frame: the launched window over a fake
// network, its chat model filled through the lines of `conversations`
// channels of `messages` messages each before the window shows, the first
// of them open. Runs until killed; bench/first_frame times its first frame
// and reads its resident size from outside.
//
//   first_frame_driver [conversations [messages]]   (1 2000 by default)

#include <QDir>
#include <QGuiApplication>
#include <QQuickStyle>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_lines.hpp"
#include "frame_fixture.hpp"

namespace {

using velk::desktop::ui::AppViewModel;
using velk::desktop::ui::Shell;

// Registered, then every channel's lines; the first channel open.
void fill(velk::test::FrameFixture& f, int conversations, int messages) {
  f.feed(f.acme(), {velk::desktop::testing::registered_event("ada")});
  for (int c = 0; c < conversations; ++c) f.feed(f.acme(), velk::bench::channel_lines("#c" + std::to_string(c), messages));
  if (conversations > 0) f.view().open("#c0");
  f.model->request_redraw();
  velk::test::settle();
}

}  // namespace

int main(int argc, char** argv) {
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QGuiApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  const int conversations = argc > 1 ? std::atoi(argv[1]) : 1;
  const int messages = argc > 2 ? std::atoi(argv[2]) : 2000;

  velk::test::FrameFixture f;
  if (!QDir().mkpath(f.home.home())) return 1;
  velk::desktop::LaunchInputs inputs;
  inputs.settings = f.settings();
  velk::desktop::ui::LaunchOptions options;
  bool filled = false;
  // The root view is built and filled before launch shows the window.
  options.root_view = [&, s = inputs.settings](QQuickWindow& window, Shell& context) -> QQuickItem* {
    f.model = new AppViewModel(s, std::nullopt, window, context, {&f.net, f.store, f.jobs});
    QQuickItem* root = velk::desktop::ui::make_root_item(*f.model, window, context);
    if (root != nullptr && f.net.threads.size() == 2) {
      fill(f, conversations, messages);
      filled = true;
    }
    return root;
  };
  f.shell = std::make_unique<Shell>(std::move(inputs), std::move(options));
  if (!f.shell->launch() || !filled) {
    std::fprintf(stderr, "first_frame_driver: the window did not open over the fake network\n");
    return 1;
  }
  return QGuiApplication::exec();
}
