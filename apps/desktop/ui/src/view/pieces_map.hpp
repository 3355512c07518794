#pragma once

// The message pieces as the QML pieces read them: one map per piece.

#include <QVariantMap>

#include "velk/desktop/app/pieces.hpp"

namespace velk::desktop::ui {

QVariantMap sender_badge_map(const SenderBadgeView& badge);
QVariantMap reply_preview_map(const ReplyPreviewView& reply);
QVariantMap attachment_map(const AttachmentView& file);

}  // namespace velk::desktop::ui
