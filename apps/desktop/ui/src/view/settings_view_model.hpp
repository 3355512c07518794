#pragma once

// The settings window as QML sees it: the frame's texts, the page list, the
// server form's fields and the switches of the open SettingsView, one
// invokable per kind of control, and the panel's actions. SettingsWindow.qml
// draws it. It holds the view weakly: the main window owns it.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <string>

#include "rows_model.hpp"
#include "text_input_item.hpp"
#include "velk/desktop/keys/dispatch.hpp"
#include "velk/desktop/settings/settings_view.hpp"

namespace velk::desktop::ui {

class SettingsViewModel final : public QObject, public keys::ActionTarget {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the main window")
  Q_PROPERTY(QString backdropId READ backdrop_id CONSTANT)
  Q_PROPERTY(QString panelId READ panel_id CONSTANT)
  Q_PROPERTY(QString panelName READ panel_name CONSTANT)
  Q_PROPERTY(QString keyContext READ key_context CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString sourceId READ source_id CONSTANT)
  Q_PROPERTY(QString pagesId READ pages_id CONSTANT)
  Q_PROPERTY(QString sectionsId READ sections_id CONSTANT)
  Q_PROPERTY(QString errorId READ error_id CONSTANT)
  Q_PROPERTY(QString cancelId READ cancel_id CONSTANT)
  Q_PROPERTY(QString saveId READ save_id CONSTANT)
  Q_PROPERTY(QString source READ source NOTIFY changed)
  Q_PROPERTY(QString footer READ footer NOTIFY changed)
  Q_PROPERTY(bool showCancel READ show_cancel NOTIFY changed)
  Q_PROPERTY(QString errorText READ error_text NOTIFY changed)
  Q_PROPERTY(bool hasError READ has_error NOTIFY changed)
  Q_PROPERTY(int page READ page NOTIFY changed)
  // elementId, label, current, weight.
  Q_PROPERTY(velk::desktop::ui::RowsModel* pages READ pages CONSTANT)
  // Field key to {label, labelColor, atFault, field}.
  Q_PROPERTY(QVariantMap formFields READ form_fields NOTIFY changed)
  // Toggle id to {label, mark, markColor, on}.
  Q_PROPERTY(QVariantMap toggles READ toggles NOTIFY changed)
  // Each page's first heading, in page order.
  Q_PROPERTY(QStringList headings READ headings CONSTANT)
  // The Notifications page's switch ids, in drawing order.
  Q_PROPERTY(QStringList notifyIds READ notify_ids CONSTANT)
  // The Account page's sign-in block: shows ("asking", "code", "accounts",
  // "invitation"), note, code, startLabel, error, errorName, accounts
  // ({id, line, note, signOutId, signOutName, organisation}), help.
  Q_PROPERTY(QVariantMap account READ account NOTIFY changed)
  // hint, and the permission row: permission, status, buttonId, buttonCaption.
  Q_PROPERTY(QVariantMap notifications READ notifications NOTIFY changed)
  // status (empty once a mode is known), optionIds, confirm, warning,
  // allowCaption, allowColor, keepCaption, keepColor, description,
  // descriptionColor.
  Q_PROPERTY(QVariantMap agents READ agents NOTIFY changed)
  // shows ("none", "asking", "failed", "loaded"), note, error, errorName,
  // field (the name input), said, saidColor, justHere (whether offered).
  Q_PROPERTY(QVariantMap profile READ profile NOTIFY changed)
  // The Privacy page's sentence.
  Q_PROPERTY(QString privacyText READ privacy_text NOTIFY changed)

 public:
  explicit SettingsViewModel(std::weak_ptr<settings::SettingsView> view, QObject* parent = nullptr);
  ~SettingsViewModel() override;

  [[nodiscard]] std::shared_ptr<settings::SettingsView> view() const { return view_.lock(); }

  [[nodiscard]] static QString backdrop_id();
  [[nodiscard]] static QString panel_id();
  [[nodiscard]] static QString panel_name();
  [[nodiscard]] static QString key_context();
  [[nodiscard]] static QString title();
  [[nodiscard]] static QString source_id();
  [[nodiscard]] static QString pages_id();
  [[nodiscard]] static QString sections_id();
  [[nodiscard]] static QString error_id();
  [[nodiscard]] static QString cancel_id();
  [[nodiscard]] static QString save_id();
  [[nodiscard]] QString source() const { return source_; }
  [[nodiscard]] QString footer() const { return footer_; }
  [[nodiscard]] bool show_cancel() const { return show_cancel_; }
  [[nodiscard]] QString error_text() const { return error_; }
  [[nodiscard]] bool has_error() const { return !error_.isEmpty(); }
  [[nodiscard]] int page() const { return page_; }
  [[nodiscard]] RowsModel* pages() const { return pages_; }
  [[nodiscard]] QVariantMap form_fields() const { return form_fields_; }
  [[nodiscard]] QVariantMap toggles() const { return toggles_; }
  [[nodiscard]] static QStringList headings();
  [[nodiscard]] static QStringList notify_ids();
  [[nodiscard]] QVariantMap account() const { return account_; }
  [[nodiscard]] QVariantMap notifications() const { return notifications_; }
  [[nodiscard]] QVariantMap agents() const { return agents_; }
  [[nodiscard]] QVariantMap profile() const { return profile_; }
  [[nodiscard]] QString privacy_text() const { return privacy_text_; }

  Q_INVOKABLE void save();
  Q_INVOKABLE void cancel();
  Q_INVOKABLE void selectPage(int page);
  // "field:tls", "settings:compact", "settings:telemetry", "notify:{key}",
  // "settings:queries-{mode}", "profile:just-here".
  Q_INVOKABLE void toggle(const QString& id);
  Q_INVOKABLE void startSignIn();
  Q_INVOKABLE void cancelSignIn();
  Q_INVOKABLE void signOut(const QString& organisation);
  // "notify:ask" or "notify:system-settings".
  Q_INVOKABLE void permissionButton(const QString& id);
  Q_INVOKABLE void saveProfile();
  Q_INVOKABLE void allowAnyone();
  Q_INVOKABLE void keepQueries();
  keys::Outcome handle(keys::Action action) override;

  // Takes the element values anew from the view.
  void refresh();

 signals:
  void changed();

 private:
  std::weak_ptr<settings::SettingsView> view_;
  RowsModel* pages_;
  // One per field, made once: the fields live across page switches.
  std::map<std::string, TextField*, std::less<>> fields_;
  QString source_;
  QString footer_;
  bool show_cancel_ = false;
  QString error_;
  int page_ = 0;
  QVariantMap form_fields_;
  QVariantMap toggles_;
  QVariantMap account_;
  QVariantMap notifications_;
  QVariantMap agents_;
  QVariantMap profile_;
  // Made when the profile form appears.
  TextField* profile_field_ = nullptr;
  QString privacy_text_;
};

}  // namespace velk::desktop::ui
