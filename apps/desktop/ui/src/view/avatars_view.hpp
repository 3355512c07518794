#pragma once

// Avatars as QML draws them: the look of each (initials or picture) from the
// core, and the pictures behind "image://pictures/{key}/{frame}", scaled to
// the size asked and, for avatars, cut to a circle off the UI thread.

#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "velk/desktop/app/ports.hpp"

class QQmlEngine;

namespace velk::desktop {
class AppView;
}

namespace velk::desktop::ui {

// The frames the provider may serve, by picture key; shared with its
// loading threads.
class ProvidedFrames {
 public:
  // Publishes the frames of `image` (a still, a first frame or an
  // animation) under `key`, unless they are there already.
  void publish(const QString& key, const SharedImage& image);
  // Drops every key whose frames came from one of `images`.
  void release(const std::vector<SharedImage>& images);
  // The frame, or a null image.
  [[nodiscard]] QImage frame(const QString& key, int index) const;
  [[nodiscard]] std::size_t size() const;

 private:
  struct Entry {
    SharedImage source;
    std::vector<QImage> frames;
  };
  mutable std::mutex mutex_;
  std::map<QString, Entry> entries_;
};

// "{percent-encoded key}/{frame}"; avatar keys come back round.
class PicturesProvider final : public QQuickImageProvider {
 public:
  explicit PicturesProvider(std::shared_ptr<const ProvidedFrames> frames)
      : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading),
        frames_(std::move(frames)) {}
  QImage requestImage(const QString& id, QSize* size, const QSize& requested) override;

 private:
  std::shared_ptr<const ProvidedFrames> frames_;
};

// Cover-scaled to `side` × `side`, then cut to a circle.
QImage round_avatar(const QImage& image, int side);

class AvatarsView final : public QObject {
  Q_OBJECT
  // Changes at every redraw, so the looks are asked again.
  Q_PROPERTY(int revision READ revision NOTIFY changed)

 public:
  explicit AvatarsView(QObject* parent = nullptr) : QObject(parent) {}
  void set_view(AppView* view) { view_ = view; }
  // Serves the pictures to the engine's images as "image://pictures/…".
  void attach(QQmlEngine& engine);
  [[nodiscard]] int revision() const { return revision_; }
  void sync();
  // The images the view let go: their frames leave the provider.
  void release(const std::vector<SharedImage>& images) { frames_->release(images); }
  [[nodiscard]] const ProvidedFrames& frames() const { return *frames_; }

  // sideRem, shows ("initials", "still", "animated", "rested"), initials,
  // background, textColor, fontWeight, textRem; with a picture its source
  // prefix "image://pictures/{key}/", frame count and delays (ms).
  Q_INVOKABLE QVariantMap look(const QString& nick, const QString& address, qreal size, int revision = 0);

 signals:
  void changed();

 private:
  AppView* view_ = nullptr;
  std::shared_ptr<ProvidedFrames> frames_ = std::make_shared<ProvidedFrames>();
  int revision_ = 0;
};

}  // namespace velk::desktop::ui
