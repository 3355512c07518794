/*
 * Builds a shadow picture from an alpha table when it is requested by id, and wraps it in a
 * factory that makes the texture for a given window.
 */
#include "shadow_image.hpp"

#include <utility>

#include <QQuickWindow>

namespace velk::desktop::ui {
namespace {

class ShadowTexture final : public QQuickTextureFactory {
 public:
  explicit ShadowTexture(QImage image) : image_(std::move(image)) {}
  QSGTexture* createTexture(QQuickWindow* window) const override { return window->createTextureFromImage(image_); }
  QSize textureSize() const override { return image_.size(); }
  int textureByteCount() const override { return static_cast<int>(image_.sizeInBytes()); }
  QImage image() const override { return image_; }

 private:
  QImage image_;
};

}  // namespace

QQuickTextureFactory* ShadowImageProvider::requestTexture(const QString& id, QSize* size, const QSize&) {
  bool round = id == QLatin1String("popup-shadow-round");
  // An unknown id yields no texture.
  if (!round && id != QLatin1String("popup-shadow")) return nullptr;
  ShadowAlpha shadow = popup_shadow_alpha(round);
  // Black, so each premultiplied pixel is its alpha alone.
  QImage image(shadow.width, shadow.height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < shadow.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // The table has no padding between rows: in one 10 wide, pixel (3, 2) is entry 23. The image's
    // rows may be padded, hence scanLine for each.
    for (int x = 0; x < shadow.width; ++x) line[x] = qRgba(0, 0, 0, shadow.alpha[y * shadow.width + x]);
  }
  if (size != nullptr) *size = image.size();
  // The caller takes ownership of the factory.
  return new ShadowTexture(std::move(image));
}

}  // namespace velk::desktop::ui
