#include "view/timeline_row_map.hpp"

#include <QVariantList>

#include "theme_object.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/app/pieces.hpp"
#include "view/message_text.hpp"
#include "view/element_value.hpp"
#include "view/pieces_map.hpp"

namespace velk::desktop::ui {

namespace {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};

QString q(const std::string& s) { return QString::fromStdString(s); }
QVariant q(const std::optional<std::string>& s) { return s ? QVariant(q(*s)) : QVariant(); }
QVariant value(const theme::Element& e) { return QVariant::fromValue(element_value(e)); }
QVariant element(const std::optional<theme::Element>& e) { return e ? value(*e) : QVariant(); }
QVariant text(view::InteractiveText t) { return QVariant::fromValue(std::move(t)); }
QString id_of(const view::InteractiveText& t) { return q(t.id); }

QVariantList blocks_list(const view::BodyBlocks& blocks);

QVariantMap block_map(const view::BodyBlock& block) {
  return std::visit(
      Overload{
          [](const view::BodyBlock::Paragraph& p) -> QVariantMap {
            return {{"kind", "paragraph"}, {"text", text(p.text)}, {"textId", id_of(p.text)}};
          },
          [](const view::BodyBlock::Quote& b) -> QVariantMap {
            return {{"kind", "quote"}, {"box", value(b.box)}, {"blocks", blocks_list(b.blocks)}};
          },
          [](const view::BodyBlock::List& l) -> QVariantMap {
            QVariantList items;
            for (const view::BodyBlock::Item& i : l.items)
              items.push_back(QVariantMap{{"marker", q(i.marker)}, {"id", q(i.id)}, {"blocks", blocks_list(i.blocks)}});
            return {{"kind", "list"}, {"id", q(l.id)}, {"items", items}};
          },
          [](const view::BodyBlock::Code& c) -> QVariantMap {
            QVariantList lines;
            for (const view::CodeLineView& l : c.lines)
              lines.push_back(text(view::InteractiveText{.id = {}, .text = l.text, .runs = l.runs, .links = {}, .tooltips = {}}));
            return {{"kind", "code"}, {"box", value(c.box)}, {"lines", lines}};
          },
      },
      block.value);
}

QVariantList blocks_list(const view::BodyBlocks& blocks) {
  QVariantList out;
  for (const view::BodyBlock& b : blocks) out.push_back(block_map(b));
  return out;
}

QVariantMap event_map(const view::EventBody& body) {
  return std::visit(Overload{
                        [](const view::EventBody::Plain& p) -> QVariantMap {
                          return {{"kind", "plain"}, {"text", text(p.text)}, {"textId", id_of(p.text)}};
                        },
                        [](const view::EventBody::Agent& a) -> QVariantMap {
                          return {{"kind", "agent"},
                                  {"tag", element(a.tag)},
                                  {"second", element(a.second)},
                                  {"summary", value(a.summary)},
                                  {"paths", element(a.paths)}};
                        },
                        [](const view::EventBody::Overlap& o) -> QVariantMap {
                          return {{"kind", "overlap"}, {"header", value(o.header)}, {"paths", value(o.paths)}};
                        },
                        [](const view::EventBody::Membership& m) -> QVariantMap {
                          return {{"kind", "membership"}, {"line", value(m.line)}};
                        },
                    },
                    body.value);
}

QVariantMap body_map(const view::MessageBody& body, AppView& app) {
  return std::visit(Overload{
                        [](const view::MessageBody::Selectable& s) -> QVariantMap {
                          return {{"kind", "selectable"}, {"text", text(s.text)}, {"textId", id_of(s.text)}};
                        },
                        [](const view::MessageBody::Blocks& b) -> QVariantMap {
                          return {{"kind", "blocks"}, {"blocks", blocks_list(b.blocks)}};
                        },
                        [](const view::MessageBody::Post& p) -> QVariantMap {
                          return {{"kind", "post"},
                                  {"glyph", element(p.glyph)},
                                  {"text", text(p.text)},
                                  {"textId", id_of(p.text)},
                                  {"actor", element(p.actor)}};
                        },
                        [&](const view::MessageBody::File& f) -> QVariantMap {
                          return {{"kind", "file"}, {"file", attachment_map(attachment_block(app, f.file))}};
                        },
                        [](const view::MessageBody::Event& e) -> QVariantMap {
                          return {{"kind", "event"}, {"event", event_map(e.body)}};
                        },
                    },
                    body.value);
}

QVariantMap header_map(const view::ActivityHeader& h) {
  return {{"actor", element(h.actor)}, {"tooltip", q(h.tooltip)}, {"label", q(h.label)}, {"time", q(h.time)}};
}

const char* layout_name(view::MessageLayout layout) {
  switch (layout) {
    case view::MessageLayout::First: return "first";
    case view::MessageLayout::Continuation: return "continuation";
    case view::MessageLayout::Compact: return "compact";
    case view::MessageLayout::Action: return "action";
  }
  return "first";
}

RowValue message_value(const view::MessageRowView::Message& m, AppView& app, std::size_t index) {
  RowValue out;
  out.kind = QStringLiteral("message");
  out.layout = QString::fromLatin1(layout_name(m.layout));
  out.container = value(m.container);
  out.opacity = static_cast<qreal>(m.opacity);
  out.time = q(m.time);
  out.nick = q(m.nick);
  out.second = q(m.second);
  out.sentFromInHeader = m.sent_from_in_header;
  out.body = body_map(m.body, app);
  if (m.layout == view::MessageLayout::First) out.badge = sender_badge_map(sender_badge(m.label));
  if (m.sender) {
    const view::SenderLine& s = *m.sender;
    out.sender = QVariantMap{{QStringLiteral("id"), q(s.id)},         {QStringLiteral("nick"), q(s.nick)},
                             {QStringLiteral("second"), q(s.second)}, {QStringLiteral("name"), value(s.name)},
                             {QStringLiteral("detail"), element(s.detail)}, {QStringLiteral("pill"), element(s.pill)}};
  }
  if (m.action_name)
    out.actionName = QVariantMap{{"name", value(m.action_name->name)}, {"second", element(m.action_name->second)}};
  if (m.sent_from)
    out.sentFrom = QVariantMap{{"box", value(m.sent_from->box)}, {"tooltip", q(m.sent_from->tooltip)}};
  if (m.replies && m.message < app.chat.conversations[app.chat.current].messages.size()) {
    const chat::ChatMessage& message = app.chat.conversations[app.chat.current].messages[m.message];
    if (auto reply = reply_preview(app.chat, index, message)) out.reply = reply_preview_map(*reply);
  }
  QVariantList chips;
  for (const view::ReactionChip& c : m.reactions)
    chips.push_back(QVariantMap{
        {"chip", value(c.chip)}, {"emoji", q(c.emoji)}, {"count", value(c.count)}, {"mine", c.mine}});
  out.reactions = chips;
  out.hasTools = m.msgid.has_value();
  return out;
}

RowValue kind_value(const char* kind) {
  RowValue out;
  out.kind = QString::fromLatin1(kind);
  return out;
}

}  // namespace

RowValue row_value(const view::MessageRowView& row, AppView& app, std::size_t index) {
  using V = view::MessageRowView;
  return std::visit(Overload{
                        [](const V::Empty&) { return kind_value("empty"); },
                        [](const V::Day& d) {
                          RowValue out = kind_value("day");
                          out.separator = value(d.separator);
                          return out;
                        },
                        [](const V::NewLine& n) {
                          RowValue out = kind_value("new-line");
                          out.divider = value(n.divider);
                          return out;
                        },
                        [](const V::Note& n) {
                          RowValue out = kind_value("note");
                          out.note = value(n.note);
                          return out;
                        },
                        [](const V::Events& e) {
                          RowValue out = kind_value("events");
                          out.container = value(e.container);
                          out.key = q(e.key);
                          out.expanded = e.expanded;
                          out.leftTime = q(e.left_time);
                          out.glyph = value(e.glyph);
                          out.header = header_map(e.header);
                          out.time = q(e.time);
                          return out;
                        },
                        [](const V::Activity& a) {
                          RowValue out = kind_value("activity");
                          out.container = value(a.container);
                          out.leftTime = q(a.left_time);
                          out.glyph = value(a.glyph);
                          out.highlight = element(a.highlight);
                          out.header = header_map(a.header);
                          out.text = element(a.text);
                          out.paths = element(a.paths);
                          return out;
                        },
                        [&](const V::Message& m) { return message_value(m, app, index); },
                    },
                    row.value);
}

QVariantMap tools_map(const view::RowTools& tools) {
  QVariantList quick;
  for (std::size_t i = 0; i < tools.quick.size(); ++i)
    quick.push_back(QVariantMap{{"button", value(tools.quick[i])}, {"emoji", q(tools.quick_emoji[i])}});
  return {{"quick", quick}, {"react", value(tools.react)}, {"reply", value(tools.reply)}, {"more", value(tools.more)}};
}

}  // namespace velk::desktop::ui
