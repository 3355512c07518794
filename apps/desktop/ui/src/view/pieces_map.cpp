/*
 * Flattens the pieces of a message into maps for QML. A piece with several forms is a variant;
 * visiting it writes a "kind" text and then the keys that belong to that form, so the reader has
 * to look at "kind" before the other keys. A reply works the same way with "quoted" as its switch.
 */
#include "view/pieces_map.hpp"

#include <QColor>
#include <QStringList>

namespace velk::desktop::ui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
// fromHslF takes each part as a fraction from 0 to 1, hue included, not as degrees.
QColor colour(const theme::Hsla& c) { return QColor::fromHslF(c.h, c.s, c.l, c.a); }

// Joins several lambdas into one callable, so std::visit picks the one whose parameter matches the
// form held. A form added to a variant without a lambda here stops the build instead of being
// dropped.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

}  // namespace

QVariantMap sender_badge_map(const SenderBadgeView& badge) {
  // The name is what follows the first colon: "a:b:c" gives "b:c". Without a colon find returns
  // npos, and npos + 1 wraps to 0, so the whole id is the name.
  QVariantMap m{{"id", q(badge.id)}, {"name", q(badge.id.substr(badge.id.find(':') + 1))}};
  std::visit(Overload{
                 [&](const SenderBadgeView::Person& p) {
                   m["kind"] = "person";
                   m["nick"] = q(p.nick);
                 },
                 [&](const SenderBadgeView::Agent& a) {
                   m["kind"] = "agent";
                   m["circle"] = colour(a.circle);
                   m["glyph"] = q(a.glyph);
                   m["owner"] = q(a.owner);
                 },
                 [&](const SenderBadgeView::App& a) {
                   m["kind"] = "app";
                   m["text"] = q(a.text);
                 },
             },
             badge.value);
  return m;
}

QVariantMap reply_preview_map(const ReplyPreviewView& reply) {
  // Without a quote only the fallback text is there; id, msgid, sender and line are left out of
  // the map.
  if (!reply.quote) return {{"quoted", false}, {"fallback", q(reply.fallback)}};
  return {{"quoted", true},
          {"id", q(reply.quote->id)},
          {"msgid", q(reply.quote->msgid)},
          {"sender", q(reply.quote->sender)},
          {"line", q(reply.quote->line)}};
}

QVariantMap attachment_map(const AttachmentView& file) {
  QVariantMap m{{"id", q(file.id)}, {"url", q(file.url)}};
  std::visit(Overload{
                 [&](const AttachmentView::Picture& p) {
                   m["kind"] = "picture";
                   m["widthRem"] = p.width_rem;
                   m["heightRem"] = p.height_rem;
                   m["video"] = p.video;
                 },
                 [&](const AttachmentView::Removed& r) {
                   m["kind"] = "removed";
                   m["text"] = q(r.text);
                 },
                 [&](const AttachmentView::FileBox& b) {
                   m["kind"] = "file";
                   m["name"] = q(b.name);
                   m["sizeLine"] = q(b.size_line);
                   QStringList lines;
                   if (b.preview)
                     for (const std::string& l : *b.preview) lines << q(l);
                   // Set even without a preview, so QML can count on a list; a missing preview and
                   // an empty one look alike.
                   m["preview"] = lines;
                   m["more"] = b.more;
                 },
             },
             file.value);
  return m;
}

}  // namespace velk::desktop::ui
