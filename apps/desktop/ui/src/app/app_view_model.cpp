/*
 * Builds the core view on the toolkit's ports and keeps the Qt models in step with it. When the
 * view asks for a redraw, one queued pass copies its state into the models and then emits
 * changed(); list updates skip that queue and reach the row model at once. Keyboard actions go to
 * the core view first, and the window carries out some of those it leaves. The models hold the
 * view by plain pointer, so the destructor detaches them before it lets the view go.
 */
#include "app/app_view_model.hpp"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQuickItem>

#include "launch.hpp"
#include "media/qt_pictures.hpp"
#include "qt_clipboard.hpp"
#include "theme_object.hpp"
#include "velk/core/logging.hpp"
#include "velk/proto/product.hpp"

namespace velk::desktop::ui {

// ---- AppViewModel

AppViewModel::AppViewModel(DesktopSettings settings, std::optional<std::string> problem, QQuickWindow& window,
                           Shell& context, Options options)
    : QObject(&window), rows_(this), shell_(context), window_(&window) {
  // A factory made here is kept in a member because the ports use it by reference beyond this
  // constructor.
  if (options.net == nullptr) own_net_ = irc_thread_factory();
  NetFactory& net = options.net != nullptr ? *options.net : *own_net_;
  // The appearance first: the view's first frame already has the right palette.
  follow_appearance(appearance_, Theme::instance());
  window_port_ = std::make_unique<ShellWindow>(context);
  AppPorts ports{context.executor(), net, system_clock(), this, nullptr, std::move(options.store)};
  ports.jobs = std::move(options.jobs);
  ports.notifier = &context.notifier();
  ports.window = window_port_.get();
  ports.opener = &opener_;
  ports.decoder = qt_picture_decoder();
  ports.clipboard = &qt_clipboard();
  chooser_ = std::make_unique<QmlFileChooser>(context, window);
  ports.chooser = chooser_.get();
  view_ = AppView::create(std::move(ports), std::move(settings), std::move(problem));
  rows_.set_view(view_.get());
  selection_.set_view(view_.get());
  avatars_.set_view(view_.get());
  // The row model starts from the rows the view already has; later changes reach it one by one
  // through list_update().
  rows_.apply(ListUpdate::Reset{view_->rows().size()});
  sync_settings();
  connect_frame();
  sync_frame();
  sync_pane();
  connect_header();
  sync_header();
  connect_details();
  sync_details();
  view_->set_window_active(window.isActive());
  connect(&window, &QWindow::activeChanged, this, [this, w = &window] { view_->set_window_active(w->isActive()); });
  // The pointer aims at the composer but shares ownership of the whole view, so a holder of it
  // keeps the view alive, not just the composer.
  composer_field_ = new TextField(std::shared_ptr<TextInput>(view_, view_->composer.get()), this);
  context.set_root_target(this);
  overlays_.set_view(view_.get());
  pointer_filter_ = std::make_unique<PointerFilter>(window, view_);
}

AppViewModel::~AppViewModel() {
  // Cleared only while this object is still the root target, so a target set since then by another
  // owner stays in place.
  if (shell_.key_router() != nullptr && shell_.key_router()->root_target() == this) shell_.set_root_target(nullptr);
  // The settings layer goes first, while its model still answers.
  if (SettingsViewModel* open = settings_model_) {
    // Emptied before the signal, so QML that reads settingsWindow in response gets null and drops
    // its items while the model still exists.
    settings_model_ = nullptr;
    emit settingsWindowChanged();
    // After the layer's items, which go later too.
    open->setParent(nullptr);
    // Having no parent, the model survives this destructor, which would otherwise delete it at
    // once as a child; the event loop deletes it afterwards.
    open->deleteLater();
  }
  rows_.set_view(nullptr);
  pointer_filter_.reset();
  overlays_.set_view(nullptr);
  selection_.set_view(nullptr);
  avatars_.set_view(nullptr);
  view_.reset();
}

QString AppViewModel::placeholder() const {
  return view_ ? QString::fromStdString(view_->composer->placeholder()) : QString();
}

QString AppViewModel::composer_label() const {
  return view_ ? QString::fromStdString(view_->composer->label()) : QString();
}

QString AppViewModel::notice() const {
  return view_ && view_->notice ? QString::fromStdString(*view_->notice) : QString();
}

QString AppViewModel::settings_problem() const {
  if (!view_ || !view_->settings_view || !view_->settings_view->problem) return {};
  return QString::fromStdString(*view_->settings_view->problem);
}

// Keeps the order of the drop and skips URLs that aren't local files. Two files and a web link
// give two paths; a link alone gives none, and the view isn't called.
void AppViewModel::dropFiles(const QList<QUrl>& urls) {
  std::vector<std::string> paths;
  for (const QUrl& url : urls)
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  if (!paths.empty()) view_->drop_files(std::move(paths));
}

// Replaces whatever the composer held, then submits it.
void AppViewModel::submit(const QString& text) {
  view_->composer->set_text(text.toStdString());
  view_->composer->submit();
}

// Merges requests: three calls before the event loop runs again give one pass. The pass is queued
// even on this thread, so the models are never synced from inside the view's own call.
void AppViewModel::request_redraw() {
  if (redraw_queued_) return;
  redraw_queued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the syncs, so a request made by one of them queues another pass instead
        // of being lost.
        redraw_queued_ = false;
        sync_pickers();
        sync_settings();
        sync_frame();
        sync_pane();
        rows_.sync();
        sync_header();
        sync_details();
        overlays_.sync();
        emit changed();
      },
      Qt::QueuedConnection);
}

void AppViewModel::sync_settings() {
  const std::shared_ptr<settings::SettingsView>& open = view_->settings_window;
  // Compared by identity, not just by being open: a window closed and reopened between two passes
  // is a different view and gets a new model.
  if (settings_model_ && open && settings_model_->view() == open) return;
  if (!settings_model_ && !open) return;
  // Deleted later because QML may still be bound to the old model until the signal below makes it
  // read the property again.
  if (settings_model_) settings_model_->deleteLater();
  settings_model_ = open ? new SettingsViewModel(open, this) : nullptr;
  emit settingsWindowChanged();
}

void AppViewModel::focus_composer() { emit focusComposer(); }

void AppViewModel::list_update(const ListUpdate& update) {
  rows_.apply(update);
  if (on_list_update) on_list_update(update);
}

void AppViewModel::scroll_to_row(std::size_t row) { emit scrollToRow(static_cast<int>(row)); }

void AppViewModel::scroll_to_end() { emit scrollToEnd(); }

void AppViewModel::sync_pickers() {
  bool moved = false;
  auto held = [](auto* qt_view, const auto& core) { return qt_view != nullptr && qt_view->holds(core.get()); };
  // Nothing changes when both sides are closed or the Qt view already holds this very picker.
  // Otherwise the old view goes and, if the core has a picker open, a new one takes its place; a
  // picker swapped for another between passes is caught too.
  if (!(view_->switcher ? held(switcher_.data(), view_->switcher) : switcher_.isNull())) {
    if (switcher_) switcher_->deleteLater();
    switcher_ = view_->switcher ? new SwitcherView(view_->switcher, this) : nullptr;
    moved = true;
  }
  if (!(view_->compose ? held(compose_.data(), view_->compose) : compose_.isNull())) {
    if (compose_) compose_->deleteLater();
    compose_ = view_->compose ? new ComposeView(view_->compose, this) : nullptr;
    moved = true;
  }
  // Both properties share this signal, so it is sent once, after both pointers are up to date.
  if (moved) emit pickersChanged();
}

// Offers the action to the core view first. A window action counts as handled even when the window
// is already gone; one that neither side knows goes on to the next target.
keys::Outcome AppViewModel::handle(keys::Action action) {
  if (view_->handle_action(action) == keys::Outcome::Handled) return keys::Outcome::Handled;
  switch (action) {
    case keys::Action::About: show_about(); break;
    // As a close request: the window hides, the client runs on.
    case keys::Action::CloseWindow:
      if (window_) window_->hide();
      break;
    case keys::Action::Minimize:
      if (window_) window_->showMinimized();
      break;
    case keys::Action::Zoom:
      // A toggle: a maximized window returns to normal, and one in any other state becomes
      // maximized.
      if (window_) window_->visibility() == QWindow::Maximized ? window_->showNormal() : window_->showMaximized();
      break;
    default: return keys::Outcome::GoesOn;
  }
  return keys::Outcome::Handled;
}

void AppViewModel::show_font_licence() { shell_.show_font_licence(); }

void AppViewModel::show_about() {
  if (!window_) return;
  QQmlComponent component(&shell_.engine(), QUrl(QStringLiteral("qrc:/qt/qml/Velk/AboutDialog.qml")));
  const std::string_view version = proto::product::VERSION;
  QObject* dialog = component.createWithInitialProperties(
      {{"version", QString::fromUtf8(version.data(), static_cast<qsizetype>(version.size()))},
       {"parent", QVariant::fromValue<QObject*>(window_->contentItem())}});
  // The component yields no object when its QML fails to load or create; the reason is logged and
  // the window carries on without the prompt.
  if (dialog == nullptr) {
    core::logger(APP_TARGET)->warn("couldn't show the About prompt: {}", component.errorString().toStdString());
    return;
  }
  // The window owns the prompt, so one that is still open goes with it; a closed one deletes
  // itself through the connection below.
  dialog->setParent(window_);
  dialog->setObjectName("about");
  // Connected by name because these signals are declared in QML and have no C++ member to point
  // to. The receiver must therefore be a real slot.
  connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
  connect(dialog, SIGNAL(licence()), this, SLOT(show_font_licence()));
  QMetaObject::invokeMethod(dialog, "open");
}

}  // namespace velk::desktop::ui
