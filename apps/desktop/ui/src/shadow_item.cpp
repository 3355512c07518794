#include "shadow_item.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace velk::desktop::ui {
namespace {

// The table's borders (gen_shadow.py's BORDERS): left, top, right, bottom.
constexpr std::array<int, 4> BORDERS = {48, 44, 48, 48};

// Nine image nodes over one texture that this node owns.
class ShadowNode final : public QSGNode {
 public:
  ShadowNode(QQuickWindow& window, QImage image) : texture_(window.createTextureFromImage(image)) {
    texture_->setFiltering(QSGTexture::Linear);
    for (auto& patch : patches_) {
      patch = window.createImageNode();
      patch->setTexture(texture_.get());
      patch->setFiltering(QSGTexture::Linear);
      appendChildNode(patch);
    }
  }
  ~ShadowNode() override {
    // The patches go before the texture they draw.
    while (QSGNode* child = firstChild()) {
      removeChildNode(child);
      delete child;
    }
  }
  ShadowNode(const ShadowNode&) = delete;
  ShadowNode& operator=(const ShadowNode&) = delete;

  void layout(QSizeF size) {
    const QSize source = texture_->textureSize();
    const auto [left, top, right, bottom] = BORDERS;
    // Source and target edges of the three columns and rows.
    const std::array<qreal, 4> sx = {0, qreal(left), qreal(source.width() - right), qreal(source.width())};
    const std::array<qreal, 4> sy = {0, qreal(top), qreal(source.height() - bottom), qreal(source.height())};
    const qreal mid_x = std::max<qreal>(size.width(), left + right);
    const qreal mid_y = std::max<qreal>(size.height(), top + bottom);
    const std::array<qreal, 4> tx = {0, qreal(left), mid_x - right, mid_x};
    const std::array<qreal, 4> ty = {0, qreal(top), mid_y - bottom, mid_y};
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        QSGImageNode* patch = patches_[row * 3 + col];
        patch->setSourceRect(QRectF(QPointF(sx[col], sy[row]), QPointF(sx[col + 1], sy[row + 1])));
        patch->setRect(QRectF(QPointF(tx[col], ty[row]), QPointF(tx[col + 1], ty[row + 1])));
      }
    }
  }

 private:
  std::unique_ptr<QSGTexture> texture_;
  std::array<QSGImageNode*, 9> patches_{};
};

}  // namespace

QImage popup_shadow_image(bool round_corners) {
  ShadowAlpha shadow = popup_shadow_alpha(round_corners);
  // Black, so each premultiplied pixel is its alpha alone.
  QImage image(shadow.width, shadow.height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < shadow.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < shadow.width; ++x) line[x] = qRgba(0, 0, 0, shadow.alpha[y * shadow.width + x]);
  }
  return image;
}

ShadowPatch::ShadowPatch(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void ShadowPatch::set_round(bool round) {
  if (round == round_) return;
  round_ = round;
  texture_dirty_ = true;
  update();
  emit round_changed();
}

QSGNode* ShadowPatch::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<ShadowNode*>(old);
  if (node == nullptr || texture_dirty_) {
    delete node;
    node = new ShadowNode(*window(), popup_shadow_image(round_));
    texture_dirty_ = false;
  }
  node->layout(size());
  return node;
}

}  // namespace velk::desktop::ui
