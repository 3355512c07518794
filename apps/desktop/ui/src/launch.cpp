#include "launch.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QScreen>

#include <cstdio>
#include <future>
#include <memory>
#include <vector>

#include "actions.hpp"
#include "fonts.hpp"
#include "app/app_view_model.hpp"
#include "velk/core/logging.hpp"
#include "velk/desktop/input/keys.hpp"
#include "velk/desktop/keys/bindings.hpp"

// The Velk module's generated type registration.
void qml_register_types_Velk();

namespace velk::desktop::ui {
namespace {

QStringList texts_of(const QList<QQmlError>& errors) {
  QStringList out;
  for (const auto& e : errors) out << e.toString();
  return out;
}

// The title, the first size, the least size, centred on the screen.
void place(QWindow& window) {
  window.setTitle(QString::fromUtf8(WindowOptions::title));
  window.resize(WindowOptions::width, WindowOptions::height);
  window.setMinimumSize(QSize(WindowOptions::min_width, WindowOptions::min_height));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    window.setPosition(area.x() + (area.width() - WindowOptions::width) / 2,
                       area.y() + (area.height() - WindowOptions::height) / 2);
  }
}

}  // namespace

QQuickItem* make_root_view(const DesktopSettings& settings, const std::optional<std::string>& load_problem,
                           QQuickWindow& window, Shell& context) {
  auto* model = new AppViewModel(settings, load_problem, window, context);
  return make_root_item(*model, window, context);
}

QQuickItem* make_root_item(AppViewModel& model, QQuickWindow& window, Shell& context) {
  QQmlComponent component(&context.engine(), QUrl(QStringLiteral("qrc:/qt/qml/Velk/AppRoot.qml")));
  QObject* object = component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(&model)}});
  auto* item = qobject_cast<QQuickItem*>(object);
  if (item == nullptr) {
    delete object;
    return nullptr;
  }
  item->setParent(&window);
  item->setParentItem(content_area(window));
  item->setObjectName("root");
  // Fills the content area.
  auto fill = [item, area = item->parentItem()] {
    item->setSize(QSizeF(area->width(), area->height()));
  };
  fill();
  QObject::connect(item->parentItem(), &QQuickItem::widthChanged, item, fill);
  QObject::connect(item->parentItem(), &QQuickItem::heightChanged, item, fill);
  return item;
}

QQuickItem* content_area(QQuickWindow& window) {
  if (auto* area = window.property("contentArea").value<QQuickItem*>()) return area;
  return window.contentItem();
}

void activate(QWindow& window) {
  if (!window.isVisible()) window.show();
  window.raise();
  window.requestActivate();
}

void activate_all_windows() {
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    QPointer<QWindow> alive(w);
    if (alive && alive->type() == Qt::Window) activate(*alive);
  }
}

Shell::Shell(LaunchInputs inputs, LaunchOptions options)
    : inputs_(std::move(inputs)), options_(std::move(options)) {
  // Links the module's type registration into the program, and tells the
  // engine where its QML lies, for "import Velk".
  volatile auto keep = &qml_register_types_Velk;
  (void)keep;
  engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

Shell::~Shell() {
  shows_.close();
  delete window_.data();
}

bool Shell::launch() {
  // The QML of the window, its menu bar and its root view starts loading on
  // the engine's loader thread while the steps before it run; creating it
  // below then finds it loaded, or waits for the rest.
  std::vector<std::unique_ptr<QQmlComponent>> preloads;
  preloads.push_back(std::make_unique<QQmlComponent>(&engine_, options_.window_qml, QQmlComponent::Asynchronous));
  for (const char* file : {"AppMenuBar.qml", "AppMenu.qml", "AppMenuItem.qml", "AppMenuSeparator.qml", "AppRoot.qml"}) {
    const QUrl url(QStringLiteral("qrc:/qt/qml/Velk/") + QLatin1String(file));
    preloads.push_back(std::make_unique<QQmlComponent>(&engine_, url, QQmlComponent::Asynchronous));
  }
  // 1. Fonts, on a thread of their own while the window is made (the font
  // database is thread-safe); waited for before the first text is.
  auto fonts = std::async(std::launch::async, load_embedded_fonts);
  // 2. The text field's keys.
  // 3. The escape keys of the settings window and the emoji picker.
  // 4. The pickers' and the window's keys and the application-level handlers.
  proto::Status bound = input::bind_keys(keymap_);
  if (bound) bound = keys::add_bindings(keymap_, std::span(&keys::SETTINGS_ESCAPE, 1));
  if (bound) bound = keys::add_bindings(keymap_, std::span(&keys::EMOJI_PICKER_ESCAPE, 1));
  if (bound) bound = install_actions(*this);
  if (!bound) {
    fail("velk-desktop: couldn't install the key bindings: " + bound.error().display());
    return false;
  }
  // 5. Wake watcher.
  wake_ = wake::start();
  notifier_ = std::make_unique<DbusNotifier>();

  // 6. The main window and its root view.
  QStringList errors;
  auto collect = connect(&engine_, &QQmlEngine::warnings, this,
                         [&errors](const QList<QQmlError>& w) { errors << texts_of(w); });
  QQmlComponent component(&engine_, options_.window_qml);
  QObject* object = component.isError() ? nullptr : component.create();
  if (component.isError()) errors << texts_of(component.errors());
  auto* window = qobject_cast<QQuickWindow*>(object);
  if (window == nullptr && object != nullptr) {
    delete object;
    errors << QStringLiteral("the window's QML has no window at its root");
  } else if (window == nullptr && errors.isEmpty()) {
    errors << QStringLiteral("the window's QML made no root object");
  }
  QQuickItem* root = nullptr;
  // Titled and sized before its views are built, so they are laid out at
  // the size they are shown at.
  if (window != nullptr) place(*window);
  fonts.wait();
  if (window != nullptr && errors.isEmpty()) {
    router_ = std::make_unique<KeyRouter>(*window, keymap_, application_);
    router_->set_root_target(root_target_);
    menu_model_ = std::make_unique<MenuBarModel>(*router_);
    if (install_menu_bar(engine_, *window, keymap_, *menu_model_, errors) == nullptr) {
      errors.prepend(QStringLiteral("the menu bar could not be built"));
    }
  }
  if (window != nullptr && errors.isEmpty()) {
    if (options_.settings) {
      auto loaded = options_.settings();
      inputs_.settings = std::move(loaded.settings);
      inputs_.load_problem = std::move(loaded.load_problem);
    }
    root = options_.root_view ? options_.root_view(*window, *this)
                              : make_root_view(inputs_.settings, inputs_.load_problem, *window, *this);
    if (root == nullptr && errors.isEmpty()) errors << QStringLiteral("the root view could not be built");
  }
  disconnect(collect);
  if (!errors.isEmpty()) {
    menu_model_.reset();
    router_.reset();
    delete window;
    fail_to_open(errors);
    return false;
  }
  window_ = window;
  connect(window, &QQuickWindow::sceneGraphError, this,
          [this](QQuickWindow::SceneGraphError, const QString& message) { fail_to_open({message}); });

  // 8. The listener serves show requests.
  if (inputs_.listener) start_show_task();
  // 9. A close request hides the window.
  window->installEventFilter(this);
  // 10. To the front.
  activate(*window);
  return true;
}

void Shell::start_show_task() {
  auto [tx, rx] = make_ui_channel<instance::Show>(executor_, 16);
  shows_ = std::move(rx);
  shows_.start([this, window = QPointer<QQuickWindow>(window_)](std::vector<instance::Show>) {
    if (!window) {
      shows_.close();
      return;
    }
    activate(*window);
  });
  auto spawned = instance::spawn_listener(std::move(*inputs_.listener), std::move(tx), options_.instance_limits);
  inputs_.listener.reset();
  if (!spawned) {
    std::fprintf(stderr, "the instance thread: %s\n", spawned.error().display().c_str());
    std::abort();
  }
}

void Shell::set_root_target(keys::ActionTarget* target) {
  root_target_ = target;
  if (router_) router_->set_root_target(target);
}

void Shell::fail_to_open(const QStringList& errors) {
  fail("velk-desktop: couldn't open the window: " + errors.join(QStringLiteral(": ")).toStdString());
}

void Shell::fail(const std::string& line) {
  if (failed_) return;
  failed_ = true;
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  inputs_.listener.reset();
  shows_.close();
  QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

bool Shell::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close && watched == window_) {
    event->ignore();
    window_->hide();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void Shell::show_font_licence() {
  if (!window_) return;
  QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/qt/qml/Velk/LicenceDialog.qml")));
  QObject* dialog = component.createWithInitialProperties(
      {{"licence", font_licence_text()}, {"parent", QVariant::fromValue<QObject*>(window_->contentItem())}});
  if (dialog == nullptr) {
    core::logger("velk_desktop")
        ->warn("couldn't show the font licence: {}",
               texts_of(component.errors()).join(QStringLiteral(": ")).toStdString());
    return;
  }
  dialog->setParent(window_);
  dialog->setObjectName("fontLicence");
  connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
  QMetaObject::invokeMethod(dialog, "open");
}

void Shell::quit() { QCoreApplication::exit(0); }

void Shell::check_for_updates() {
  core::logger("velk_desktop::app")
      ->info("no updater: run the application bundle's own updater, on the platform that has one, to look for "
             "updates");
}

}  // namespace velk::desktop::ui
