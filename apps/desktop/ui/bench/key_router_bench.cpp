// GUI-thread time of 10,000 key presses (letters and arrows) to a focused
// composer six items deep, each key resolved through the launch's keymap and
// dispatched along the focus path, against the same presses with the router
// removed and the arrows handed straight to the field's handlers
// (tools/bench prints the ratio). Offscreen, no frames drawn.

#include <benchmark/benchmark.h>

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>
#include <span>

#include "key_context.hpp"
#include "key_router.hpp"
#include "qt_bench_main.hpp"
#include "qt_executor.hpp"
#include "text_input_item.hpp"
#include "velk/desktop/input/keys.hpp"
#include "velk/desktop/input/text_input.hpp"
#include "velk/desktop/keys/bindings.hpp"
#include "velk/desktop/keys/keymap.hpp"
#include "velk/desktop/pickers/keys.hpp"

// Times two ways of getting the same key presses into one composer. main hands a Bench to
// run_qt_bench, which builds it once the application exists and publishes it through the global
// pointer; both benchmarks then call press_all on that shared window. press_all sets up either a
// KeyRouter or a Direct filter for the length of one run and empties the composer before each
// iteration. Only letters change the text, so its final length shows whether the keys arrived.
void qml_register_types_Velk();

namespace {

using namespace velk::desktop;

// With every fifth key an arrow this makes 8,000 letters and 2,000 arrows per iteration; the
// length check in press_all is derived from both constants.
constexpr int PRESSES = 10'000;
// Every fifth key an arrow, alternating left and right.
constexpr int ARROW_EVERY = 5;

// Takes nothing: the end of every path.
struct Root final : keys::ActionTarget {
  // Never claims an action, so one that nothing on the focus path takes is left unhandled.
  keys::Outcome handle(keys::Action) override { return keys::Outcome::GoesOn; }
};

// The router's stand-in: the arrows go straight to the field's handlers,
// everything else on to Qt's delivery.
class Direct final : public QObject {
 public:
  explicit Direct(ui::TextInputItem& field) : field_(field) {}

 protected:
  // Installed on the window, so it sees a key before the focused item does. Returning true ends
  // the delivery; returning false lets Qt carry the key on to the field, which is how letters get
  // typed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Left) return field_.handle(keys::Action::TextInputLeft) == keys::Outcome::Handled;
    if (key == Qt::Key_Right) return field_.handle(keys::Action::TextInputRight) == keys::Outcome::Handled;
    return false;
  }

 private:
  ui::TextInputItem& field_;
};

// Members are destroyed in reverse order, so the window and its items go before the composer, the
// executor and the engine they use. Keep the engine first.
struct Bench {
  QQmlEngine engine;
  ui::QtExecutor executor;
  keys::Keymap keymap;
  keys::ActionHandlers application;
  Root root;
  std::shared_ptr<TextInput> composer;
  std::unique_ptr<QQuickWindow> window;
  ui::TextInputItem* field = nullptr;

  Bench() {
    // Storing the address in a volatile forces a real reference to the registration function, so
    // the linker keeps it and the QML below can import Velk.
    volatile auto keep = &qml_register_types_Velk;
    (void)keep;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The launch's bindings, in its order.
    bool bound = input::bind_keys(keymap) && keys::add_bindings(keymap, std::span(&keys::SETTINGS_ESCAPE, 1)) &&
                 keys::add_bindings(keymap, std::span(&keys::EMOJI_PICKER_ESCAPE, 1)) &&
                 switcher::bind_keys(keymap) && compose::bind_keys(keymap) && keys::bind_window_keys(keymap);
    // The chain stops at the first binding that fails. Aborting here avoids timing a keymap that
    // is only partly filled.
    if (!bound) qFatal("bench bindings");
    composer = std::make_shared<TextInput>(executor, "input", "Message", "Write a message");
    composer->chat();

    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Velk
Window {
    required property TextField composer
    width: 1200; height: 760; visible: true
    Item {
        anchors.fill: parent; KeyContext.name: "Workspace"
        Item {
            anchors.fill: parent
            Item {
                anchors.fill: parent; KeyContext.name: "Pane"
                Item {
                    anchors.fill: parent
                    Item {
                        anchors.fill: parent; KeyContext.name: "Composer"
                        TextInputItem { objectName: "field"; width: parent.width; field: composer }
                    }
                }
            }
        }
    }
}
)",
                      QUrl("qrc:/bench/Path.qml"));
    // The composer is a required property, so it has to be supplied at creation. The cast gives
    // null both when creation fails and when the root is not a window.
    window.reset(qobject_cast<QQuickWindow*>(
        component.createWithInitialProperties({{"composer", QVariant::fromValue(new ui::TextField(composer, &engine))}})));
    if (!window) qFatal("bench window: %s", qPrintable(component.errorString()));
    if (!QTest::qWaitForWindowExposed(window.get())) qFatal("bench window not exposed");
    // Key focus needs an active window, so exposure and activation are awaited before the field is
    // given focus.
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window.get())) qFatal("bench window not active");
    field = window->findChild<ui::TextInputItem*>("input");
    if (field == nullptr) qFatal("no field");
    field->forceActiveFocus();
  }
};

Bench* bench = nullptr;

void press_all(benchmark::State& state, bool routed) {
  std::unique_ptr<ui::KeyRouter> router;
  std::unique_ptr<Direct> direct;
  if (routed) {
    router = std::make_unique<ui::KeyRouter>(*bench->window, bench->keymap, bench->application);
    router->set_root_target(&bench->root);
    // The QML names three contexts and the path must hold four. A different count would mean that
    // another path is being timed than the one intended.
    if (router->focus_path(bench->field).contexts.size() != 4) state.SkipWithError("the focus path is not as built");
  } else {
    direct = std::make_unique<Direct>(*bench->field);
    bench->window->installEventFilter(direct.get());
  }
  QWindow* w = bench->window.get();
  std::size_t typed = 0;
  for (auto _ : state) {
    // Clearing the text and handling the events it queued stay outside the measured time. Without
    // the clearing, each iteration would type into a longer text.
    state.PauseTiming();
    bench->composer->set_text("");
    QCoreApplication::processEvents();
    state.ResumeTiming();
    for (int i = 0; i < PRESSES; ++i) {
      // i = 4 gives Left (4 / 5 = 0, even) and i = 9 gives Right (9 / 5 = 1, odd), so the cursor
      // drifts by one place at most and is back where it was after each pair.
      if (i % ARROW_EVERY == ARROW_EVERY - 1) {
        QTest::keyClick(w, (i / ARROW_EVERY) % 2 == 0 ? Qt::Key_Left : Qt::Key_Right);
      } else {
        QTest::keyClick(w, static_cast<char>('a' + i % 26));
      }
    }
    typed = bench->composer->text().size();
  }
  // 10,000 - 10,000 / 5 = 8,000 letters, one byte each. A lost letter, or an arrow that typed
  // something, changes the length.
  if (typed != static_cast<std::size_t>(PRESSES - PRESSES / ARROW_EVERY)) {
    state.SkipWithError("the keys did not reach the field");
  }
  // The window is shared with the other benchmark, which must not run with this filter still in
  // place.
  if (direct) bench->window->removeEventFilter(direct.get());
  // Counts keys and not iterations, so the reported rate is key presses per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * PRESSES);
}

void BM_router_keys(benchmark::State& s) { press_all(s, true); }
void BM_direct_keys(benchmark::State& s) { press_all(s, false); }

BENCHMARK(BM_router_keys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_direct_keys)->Unit(benchmark::kMillisecond);

}  // namespace

// The pair uses the benchmark functions' names without BM_, so renaming one of them means changing
// this string too.
int main(int argc, char** argv) { return run_qt_bench(argc, argv, "router_keys=direct_keys", bench); }
