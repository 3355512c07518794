/*
 * Draws one picture from the avatars view in two stages. On the item's side, refresh fetches the
 * frame for the key and marks the item dirty when it is another image; at the next redraw
 * updatePaintNode scales it to device pixels and builds a node with its own texture. source_ and
 * dirty_ link the two stages, so a setter that alters the look has to set dirty_ and call update.
 */
#include "view/picture_item.hpp"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <cmath>
#include <memory>

#include "media/qt_pictures.hpp"
#include "view/avatars_view.hpp"

namespace velk::desktop::ui {
namespace {

// An image node over a texture that this node owns.
class PictureNode final : public QSGNode {
 public:
  PictureNode(QQuickWindow& window, const QImage& image, QSize made_for)
      : made_for(made_for), texture_(window.createTextureFromImage(image)), image_(window.createImageNode()) {
    texture_->setFiltering(QSGTexture::Linear);
    image_->setTexture(texture_.get());
    image_->setFiltering(QSGTexture::Linear);
    appendChildNode(image_);
  }
  ~PictureNode() override {
    // The image node goes before the texture it draws.
    removeChildNode(image_);
    delete image_;
  }
  PictureNode(const PictureNode&) = delete;
  PictureNode& operator=(const PictureNode&) = delete;

  void place(const QRectF& rect) { image_->setRect(rect); }

  const QSize made_for;

 private:
  std::unique_ptr<QSGTexture> texture_;
  QSGImageNode* image_;
};

}  // namespace

QImage cover_picture(const QImage& image, QSize size, bool round) {
  if (image.isNull() || size.isEmpty()) return {};
  // The scaled picture covers the size and its overhang is cut evenly from both sides: 200x100
  // into 50x50 scales to 100x50, and the copy starts at x = 25, y = 0.
  const QImage cover = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  QImage out = cover.copy((cover.width() - size.width()) / 2, (cover.height() - size.height()) / 2, size.width(),
                          size.height())
                   .convertToFormat(QImage::Format_ARGB32);
  if (round) cut_to_circle(out);
  return out;
}

PictureItem::PictureItem(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

QObject* PictureItem::avatars() const { return avatars_.data(); }

void PictureItem::set_avatars(QObject* avatars) {
  auto* view = qobject_cast<AvatarsView*>(avatars);
  if (view == avatars_) return;
  // The old view's redraws must no longer reach this item once another view is set.
  disconnect(redraws_);
  avatars_ = view;
  // Every redraw of the window may have changed the stored picture.
  if (view != nullptr) redraws_ = connect(view, &AvatarsView::changed, this, &PictureItem::refresh);
  emit avatars_changed();
  refresh();
}

void PictureItem::set_key(const QString& key) {
  if (key == key_) return;
  key_ = key;
  emit key_changed();
  refresh();
}

void PictureItem::set_frame(int frame) {
  if (frame == frame_) return;
  frame_ = frame;
  emit frame_changed();
  refresh();
}

void PictureItem::set_round(bool round) {
  if (round == round_) return;
  round_ = round;
  dirty_ = true;
  update();
  emit round_changed();
}

void PictureItem::refresh() {
  QImage image = avatars_ != nullptr && !key_.isEmpty() ? avatars_->frame(key_, frame_) : QImage();
  // The cache key tells whether this is the same image without comparing pixels. Null images share
  // one key, so a picture that is still absent causes no repaint.
  if (image.cacheKey() == source_.cacheKey()) return;
  // Read before source_ is replaced, because loaded() looks at source_.
  const bool was_loaded = loaded();
  source_ = std::move(image);
  dirty_ = true;
  update();
  if (loaded() != was_loaded) emit loaded_changed();
}

// The scene graph calls this while the GUI thread is blocked, so the members can be read without a
// lock.
QSGNode* PictureItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<PictureNode*>(old);
  const qreal ratio = window()->effectiveDevicePixelRatio();
  // Rounded up so the texture is not smaller than the area it fills: 41 units at a ratio of 1.25
  // are 51.25 pixels and give 52.
  const QSize pixels(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
  if (source_.isNull() || pixels.isEmpty()) {
    delete node;
    return nullptr;
  }
  // dirty_ stands for a new picture or shape, made_for for a new size or pixel ratio. Otherwise
  // the node and its texture are kept and only placed again.
  if (node == nullptr || dirty_ || node->made_for != pixels) {
    delete node;
    node = new PictureNode(*window(), cover_picture(source_, pixels, round_), pixels);
    dirty_ = false;
  }
  node->place(boundingRect());
  return node;
}

}  // namespace velk::desktop::ui
