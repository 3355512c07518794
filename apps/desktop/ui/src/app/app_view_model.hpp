#pragma once

// The main window's state as QML sees it: a QObject that owns the core
// AppView, draws its requests, and hands its list updates to a row model.

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "portal_appearance.hpp"
#include "view/settings_view_model.hpp"
#include "velk/desktop/app/app_view.hpp"

class QQuickItem;

namespace velk::desktop::ui {

class Shell;

// The open conversation's rows, one plain line each.
class TimelineRows final : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { TextRole = Qt::UserRole + 1 };

  explicit TimelineRows(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  void set_view(AppView* view) { view_ = view; }
  // Moves the model from the rows it showed to the view's rows now.
  void apply(const ListUpdate& update);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  AppView* view_ = nullptr;
  int count_ = 0;
};

class AppViewModel final : public QObject, public ViewSink {
  Q_OBJECT
  Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
  Q_PROPERTY(QString composerLabel READ composer_label CONSTANT)
  Q_PROPERTY(QString notice READ notice NOTIFY changed)
  Q_PROPERTY(bool settingsOpen READ settings_open NOTIFY changed)
  Q_PROPERTY(QString settingsProblem READ settings_problem NOTIFY changed)
  Q_PROPERTY(int newCount READ new_count NOTIFY changed)
  Q_PROPERTY(QObject* rows READ rows CONSTANT)
  // The open settings window's model; null while none is open.
  Q_PROPERTY(velk::desktop::ui::SettingsViewModel* settingsWindow READ settings_window NOTIFY settingsWindowChanged)

 public:
  struct Options {
    // None: start_irc_thread.
    NetFactory* net = nullptr;
    std::shared_ptr<core::SecretStore> store;
  };

  AppViewModel(DesktopSettings settings, std::optional<std::string> problem, QQuickWindow& window, Shell& context,
               Options options);
  AppViewModel(DesktopSettings settings, std::optional<std::string> problem, QQuickWindow& window, Shell& context)
      : AppViewModel(std::move(settings), std::move(problem), window, context, Options{}) {}
  ~AppViewModel() override;

  [[nodiscard]] AppView& view() { return *view_; }
  [[nodiscard]] QString placeholder() const;
  [[nodiscard]] QString composer_label() const;
  [[nodiscard]] QString notice() const;
  [[nodiscard]] bool settings_open() const { return view_->settings_view.has_value(); }
  [[nodiscard]] QString settings_problem() const;
  [[nodiscard]] int new_count() const { return static_cast<int>(view_->new_count); }
  [[nodiscard]] QObject* rows() { return &rows_; }
  [[nodiscard]] SettingsViewModel* settings_window() const { return settings_model_; }

  // Every list update, after the row model took it (tests).
  std::function<void(const ListUpdate&)> on_list_update;

  // The composer's text, submitted as Enter in the composer submits it.
  Q_INVOKABLE void submit(const QString& text);
  Q_INVOKABLE void setListAtEnd(bool at_end) { view_->set_list_at_end(at_end); }

  // ViewSink.
  void request_redraw() override;
  void focus_composer() override;
  void list_update(const ListUpdate& update) override;
  void scroll_to_row(std::size_t row) override;
  void scroll_to_end() override;

 signals:
  void changed();
  void focusComposer();
  void scrollToRow(int row);
  void scrollToEnd();
  void settingsWindowChanged();

 private:
  std::unique_ptr<NetFactory> own_net_;
  TimelineRows rows_;
  PortalAppearance appearance_;
  std::shared_ptr<AppView> view_;
  bool redraw_queued_ = false;
  // Follows the view's settings window: a model for a new one, the old
  // model deleted later.
  void sync_settings();
  QPointer<SettingsViewModel> settings_model_;
};

}  // namespace velk::desktop::ui
