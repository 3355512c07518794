#include "app/desktop_ports.hpp"

#include <QDesktopServices>
#include <QUrl>

#include "launch.hpp"

namespace velk::desktop::ui {

void QtUrlOpener::open_url(const std::string& address) {
  QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

void ShellWindow::activate() { activate_all_windows(); }

void ShellWindow::show_font_licence() { shell_.show_font_licence(); }

}  // namespace velk::desktop::ui
