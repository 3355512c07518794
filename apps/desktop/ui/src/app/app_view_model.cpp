#include "app/app_view_model.hpp"

#include <QMetaObject>

#include "launch.hpp"
#include "theme_object.hpp"

namespace velk::desktop::ui {

// ---- TimelineRows

void TimelineRows::apply(const ListUpdate& update) {
  if (const auto* reset = std::get_if<ListUpdate::Reset>(&update.value)) {
    beginResetModel();
    count_ = static_cast<int>(reset->count);
    endResetModel();
  } else if (const auto* splice = std::get_if<ListUpdate::Splice>(&update.value)) {
    const int at = static_cast<int>(splice->at);
    if (splice->removed > 0) {
      beginRemoveRows({}, at, at + static_cast<int>(splice->removed) - 1);
      count_ -= static_cast<int>(splice->removed);
      endRemoveRows();
    }
    if (splice->inserted > 0) {
      beginInsertRows({}, at, at + static_cast<int>(splice->inserted) - 1);
      count_ += static_cast<int>(splice->inserted);
      endInsertRows();
    }
  } else if (const auto* remeasure = std::get_if<ListUpdate::Remeasure>(&update.value)) {
    const QModelIndex i = index(static_cast<int>(remeasure->row));
    emit dataChanged(i, i);
  }
}

int TimelineRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

QVariant TimelineRows::data(const QModelIndex& index, int role) const {
  if (role != TextRole || view_ == nullptr || !index.isValid()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  if (row >= view_->rows().size()) return {};
  return QString::fromStdString(row_text(view_->chat, view_->rows()[row]));
}

QHash<int, QByteArray> TimelineRows::roleNames() const { return {{TextRole, "line"}}; }

// ---- AppViewModel

AppViewModel::AppViewModel(DesktopSettings settings, std::optional<std::string> problem, QQuickWindow& window,
                           Shell& context, Options options)
    : QObject(&window), rows_(this) {
  if (options.net == nullptr) own_net_ = irc_thread_factory();
  NetFactory& net = options.net != nullptr ? *options.net : *own_net_;
  // The appearance first: the view's first frame already has the right palette.
  follow_appearance(appearance_, Theme::instance());
  view_ = AppView::create(AppPorts{context.executor(), net, system_clock(), this, nullptr, std::move(options.store)},
                          std::move(settings), std::move(problem));
  rows_.set_view(view_.get());
  rows_.apply(ListUpdate::Reset{view_->rows().size()});
  sync_settings();
  view_->set_window_active(window.isActive());
  connect(&window, &QWindow::activeChanged, this, [this, w = &window] { view_->set_window_active(w->isActive()); });
}

AppViewModel::~AppViewModel() {
  // The settings layer goes first, while its model still answers.
  if (SettingsViewModel* open = settings_model_) {
    settings_model_ = nullptr;
    emit settingsWindowChanged();
    // After the layer's items, which go later too.
    open->setParent(nullptr);
    open->deleteLater();
  }
  rows_.set_view(nullptr);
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

void AppViewModel::submit(const QString& text) {
  view_->composer->set_text(text.toStdString());
  view_->composer->submit();
}

void AppViewModel::request_redraw() {
  if (redraw_queued_) return;
  redraw_queued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        redraw_queued_ = false;
        sync_settings();
        emit changed();
      },
      Qt::QueuedConnection);
}

void AppViewModel::sync_settings() {
  const std::shared_ptr<settings::SettingsView>& open = view_->settings_window;
  if (settings_model_ && open && settings_model_->view() == open) return;
  if (!settings_model_ && !open) return;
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

}  // namespace velk::desktop::ui
