// GUI-thread time per key in the composer holding 100 KB in 5000 lines, each
// key followed by the frame it causes, against Qt's own QML TextEdit holding
// the same text and receiving the same keys (tools/bench prints the ratios).
// Offscreen, with the software renderer.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <memory>
#include <string>

#include "key_router.hpp"
#include "qt_bench_main.hpp"
#include "qt_executor.hpp"
#include "text_input_item.hpp"
#include "velk/desktop/input/keys.hpp"
#include "velk/desktop/input/text_input.hpp"
#include "velk/desktop/keys/keymap.hpp"

// Compares two windows holding the same long text: one shows the composer's TextInputItem behind a
// KeyRouter, the other Qt's TextEdit. Each benchmark calls press, which gets its window focused
// through ready(), then sends one key and grabs one frame per iteration. The text is set only
// once, in the constructor, so what one benchmark deletes or types is still there for the next;
// ready() merely puts the cursor back at the end.
void qml_register_types_Velk();

namespace {

using namespace velk::desktop;

std::string big_text() {
  // Counting from 10000 keeps each number at five digits, so each line is 24 bytes with its
  // newline, 120,000 in all. The final newline leaves an empty last line, where the cursor starts.
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(10000 + i) + " of the draft\n";
  return text;
}

// Reverse destruction takes the router first, then both windows, then the composer and the engine,
// so nothing outlives what it refers to.
struct Windows {
  QQmlEngine engine;
  ui::QtExecutor executor;
  keys::Keymap keymap;
  keys::ActionHandlers application;
  std::shared_ptr<TextInput> composer;
  std::unique_ptr<QQuickWindow> ours;
  std::unique_ptr<QQuickWindow> theirs;
  std::unique_ptr<ui::KeyRouter> router;

  Windows() {
    // Keeps the type registration linked in; otherwise the import of Velk below could fail.
    volatile auto keep = &qml_register_types_Velk;
    (void)keep;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    (void)input::bind_keys(keymap);
    const std::string text = big_text();
    composer = std::make_shared<TextInput>(executor, "input", "Message", "Write a message");
    composer->chat();
    composer->set_text(text);

    QQmlComponent mine(&engine);
    mine.setData(R"(
import QtQuick
import Velk
Window {
    required property TextField composer
    width: 1200; height: 760; visible: true
    TextInputItem { objectName: "field"; width: parent.width; field: composer }
}
)",
                 QUrl("qrc:/bench/Ours.qml"));
    // The TextField wraps the shared composer and is parented to the engine, which deletes it.
    ours.reset(qobject_cast<QQuickWindow*>(
        mine.createWithInitialProperties({{"composer", QVariant::fromValue(new ui::TextField(composer, &engine))}})));
    QQmlComponent qt(&engine);
    qt.setData(R"(
import QtQuick
Window {
    required property string draft
    width: 1200; height: 760; visible: true
    TextEdit { objectName: "field"; width: parent.width; height: 304; clip: true; text: draft }
}
)",
               QUrl("qrc:/bench/Theirs.qml"));
    theirs.reset(qobject_cast<QQuickWindow*>(qt.createWithInitialProperties({{"draft", QString::fromStdString(text)}})));
    if (!ours || !theirs) qFatal("bench windows: %s %s", qPrintable(mine.errorString()), qPrintable(qt.errorString()));
    // Only the composer's window gets a router. The TextEdit receives its keys through Qt's own
    // delivery.
    router = std::make_unique<ui::KeyRouter>(*ours, keymap, application);
    if (!QTest::qWaitForWindowExposed(ours.get()) || !QTest::qWaitForWindowExposed(theirs.get())) {
      qFatal("bench windows not exposed");
    }
  }

  // Focused, the cursor at the end of the text.
  QQuickWindow* ready(bool velk) {
    QQuickWindow* w = velk ? ours.get() : theirs.get();
    // Only one window is active at a time, so activation is requested anew for each benchmark and
    // not once in the constructor.
    w->requestActivate();
    if (!QTest::qWaitForWindowActive(w)) qFatal("bench window not active");
    auto* field = w->findChild<QQuickItem*>(velk ? "input" : "field");
    field->forceActiveFocus();
    if (velk) {
      composer->end();
    } else {
      field->setProperty("cursorPosition", field->property("length"));
    }
    // Draws the focused state once before timing starts, so the first measured frame does not
    // include that work.
    w->grabWindow();
    return w;
  }
};

Windows* windows = nullptr;

// The field's cursor, to check that the keys arrived.
int cursor_of(bool velk) {
  // The two fields may count positions in different units, but a value is only ever compared with
  // an earlier one from the same field.
  if (velk) return static_cast<int>(windows->composer->editor().cursor());
  return windows->theirs->findChild<QQuickItem*>("field")->property("cursorPosition").toInt();
}

// A nonzero text is sent as a character and key is then ignored; otherwise key is sent.
void press(benchmark::State& state, bool velk, Qt::Key key, char text) {
  QQuickWindow* w = windows->ready(velk);
  const int before = cursor_of(velk);
  for (auto _ : state) {
    if (text != 0) {
      QTest::keyClick(w, text);
    } else {
      QTest::keyClick(w, key);
    }
    // Grabbing renders the window synchronously, so each iteration includes the frame its key
    // caused and not just the handling of the key.
    benchmark::DoNotOptimize(w->grabWindow());
  }
  // Compares only the start and end of the run: three backspaces from position 120,000 end at
  // 119,997. An unmoved cursor means the keys went elsewhere.
  if (cursor_of(velk) == before) state.SkipWithError("the keys did not reach the field");
}

void BM_velk_backspace(benchmark::State& s) { press(s, true, Qt::Key_Backspace, 0); }
void BM_qt_backspace(benchmark::State& s) { press(s, false, Qt::Key_Backspace, 0); }
void BM_velk_left(benchmark::State& s) { press(s, true, Qt::Key_Left, 0); }
void BM_qt_left(benchmark::State& s) { press(s, false, Qt::Key_Left, 0); }
void BM_velk_up(benchmark::State& s) { press(s, true, Qt::Key_Up, 0); }
void BM_qt_up(benchmark::State& s) { press(s, false, Qt::Key_Up, 0); }
void BM_velk_type(benchmark::State& s) { press(s, true, Qt::Key_unknown, 'x'); }
void BM_qt_type(benchmark::State& s) { press(s, false, Qt::Key_unknown, 'x'); }

BENCHMARK(BM_velk_backspace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_qt_backspace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_velk_left)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_qt_left)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_velk_up)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_qt_up)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_velk_type)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_qt_type)->Unit(benchmark::kMicrosecond);

}  // namespace

// Each pair sets a composer benchmark against its TextEdit counterpart, named as the functions are
// but without BM_.
int main(int argc, char** argv) {
  return run_qt_bench(argc, argv, "velk_backspace=qt_backspace,velk_left=qt_left,velk_up=qt_up,velk_type=qt_type",
                      windows);
}
