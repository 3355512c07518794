// The driver of bench/timeline_scroll: 2,000 rows scrolled from top to
// bottom at a fixed step per frame, either the client's timeline over a
// conversation filled through the chat model ("client") or a plain ListView
// of the same texts in Text delegates ("plain"). Prints the GUI thread's
// CPU time per frame in microseconds and the number of frames.

#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "bench_lines.hpp"
#include "frame_fixture.hpp"

namespace {

constexpr int ROWS = 2000;
constexpr qreal STEP = 40;

double thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Scrolls `list` from its top to its end, one step a frame.
int scroll(QQuickWindow* window, QQuickItem* list) {
  // Counted on the render thread, which goes on swapping frames after the
  // scroll: the counter is shared, not on this stack.
  auto swapped = std::make_shared<std::atomic<int>>(0);
  const QMetaObject::Connection counting = QObject::connect(
      window, &QQuickWindow::frameSwapped, window, [swapped] { ++*swapped; }, Qt::DirectConnection);
  QMetaObject::invokeMethod(list, "positionViewAtBeginning");
  QTest::qWait(200);
  const double start = thread_cpu_us();
  int frames = 0;
  // VELK_SCROLL_FRAMES stops early, for a profiler's shorter run.
  const char* limit = std::getenv("VELK_SCROLL_FRAMES");
  const int most = limit != nullptr ? std::atoi(limit) : 100000;
  while (!list->property("atYEnd").toBool() && frames < most) {
    const int before = *swapped;
    list->setProperty("contentY", list->property("contentY").toReal() + STEP);
    window->update();
    if (!QTest::qWaitFor([&] { return *swapped > before; }, 5000)) break;
    ++frames;
  }
  const double used = thread_cpu_us() - start;
  QObject::disconnect(counting);
  std::printf("cpu_per_frame_us %.1f frames %d\n", frames > 0 ? used / frames : 0.0, frames);
  std::fflush(stdout);
  return frames > 0 ? 0 : 1;
}

int client() {
  velk::test::FrameFixture f;
  if (!f.launch()) return 1;
  f.feed(f.acme(), velk::bench::channel_lines("#bench", ROWS));
  f.view().open("#bench");
  f.window()->resize(1200, 760);
  f.redraw();
  QTest::qWait(500);
  return scroll(f.window(), f.item("messages"));
}

int plain() {
  QStringList texts;
  for (int i = 0; i < ROWS; ++i) texts << QString::fromStdString(velk::bench::text_of(i));
  QQmlEngine engine;
  engine.rootContext()->setContextProperty("texts", texts);
  QQmlComponent component(&engine);
  component.setData(R"(
import QtQuick
ListView {
    objectName: "messages"
    width: 1200; height: 760
    clip: true
    cacheBuffer: 400
    model: texts
    delegate: Text {
        required property string modelData
        width: ListView.view.width
        padding: 8
        text: modelData
        wrapMode: Text.Wrap
    }
}
)", QUrl());
  auto* list = qobject_cast<QQuickItem*>(component.create());
  if (list == nullptr) return 1;
  QQuickWindow window;
  window.setTitle("plain");
  list->setParentItem(window.contentItem());
  window.resize(1200, 760);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  QTest::qWait(500);
  return scroll(&window, list);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle("Basic");
  const std::string mode = argc > 1 ? argv[1] : "client";
  if (mode == "plain") return plain();
  if (mode == "client") return client();
  std::fprintf(stderr, "usage: timeline_scroll client|plain\n");
  return 2;
}
