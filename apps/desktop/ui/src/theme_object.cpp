/*
 * Holds the process-wide theme object for QML and keeps its colour map in step with the current
 * palette. An appearance change seen by observe() emits changed(), which rewrites the map through
 * refresh_colours().
 */
#include "theme_object.hpp"

#include <QJSEngine>

namespace velk::desktop::ui {

QColor to_qcolor(theme::Hsla c) { return QColor::fromHslF(c.h, c.s, c.l, c.a); }

Theme& Theme::instance() {
  static Theme* theme = new Theme;  // never freed: QML engines may outlive statics
  return *theme;
}

Theme::Theme() {
  refresh_colours();
  // Connected in the constructor, ahead of outside listeners. Qt runs slots in connection order,
  // so those listeners find the map already refreshed.
  connect(this, &Theme::changed, this, &Theme::refresh_colours);
}

Theme* Theme::create(QQmlEngine*, QJSEngine*) {
  Theme* theme = &instance();
  // Otherwise the engine would own the object and delete it on shutdown, while C++ code and other
  // engines still use it.
  QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
  return theme;
}

QVariantMap Theme::colors() const {
  const theme::Palette& p = theme::current();
  QVariantMap map;
  for (std::size_t i = 0; i < theme::TOKEN_COUNT; ++i) {
    const auto name = theme::TOKEN_NAMES[i];
    map.insert(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), to_qcolor(theme::color(p[i])));
  }
  return map;
}

void Theme::refresh_colours() {
  const QVariantMap now = colors();
  for (auto it = now.begin(); it != now.end(); ++it)
    if (colours_.value(it.key()) != it.value()) colours_.insert(it.key(), it.value());
  colours_dark_ = theme::DARK;
}

QQmlPropertyMap* Theme::colour_map() {
  // The appearance flag may have been set without the change signal.
  if (colours_dark_ != theme::DARK) refresh_colours();
  return &colours_;
}

void Theme::observe(theme::Appearance appearance) {
  theme::observe_appearance(appearance, [this] { emit changed(); });
}

}  // namespace velk::desktop::ui
