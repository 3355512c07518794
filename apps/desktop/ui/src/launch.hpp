#pragma once

// launch: the fonts, the wake watcher, the main window with its root view,
// the single-instance listener and the application-wide handlers.

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "dbus_notifier.hpp"
#include "key_router.hpp"
#include "menu_bar.hpp"
#include "qt_executor.hpp"
#include "velk/desktop/keys/dispatch.hpp"
#include "velk/desktop/keys/keymap.hpp"
#include "velk/desktop/startup.hpp"
#include "wake_linux.hpp"

namespace velk::desktop::ui {

struct WindowOptions {
  static constexpr int width = 1200;
  static constexpr int height = 760;
  static constexpr int min_width = 760;
  static constexpr int min_height = 420;
  static constexpr const char* title = "velk";
};

class Shell;

struct LaunchOptions {
  // The window's QML; a test may hand another.
  QUrl window_qml = QUrl(QStringLiteral("qrc:/qt/qml/Velk/Main.qml"));
  instance::Limits instance_limits{};
  // Builds the root view in place of make_root_view (tests).
  std::function<QQuickItem*(QQuickWindow&, Shell&)> root_view;
  // When set, the settings still loading beside the launch: waited for just
  // before the root view is built, in place of the inputs' settings.
  std::function<LoadedSettings()> settings;
};

// Where the root view goes: the window's content area, below its menu bar;
// else the window's content item.
QQuickItem* content_area(QQuickWindow& window);

class AppViewModel;

// Builds the window's root view inside its content: the main window's state
// and its QML.
QQuickItem* make_root_view(const DesktopSettings& settings, const std::optional<std::string>& load_problem,
                           QQuickWindow& window, Shell& context);
// The root QML over a given model (tests build the model themselves).
QQuickItem* make_root_item(AppViewModel& model, QQuickWindow& window, Shell& context);

// show() when hidden, then raise() and requestActivate().
void activate(QWindow& window);
// Activates every top-level window that still exists.
void activate_all_windows();

// What launch builds and keeps for the run. Create after QGuiApplication.
class Shell final : public QObject {
  Q_OBJECT

 public:
  explicit Shell(LaunchInputs inputs, LaunchOptions options = {});
  ~Shell() override;

  // Runs launch's steps. False when the window could not open: the stderr
  // line is written, the listener closed and exit(1) queued.
  bool launch();

  [[nodiscard]] QQuickWindow* window() const { return window_; }
  [[nodiscard]] QQmlEngine& engine() { return engine_; }
  [[nodiscard]] QtExecutor& executor() { return executor_; }
  [[nodiscard]] Notifier& notifier() { return *notifier_; }
  [[nodiscard]] bool has_listener() const { return inputs_.listener.has_value(); }

  // The process-wide keymap, filled once by the launch.
  [[nodiscard]] keys::Keymap& keymap() { return keymap_; }
  // The application-level handlers; they work without a window.
  [[nodiscard]] keys::ActionHandlers& application_handlers() { return application_; }
  // The main window's key router; null before the window exists.
  [[nodiscard]] KeyRouter* key_router() const { return router_.get(); }
  // The target that ends the main window's focus path (its root view's).
  void set_root_target(keys::ActionTarget* target);

  // The font licence in a modal prompt on the main window; not awaited.
  void show_font_licence();

  // The application-wide handlers.
  void quit();
  void hide() {}
  void hide_others() {}
  void show_all() {}
  void check_for_updates();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fail_to_open(const QStringList& errors);
  void fail(const std::string& line);
  void start_show_task();

  LaunchInputs inputs_;
  LaunchOptions options_;
  QtExecutor executor_;
  keys::Keymap keymap_;
  keys::ActionHandlers application_;
  keys::ActionTarget* root_target_ = nullptr;
  QQmlEngine engine_;
  std::unique_ptr<KeyRouter> router_;
  std::unique_ptr<MenuBarModel> menu_model_;
  QPointer<QQuickWindow> window_;
  std::unique_ptr<WakeWatchers> wake_;
  std::unique_ptr<DbusNotifier> notifier_;
  UiReceiver<instance::Show> shows_;
  bool failed_ = false;
};

}  // namespace velk::desktop::ui
