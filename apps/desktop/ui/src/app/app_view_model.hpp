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

#include "picker_views.hpp"
#include "app/desktop_ports.hpp"
#include "portal_appearance.hpp"
#include "text_input_item.hpp"
#include "view/details_view.hpp"
#include "view/frame_view.hpp"
#include "view/header_view.hpp"
#include "view/org_rail_model.hpp"
#include "view/pane_view.hpp"
#include "view/overlays_view.hpp"
#include "app/pointer_filter.hpp"
#include "view/avatars_view.hpp"
#include "view/selection_view.hpp"
#include "view/settings_view_model.hpp"
#include "view/sidebar_model.hpp"
#include "view/timeline_model.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/keys/dispatch.hpp"

class QQuickItem;

namespace velk::desktop::ui {

class Shell;

// The window's root target: the view's own actions, then those the toolkit
// carries out.
class AppViewModel final : public QObject, public ViewSink, public keys::ActionTarget {
  Q_OBJECT
  Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
  Q_PROPERTY(QString composerLabel READ composer_label CONSTANT)
  Q_PROPERTY(QString notice READ notice NOTIFY changed)
  Q_PROPERTY(bool settingsOpen READ settings_open NOTIFY changed)
  Q_PROPERTY(QString settingsProblem READ settings_problem NOTIFY changed)
  Q_PROPERTY(int newCount READ new_count NOTIFY changed)
  Q_PROPERTY(velk::desktop::ui::TimelineModel* rows READ rows CONSTANT)
  Q_PROPERTY(velk::desktop::ui::TextField* composerField READ composer_field CONSTANT)
  // The open pickers' views; null while closed.
  Q_PROPERTY(velk::desktop::ui::SwitcherView* switcher READ switcher NOTIFY pickersChanged)
  Q_PROPERTY(velk::desktop::ui::ComposeView* compose READ compose NOTIFY pickersChanged)
  Q_PROPERTY(bool shortcutsOpen READ shortcuts_open NOTIFY changed)
  // The open settings window's model; null while none is open.
  Q_PROPERTY(velk::desktop::ui::SettingsViewModel* settingsWindow READ settings_window NOTIFY settingsWindowChanged)
  // The frame: sidebar rows, organisation tiles, status row, notices and banner.
  Q_PROPERTY(velk::desktop::ui::SidebarModel* sidebar READ sidebar CONSTANT)
  Q_PROPERTY(velk::desktop::ui::OrgRailModel* rail READ rail CONSTANT)
  Q_PROPERTY(velk::desktop::ui::FrameView* frame READ frame CONSTANT)
  // The conversation pane's notices and composer area.
  Q_PROPERTY(velk::desktop::ui::PaneView* pane READ pane CONSTANT)
  // The channel header and the guest prompt.
  Q_PROPERTY(velk::desktop::ui::HeaderView* header READ header CONSTANT)
  // The details panel.
  Q_PROPERTY(velk::desktop::ui::DetailsView* details READ details CONSTANT)
  // The overlays: person card, emoji picker, popover, sheet and menus.
  Q_PROPERTY(velk::desktop::ui::OverlaysView* overlays READ overlays CONSTANT)
  Q_PROPERTY(velk::desktop::ui::SelectionView* selection READ selection CONSTANT)
  Q_PROPERTY(velk::desktop::ui::AvatarsView* avatars READ avatars CONSTANT)

 public:
  struct Options {
    // None: start_irc_thread.
    NetFactory* net = nullptr;
    std::shared_ptr<core::SecretStore> store;
    // None: no background jobs.
    std::shared_ptr<Jobs> jobs;
  };

  AppViewModel(DesktopSettings settings, std::optional<std::string> problem, QQuickWindow& window, Shell& context,
               Options options);
  AppViewModel(DesktopSettings settings, std::optional<std::string> problem, QQuickWindow& window, Shell& context)
      : AppViewModel(std::move(settings), std::move(problem), window, context, Options{nullptr, nullptr, web_jobs()}) {}
  ~AppViewModel() override;

  [[nodiscard]] AppView& view() { return *view_; }
  [[nodiscard]] QString placeholder() const;
  [[nodiscard]] QString composer_label() const;
  [[nodiscard]] QString notice() const;
  [[nodiscard]] bool settings_open() const { return view_->settings_view.has_value(); }
  [[nodiscard]] QString settings_problem() const;
  [[nodiscard]] int new_count() const { return static_cast<int>(view_->new_count); }
  [[nodiscard]] TimelineModel* rows() { return &rows_; }
  [[nodiscard]] TextField* composer_field() const { return composer_field_; }
  [[nodiscard]] SwitcherView* switcher() const { return switcher_; }
  [[nodiscard]] ComposeView* compose() const { return compose_; }
  [[nodiscard]] bool shortcuts_open() const { return view_->shortcuts_open; }

  // ActionTarget.
  keys::Outcome handle(keys::Action action) override;
  [[nodiscard]] SettingsViewModel* settings_window() const { return settings_model_; }

  // Every list update, after the row model took it (tests).
  std::function<void(const ListUpdate&)> on_list_update;

  // The composer's text, submitted as Enter in the composer submits it.
  Q_INVOKABLE void submit(const QString& text);
  Q_INVOKABLE void setListAtEnd(bool at_end) { view_->set_list_at_end(at_end); }
  // "attach": the file chooser; its paths are shared.
  Q_INVOKABLE void attach() { view_->click_attach(); }
  // Files dropped on the conversation pane, in order.
  Q_INVOKABLE void dropFiles(const QList<QUrl>& urls);
  [[nodiscard]] SidebarModel* sidebar() { return &sidebar_; }
  [[nodiscard]] OrgRailModel* rail() { return &rail_; }
  [[nodiscard]] FrameView* frame() { return &frame_; }
  [[nodiscard]] HeaderView* header() { return &header_; }
  [[nodiscard]] DetailsView* details() { return &details_; }
  [[nodiscard]] SelectionView* selection() { return &selection_; }
  [[nodiscard]] AvatarsView* avatars() { return &avatars_; }
  // The frame's controls.
  Q_INVOKABLE void newMessage() { view_->new_message(); }
  Q_INVOKABLE void openSettings() { view_->open_settings(std::nullopt); }
  Q_INVOKABLE void downloadUpdate() { view_->click_download_update(); }
  Q_INVOKABLE void detailsEdgePressed() { view_->press_details_edge(); }
  Q_INVOKABLE void detailsDragMove(qreal window_width, qreal x) {
    view_->move_pointer(static_cast<float>(window_width), static_cast<float>(x));
  }
  Q_INVOKABLE void leftReleased() { view_->save_details_width(); }
  // The conversation pane's controls.
  [[nodiscard]] PaneView* pane() { return &pane_; }
  Q_INVOKABLE void cancelReply();

  [[nodiscard]] OverlaysView* overlays() { return &overlays_; }
  // The notification offer's buttons by id: "notify:later", "notify:enable".
  Q_INVOKABLE void notifyChoice(const QString& id) { view_->click_notify_offer(id.toStdString()); }
  // A file or picture box's click: its address through the one opener.
  Q_INVOKABLE void openFile(const QString& url) { view_->click_file(url.toStdString()); }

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
  void pickersChanged();
  void settingsWindowChanged();

 private slots:
  void show_font_licence();

 private:
  std::unique_ptr<NetFactory> own_net_;
  QtUrlOpener opener_;
  std::unique_ptr<ShellWindow> window_port_;
  std::unique_ptr<QmlFileChooser> chooser_;
  TimelineModel rows_;
  PortalAppearance appearance_;
  std::shared_ptr<AppView> view_;
  bool redraw_queued_ = false;
  void sync_pickers();
  void show_about();

  Shell& shell_;
  QPointer<QQuickWindow> window_;
  TextField* composer_field_ = nullptr;
  QPointer<SwitcherView> switcher_;
  QPointer<ComposeView> compose_;
  // Follows the view's settings window: a model for a new one, the old
  // model deleted later.
  void sync_settings();
  QPointer<SettingsViewModel> settings_model_;
  // The frame's models, from the view's state now.
  void sync_frame();
  void connect_frame();
  SidebarModel sidebar_;
  OrgRailModel rail_;
  FrameView frame_;
  // The update step of the pane: the typing line, then its values.
  void sync_pane();
  PaneView pane_;
  // The header's view, from the view's state now.
  void sync_header();
  void connect_header();
  HeaderView header_;
  // The details panel, from the view's state now, while it shows.
  void sync_details();
  void connect_details();
  DetailsView details_;
  OverlaysView overlays_;
  std::unique_ptr<PointerFilter> pointer_filter_;
  SelectionView selection_;
  AvatarsView avatars_;
};

}  // namespace velk::desktop::ui
