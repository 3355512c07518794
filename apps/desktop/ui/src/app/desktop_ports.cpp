/*
 * Carries out the core's desktop requests: opening addresses, raising the windows, showing the
 * font licence and choosing files. For files, a QML dialog is created and a relay turns its
 * accepted or rejected signal into one call of the caller's answer. No value means that nothing
 * was chosen, which covers a missing window and a dialog that can't be created.
 */
#include "app/desktop_ports.hpp"

#include <QDesktopServices>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

#include "velk/core/logging.hpp"
#include "velk/desktop/app/app_view.hpp"

#include "launch.hpp"

namespace velk::desktop::ui {

void QtUrlOpener::open_url(const std::string& address) {
  // Strict parsing makes a malformed address an invalid URL instead of having Qt repair it.
  QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

void ShellWindow::activate() { activate_all_windows(); }

void ShellWindow::show_font_licence() { shell_.show_font_licence(); }

void QmlFileChooser::choose_files(std::string accept_label,
                                  std::function<void(std::optional<std::vector<std::string>>)> answer) {
  if (!window_) return answer(std::nullopt);
  QQmlComponent component(&shell_.engine(), QUrl(QStringLiteral("qrc:/qt/qml/Velk/ShareDialog.qml")));
  QObject* dialog = component.createWithInitialProperties(
      {{"acceptLabel", QString::fromStdString(accept_label)},
       {"parentWindow", QVariant::fromValue<QObject*>(window_.data())}});
  if (dialog == nullptr) {
    core::logger(APP_TARGET)->warn("couldn't open the file chooser: {}", component.errorString().toStdString());
    return answer(std::nullopt);
  }
  dialog->setParent(window_);
  dialog->setObjectName("share-dialog");
  // A child of the dialog, so it needs no other owner and finds the dialog through parent().
  auto* relay = new ChooserRelay(dialog, std::move(answer));
  QObject::connect(dialog, SIGNAL(accepted()), relay, SLOT(accepted()));
  QObject::connect(dialog, SIGNAL(rejected()), relay, SLOT(rejected()));
  QMetaObject::invokeMethod(dialog, "open");
}

void ChooserRelay::accepted() {
  // Accepting with no local file among the selection answers with an empty list, which differs
  // from the missing value of a rejection.
  std::vector<std::string> paths;
  for (const QUrl& url : parent()->property("selectedFiles").value<QList<QUrl>>())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  finish(std::move(paths));
}

void ChooserRelay::rejected() { finish(std::nullopt); }

void ChooserRelay::finish(std::optional<std::vector<std::string>> paths) {
  // The member is emptied before the call, so a second signal, even one raised from within the
  // answer, finds nothing to call.
  if (answer_) std::exchange(answer_, nullptr)(std::move(paths));
  // Deferred because the dialog is still emitting the signal that led here, and deleting it would
  // delete this relay as well.
  parent()->deleteLater();
}

}  // namespace velk::desktop::ui
