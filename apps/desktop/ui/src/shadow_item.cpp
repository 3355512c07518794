/*
 * Draws a shadow around an item by cutting one picture into a 3 by 3 grid, whose corners keep
 * their size while the edges and centre stretch. The item holds the choice of picture and a dirty
 * flag; the scene-graph node holds the texture and the patches. Changing the choice replaces the
 * whole node, while changing the size only lays the patches out again.
 */
#include "shadow_item.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace velk::desktop::ui {
namespace {

// Nine image nodes over one texture that this node owns.
class ShadowNode final : public QSGNode {
 public:
  ShadowNode(QQuickWindow& window, const ShadowAlpha& shadow)
      : texture_(window.createTextureFromImage(popup_shadow_image(shadow))),
        reach_(shadow.reach),
        borders_(shadow.borders) {
    texture_->setFiltering(QSGTexture::Linear);
    for (auto& patch : patches_) {
      patch = window.createImageNode();
      patch->setTexture(texture_.get());
      patch->setFiltering(QSGTexture::Linear);
      appendChildNode(patch);
    }
  }
  // Left to the base destructor, the children would be deleted after texture_, because a class's
  // members are destroyed before its base.
  ~ShadowNode() override {
    // The patches go before the texture they draw.
    while (QSGNode* child = firstChild()) {
      removeChildNode(child);
      delete child;
    }
  }
  ShadowNode(const ShadowNode&) = delete;
  ShadowNode& operator=(const ShadowNode&) = delete;

  // Lays the picture out around a panel of this size at the origin.
  void layout(QSizeF size) {
    const QSize source = texture_->textureSize();
    const auto [left, top, right, bottom] = borders_;
    // Source and target edges of the three columns and rows.
    const std::array<qreal, 4> sx = {0, qreal(left), qreal(source.width() - right), qreal(source.width())};
    const std::array<qreal, 4> sy = {0, qreal(top), qreal(source.height() - bottom), qreal(source.height())};
    // Negative, so the picture starts outside the item by the left and top reach.
    const qreal x0 = -reach_[0];
    const qreal y0 = -reach_[1];
    // Never narrower than the two borders, or the corner columns would overlap. With reaches of 10
    // and borders of 30, an item 100 wide gets columns at -10, 20, 80 and 110; one 20 wide would
    // get 40 in total, is raised to 60, and its middle column has no width.
    const qreal x1 = x0 + std::max<qreal>(size.width() + reach_[0] + reach_[2], left + right);
    const qreal y1 = y0 + std::max<qreal>(size.height() + reach_[1] + reach_[3], top + bottom);
    const std::array<qreal, 4> tx = {x0, x0 + left, x1 - right, x1};
    const std::array<qreal, 4> ty = {y0, y0 + top, y1 - bottom, y1};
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
  std::array<int, 4> reach_;
  std::array<int, 4> borders_;
  std::array<QSGImageNode*, 9> patches_{};
};

}  // namespace

QImage popup_shadow_image(const ShadowAlpha& shadow) {
  // Black, so each premultiplied pixel is its alpha alone.
  QImage image(shadow.width, shadow.height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < shadow.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < shadow.width; ++x) line[x] = qRgba(0, 0, 0, shadow.alpha[y * shadow.width + x]);
  }
  return image;
}

// Without this flag the scene graph does not call updatePaintNode.
ShadowPatch::ShadowPatch(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void ShadowPatch::set_round(bool round) {
  if (round == round_) return;
  round_ = round;
  // The node is not touched here; the flag keeps the change until the next updatePaintNode.
  texture_dirty_ = true;
  update();
  emit round_changed();
}

void ShadowPatch::set_medium(bool medium) {
  if (medium == medium_) return;
  medium_ = medium;
  texture_dirty_ = true;
  update();
  emit medium_changed();
}

QSGNode* ShadowPatch::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<ShadowNode*>(old);
  // The old node is null on the first pass and again after the scene graph was released, when the
  // flag may already be false, so both are tested.
  if (node == nullptr || texture_dirty_) {
    delete node;
    node = new ShadowNode(*window(), popup_shadow_alpha(round_, medium_));
    texture_dirty_ = false;
  }
  // Runs on every pass, since a size change sets no flag.
  node->layout(size());
  return node;
}

}  // namespace velk::desktop::ui
