#pragma once

// The main window's desktop side: the address opener and the window port.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <string>

#include "velk/desktop/app/ports.hpp"

namespace velk::desktop::ui {

class Shell;

// The one caller of the desktop's opener; reached only through
// open_address.
class QtUrlOpener final : public UrlOpener {
 public:
  void open_url(const std::string& address) override;
};

class ShellWindow final : public WindowPort {
 public:
  explicit ShellWindow(Shell& shell) : shell_(shell) {}
  void activate() override;
  void show_font_licence() override;

 private:
  Shell& shell_;
};

// Hands a file dialog's answer on once, then lets the dialog go.
class ChooserRelay final : public QObject {
  Q_OBJECT

 public:
  ChooserRelay(QObject* dialog, std::function<void(std::optional<std::vector<std::string>>)> answer)
      : QObject(dialog), answer_(std::move(answer)) {}

 public slots:
  void accepted();
  void rejected();

 private:
  void finish(std::optional<std::vector<std::string>> paths);
  std::function<void(std::optional<std::vector<std::string>>)> answer_;
};

// The toolkit's file chooser over the main window: files only, several at
// once, with the given accept label.
class QmlFileChooser final : public FileChooser {
 public:
  QmlFileChooser(Shell& shell, QQuickWindow& window) : shell_(shell), window_(&window) {}
  void choose_files(std::string accept_label,
                    std::function<void(std::optional<std::vector<std::string>>)> answer) override;

 private:
  Shell& shell_;
  QPointer<QQuickWindow> window_;
};

}  // namespace velk::desktop::ui
