#pragma once

// Avatars as QML draws them: the look of each (initials or picture) from the
// core, and the frames of the stored pictures, which PictureItem draws.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace velk::desktop {
class AppView;
}

namespace velk::desktop::ui {

class AvatarsView final : public QObject {
  Q_OBJECT
  // Changes at every redraw, so the looks are asked again.
  Q_PROPERTY(int revision READ revision NOTIFY changed)

 public:
  explicit AvatarsView(QObject* parent = nullptr) : QObject(parent) {}
  void set_view(AppView* view) {
    view_ = view;
    looks_.clear();
  }
  [[nodiscard]] int revision() const { return revision_; }
  void sync();
  // Frame `index` of the picture stored under `key` (a still or a rested
  // animation has one), or a null image.
  [[nodiscard]] QImage frame(const QString& key, int index) const;

  // sideRem, shows ("initials", "still", "animated", "rested"), initials,
  // background, textColor, fontWeight, textRem; with a picture its key,
  // frame count and delays (ms).
  Q_INVOKABLE QVariantMap look(const QString& nick, const QString& address, qreal size, int revision = 0);

 signals:
  void changed();

 private:
  QVariantMap make_look(const QString& nick, const QString& address, qreal size);

  AppView* view_ = nullptr;
  int revision_ = 0;
  // The looks asked since the last redraw, by nick, address and size: rows
  // refilled while scrolling mostly show the same few people.
  QHash<QString, QVariantMap> looks_;
};

}  // namespace velk::desktop::ui
