/*
 * Declares the object QML binds the window frame to, and the element-to-map conversion that other
 * views share. A whole `Source` comes in through `set`, the window width through its own property,
 * and a change to either ends in the single `changed` signal that every property here names. What
 * the properties return comes from the stored source, from the status and banner derived from it,
 * or from the width.
 */
#pragma once

// The window frame's values for QML: the status row, the logging and
// event notices, the update banner and the column widths, recoloured on
// every appearance change.

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

#include "velk/desktop/view/frame.hpp"

namespace velk::desktop::ui {

// An element's drawn values: elementId, role, name, caption, color,
// hoverColor, hoverBackground, textSize (px).
QVariantMap element_map(const theme::Element& e);

class FrameView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(QVariantMap status READ status NOTIFY changed)
  Q_PROPERTY(QColor statusDot READ status_dot NOTIFY changed)
  Q_PROPERTY(QString statusText READ status_text NOTIFY changed)
  Q_PROPERTY(bool statusOneLine READ status_one_line NOTIFY changed)
  Q_PROPERTY(QVariantMap newMessage READ new_message NOTIFY changed)
  Q_PROPERTY(QVariantMap openSettings READ open_settings NOTIFY changed)
  Q_PROPERTY(QString logged READ logged NOTIFY changed)
  Q_PROPERTY(QString eventNotice READ event_notice NOTIFY changed)
  Q_PROPERTY(bool updateShown READ update_shown NOTIFY changed)
  Q_PROPERTY(QString updateText READ update_text NOTIFY changed)
  Q_PROPERTY(QVariantMap updateLink READ update_link NOTIFY changed)
  Q_PROPERTY(bool detailsShown READ details_shown NOTIFY changed)
  // The window's logical width, which the column widths follow (px).
  Q_PROPERTY(qreal windowWidth READ window_width WRITE set_window_width NOTIFY changed)
  Q_PROPERTY(qreal sidebarWidth READ sidebar_width NOTIFY changed)
  Q_PROPERTY(qreal detailsWidth READ details_width NOTIFY changed)

 public:
  // The input that `rebuild` and the getters need besides the window width. The defaulted
  // comparison takes in each member, so a new field takes part in `set`'s check for changes
  // without further code.
  struct Source {
    view::StatusInputs status;
    proto::DebugLogging logging = proto::DebugLogging::none;
    std::optional<std::string> event_notice;
    std::optional<proto::Release> update;
    bool appimage = false;
    bool details_shown = false;
    std::optional<float> details_width;
    bool operator==(const Source&) const = default;
  };

  explicit FrameView(QObject* parent = nullptr);

  // Replaces the whole source, so a caller fills in every field; one left at its default resets
  // that part of the frame.
  void set(Source source);
  // The reference stays valid as long as the view, but the banner behind it can change at the next
  // `rebuild`.
  [[nodiscard]] const std::optional<view::UpdateBanner>& banner() const { return banner_; }

  [[nodiscard]] QVariantMap status() const { return element_map(status_.box); }
  [[nodiscard]] QColor status_dot() const;
  [[nodiscard]] QString status_text() const { return QString::fromStdString(status_.text); }
  [[nodiscard]] bool status_one_line() const { return status_.one_line; }
  [[nodiscard]] QVariantMap new_message() const { return element_map(status_.new_message); }
  [[nodiscard]] QVariantMap open_settings() const { return element_map(status_.open_settings); }
  [[nodiscard]] QString logged() const;
  [[nodiscard]] QString event_notice() const;
  [[nodiscard]] bool update_shown() const { return banner_.has_value(); }
  [[nodiscard]] QString update_text() const;
  [[nodiscard]] QVariantMap update_link() const;
  [[nodiscard]] bool details_shown() const { return source_.details_shown; }

  [[nodiscard]] qreal window_width() const { return window_width_; }
  void set_window_width(qreal width);
  [[nodiscard]] qreal sidebar_width() const;
  [[nodiscard]] qreal details_width() const;

 signals:
  void changed();

 private:
  void rebuild();

  // Kept so that a theme change can derive everything again without a new `set`.
  Source source_;
  // Stays 0 until the width is first written; the column widths are computed from it even then.
  qreal window_width_ = 0;
  view::StatusView status_;
  std::optional<view::UpdateBanner> banner_;
};

}  // namespace velk::desktop::ui
