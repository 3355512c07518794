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

#include <memory>
#include <optional>

#include "dbus_notifier.hpp"
#include "qt_executor.hpp"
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

struct LaunchOptions {
  // The window's QML; a test may hand another.
  QUrl window_qml = QUrl(QStringLiteral("qrc:/qt/qml/Velk/Main.qml"));
  instance::Limits instance_limits{};
};

class Shell;

// Builds the window's root view inside its content.
QQuickItem* make_root_view(const DesktopSettings& settings, const std::optional<std::string>& load_problem,
                           QQuickWindow& window, Shell& context);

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
  void start_show_task();

  LaunchInputs inputs_;
  LaunchOptions options_;
  QtExecutor executor_;
  QQmlEngine engine_;
  QPointer<QQuickWindow> window_;
  std::unique_ptr<WakeWatchers> wake_;
  std::unique_ptr<DbusNotifier> notifier_;
  UiReceiver<instance::Show> shows_;
  bool failed_ = false;
};

}  // namespace velk::desktop::ui
