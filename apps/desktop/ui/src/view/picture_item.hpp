#pragma once

// One stored picture drawn by key and frame, cover-scaled to the item and,
// when round, cut to a circle. The item makes its texture itself under a
// scene-graph node that owns it, so the texture goes with the window's
// scene graph (textures an image provider hands the software renderer
// outlive it).

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velk::desktop::ui {

class AvatarsView;

// Cover-scaled to `size` (cropped, aspect kept), then, when `round`, cut to
// the inscribed circle.
QImage cover_picture(const QImage& image, QSize size, bool round);

class PictureItem : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // The window's avatars view, which looks the key up in the picture cache.
  Q_PROPERTY(QObject* avatars READ avatars WRITE set_avatars NOTIFY avatars_changed)
  Q_PROPERTY(QString key READ key WRITE set_key NOTIFY key_changed)
  Q_PROPERTY(int frame READ frame WRITE set_frame NOTIFY frame_changed)
  Q_PROPERTY(bool round READ round WRITE set_round NOTIFY round_changed)
  // A frame is there to draw.
  Q_PROPERTY(bool loaded READ loaded NOTIFY loaded_changed)

 public:
  explicit PictureItem(QQuickItem* parent = nullptr);

  [[nodiscard]] QObject* avatars() const;
  void set_avatars(QObject* avatars);
  [[nodiscard]] const QString& key() const { return key_; }
  void set_key(const QString& key);
  [[nodiscard]] int frame() const { return frame_; }
  void set_frame(int frame);
  [[nodiscard]] bool round() const { return round_; }
  void set_round(bool round);
  [[nodiscard]] bool loaded() const { return !source_.isNull(); }

 signals:
  void avatars_changed();
  void key_changed();
  void frame_changed();
  void round_changed();
  void loaded_changed();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

 private:
  // Takes the frame from the cache again; redraws when it is another.
  void refresh();

  QPointer<AvatarsView> avatars_;
  QMetaObject::Connection redraws_;
  QString key_;
  int frame_ = 0;
  bool round_ = false;
  QImage source_;
  bool dirty_ = true;
};

}  // namespace velk::desktop::ui
