#include "shadow_image.hpp"

namespace velk::desktop::ui {

QImage ShadowImageProvider::requestImage(const QString& id, QSize* size, const QSize&) {
  bool round = id == QLatin1String("popup-shadow-round");
  if (!round && id != QLatin1String("popup-shadow")) return {};
  ShadowAlpha shadow = popup_shadow_alpha(round);
  // Black, so each premultiplied pixel is its alpha alone.
  QImage image(shadow.width, shadow.height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < shadow.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < shadow.width; ++x) line[x] = qRgba(0, 0, 0, shadow.alpha[y * shadow.width + x]);
  }
  if (size != nullptr) *size = image.size();
  return image;
}

}  // namespace velk::desktop::ui
