/*
 * Reads the font faces and their licence text from the program's own resources.
 */
#include "fonts.hpp"

#include <QFile>
#include <QFontDatabase>

#include "velk/core/logging.hpp"

namespace velk::desktop::ui {

QList<int> load_embedded_fonts() {
  QList<int> ids;
  for (const char* face : {"Regular", "Bold", "Italic"}) {
    QString path = QStringLiteral(":/fonts/JetBrainsMono-%1.ttf").arg(QLatin1String(face));
    QFile file(path);
    int id = -1;
    // A file that can't be opened leaves the id at -1, as a refused face does, so one warning
    // serves both.
    if (file.open(QIODevice::ReadOnly)) id = QFontDatabase::addApplicationFontFromData(file.readAll());
    if (id < 0) {
      core::logger("velk_desktop")
          ->warn("couldn't load the embedded fonts: JetBrains Mono {}: the font database refused it", face);
    }
    // Failures are kept too: the ids stay in the order of the faces above.
    ids.push_back(id);
  }
  return ids;
}

QString font_licence_text() {
  QFile file(QStringLiteral(":/fonts/OFL.txt"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace velk::desktop::ui
