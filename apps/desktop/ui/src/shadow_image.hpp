// The popups' pre-drawn drop shadow, served to QML as
// "image://velk/popup-shadow" and "image://velk/popup-shadow-round".
// Built from a table in the program, so drawing it loads no image plugin,
// and kept as a texture of its own: sharing the scene graph's atlas would
// allocate the whole atlas for it before the first frame.
#pragma once

#include <QQuickImageProvider>

namespace velk::desktop::ui {

struct ShadowAlpha {
  int width;
  int height;
  const unsigned char* alpha;  // width * height values, row by row
};

// The generated table (tools/gen_shadow.py).
ShadowAlpha popup_shadow_alpha(bool round_corners);

class ShadowImageProvider final : public QQuickImageProvider {
 public:
  ShadowImageProvider() : QQuickImageProvider(QQuickImageProvider::Texture) {}
  QQuickTextureFactory* requestTexture(const QString& id, QSize* size, const QSize& requested) override;
};

}  // namespace velk::desktop::ui
