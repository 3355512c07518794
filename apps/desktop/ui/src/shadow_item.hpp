// The popups' pre-drawn drop shadow, stretched as a nine-patch over the
// item's area. Built from a table in the program, so drawing it loads no
// image plugin and compiles no shader. The item makes its texture itself
// and its scene-graph node owns it, so the texture goes with the window's
// scene graph (the pixmap cache of an image provider outlives the render
// context of the software renderer, which then never frees it).
#pragma once

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velk::desktop::ui {

struct ShadowAlpha {
  int width;
  int height;
  const unsigned char* alpha;  // width * height values, row by row
};

// The generated table (tools/gen_shadow.py).
ShadowAlpha popup_shadow_alpha(bool round_corners);

// The table as a black premultiplied image.
QImage popup_shadow_image(bool round_corners);

class ShadowPatch : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool round READ round WRITE set_round NOTIFY round_changed)

 public:
  explicit ShadowPatch(QQuickItem* parent = nullptr);

  [[nodiscard]] bool round() const { return round_; }
  void set_round(bool round);

 signals:
  void round_changed();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

 private:
  bool round_ = false;
  bool texture_dirty_ = true;
};

}  // namespace velk::desktop::ui
