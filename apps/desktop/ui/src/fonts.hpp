#pragma once

// The embedded JetBrains Mono faces and their licence text.

#include <QList>
#include <QString>

namespace velk::desktop::ui {

inline constexpr const char* FONT_FAMILY = "JetBrains Mono";

// Adds the three faces (Regular, Bold, Italic) to the application's font
// database and returns their ids; a refused face logs the warn line
// "couldn't load the embedded fonts: …" naming it, and its id is -1.
QList<int> load_embedded_fonts();

// The licence file carried with the faces.
QString font_licence_text();

}  // namespace velk::desktop::ui
