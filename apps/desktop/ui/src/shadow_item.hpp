// The popups' pre-drawn drop shadows (large and medium), stretched as a
// nine-patch around the item's area, which is the panel's. Built from a table in the program, so drawing it loads no
// image plugin and compiles no shader. The item makes its texture itself
// and its scene-graph node owns it, so the texture goes with the window's
// scene graph (the pixmap cache of an image provider outlives the render
// context of the software renderer, which then never frees it).
#pragma once

#include <array>

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velk::desktop::ui {

struct ShadowAlpha {
  int width;
  int height;
  const unsigned char* alpha;  // width * height values, row by row
  std::array<int, 4> reach;    // how far it reaches out of the panel: left, top, right, bottom
  std::array<int, 4> borders;  // the nine-patch's borders from the picture's edges, same order
};

// The generated tables (tools/gen_shadow.py).
ShadowAlpha popup_shadow_alpha(bool round_corners, bool medium);

// A table as a black premultiplied image.
QImage popup_shadow_image(const ShadowAlpha& shadow);

class ShadowPatch : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool round READ round WRITE set_round NOTIFY round_changed)
  Q_PROPERTY(bool medium READ medium WRITE set_medium NOTIFY medium_changed)

 public:
  explicit ShadowPatch(QQuickItem* parent = nullptr);

  [[nodiscard]] bool round() const { return round_; }
  void set_round(bool round);
  [[nodiscard]] bool medium() const { return medium_; }
  void set_medium(bool medium);

 signals:
  void round_changed();
  void medium_changed();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

 private:
  bool round_ = false;
  bool medium_ = false;
  bool texture_dirty_ = true;
};

}  // namespace velk::desktop::ui
