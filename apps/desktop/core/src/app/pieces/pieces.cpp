// The message pieces: sender badge, styled text, reply line and files.

#include "velk/desktop/app/pieces.hpp"

#include <fmt/format.h>

#include "velk/chat/body.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/session/session.hpp"
#include "velk/desktop/view/body.hpp"

namespace velk::desktop {

namespace {

// Pixels in one rem: a width of 320 pixels becomes 20 rem.
constexpr float REM_PX = 16;

// Merges several lambdas into one object whose call operators overload each other, so std::visit
// picks the one for the alternative held. A missing alternative fails to compile.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

}  // namespace

// An empty optional equals neither literal, so an unnamed tool gets the last glyph, as an unknown
// one does.
std::string_view tool_glyph(const std::optional<std::string>& tool) {
  if (tool == "codex") return "◎";
  if (tool == "claude-code") return "✳";
  return "⚙";
}

SenderBadgeView sender_badge(const chat::SenderLabel& label) {
  SenderBadgeView out{.id = fmt::format("avatar:{}", label.name), .value = {}};
  std::visit(Overload{
                 [&](const chat::SenderAvatar::Person& p) { out.value = SenderBadgeView::Person{p.nick}; },
                 [&](const chat::SenderAvatar::Agent& a) {
                   // An agent speaks for a session; a machine has none.
                   const bool agent = a.session.has_value();
                   // An agent's circle takes its own hue at fixed saturation and lightness, so
                   // agents differ by hue alone. A machine gets the theme's muted colour instead.
                   out.value = SenderBadgeView::Agent{
                       .circle = agent ? theme::Hsla{a.hue, 0.55f, 0.45f, 1} : theme::color(theme::current().muted),
                       .glyph = std::string(tool_glyph(a.tool)),
                       .owner = a.owner,
                       .agent = agent};
                 },
                 [&](const chat::SenderAvatar::App& a) { out.value = SenderBadgeView::App{a.shown}; },
             },
             label.avatar.value);
  return out;
}

// Builds what a row needs to draw and to react to the pointer. Fonts and highlight come from the
// spans plus the selected columns, links and tooltips from the spans alone. The ids include the
// row number, which keeps them distinct within the list.
StyledTextView styled_text(const std::optional<Selection>& selection, std::size_t row, std::string text,
                           std::span<const chat::RichSpan> spans) {
  StyledTextView out{.id = fmt::format("text:{}", row),
                     .words_id = fmt::format("words:{}", row),
                     .text = std::move(text),
                     .selected = std::nullopt,
                     .highlight = theme::text_selection(),
                     .runs = {},
                     .links = {},
                     .tooltips = {}};
  // Measured on out.text, since the text parameter has been moved from by now.
  if (selection) out.selected = selection->columns_in_row(row, out.text.size());
  // Plain text is one body-coloured span.
  const chat::RichSpan whole{.kind = chat::SpanKind::Text, .target = {}, .text = out.text};
  // The span then refers to the local above, which is declared at function scope to outlive its
  // use below. Empty text without spans stays without any.
  if (spans.empty() && !out.text.empty()) spans = std::span(&whole, 1);
  view::InteractiveText words = view::styled_runs(out.words_id, {}, spans);
  out.runs = view::text_font(spans, out.selected);
  out.links = std::move(words.links);
  out.tooltips = std::move(words.tooltips);
  return out;
}

// Nothing is returned for a message that is no reply. For a reply the fallback is filled in at
// once and the quote added only if the original can be found, so the caller can draw a reply line
// either way.
std::optional<ReplyPreviewView> reply_preview(const chat::Chat& chat, std::size_t row,
                                              const chat::ChatMessage& message) {
  if (!message.reply_to) return std::nullopt;
  ReplyPreviewView out{.quote = std::nullopt, .fallback = std::string(REPLY_FALLBACK)};
  const chat::Conversation* open =
      chat.current < chat.conversations.size() ? &chat.conversations[chat.current] : nullptr;
  // The server pane gets no quote, and neither does an index past the conversation list.
  if (open && open->kind != chat::ConversationKind::Server) {
    if (const chat::Conversation* c = chat.conversation(open->name)) {
      if (std::optional<chat::ReplyPreview> q = c->replied_message(message)) {
        out.quote = ReplyPreviewView::Quote{.id = fmt::format("quote:{}", row),
                                            .msgid = *message.reply_to,
                                            .sender = q->sender,
                                            .agent = session::agent_owner_name(chat, q->sender),
                                            .line = std::move(q->text)};
      }
    }
  }
  return out;
}

namespace {

// A file is drawn as a picture only if it is an image or a video and its size can be fitted into
// the box. Anything else ends up as a file box in attachment_view.
std::optional<AttachmentView::Picture> picture_of(const proto::File& file) {
  const chat::MediaKind kind = chat::mime_kind(file);
  if (kind != chat::MediaKind::Image && kind != chat::MediaKind::Video) return std::nullopt;
  auto fitted = chat::fit_size(file.width, file.height, PICTURE_BOX_WIDTH, PICTURE_BOX_HEIGHT);
  if (!fitted) return std::nullopt;
  // The layout uses the fitted size, while the thumbnail is asked for at twice that width: 300
  // pixels wide gives a key for 600. attachment_block requests the picture with the same doubled
  // width, and the two must stay in step.
  return AttachmentView::Picture{.width_px = fitted->first,
                                 .height_px = fitted->second,
                                 .width_rem = static_cast<float>(fitted->first) / REM_PX,
                                 .height_rem = static_cast<float>(fitted->second) / REM_PX,
                                 .key = chat::thumbnail_url(file, 2 * fitted->first),
                                 .video = kind == chat::MediaKind::Video};
}

}  // namespace

// Works only from its arguments and starts no loading. A null picture means none is stored yet,
// and the Picture value is still returned so that its space is known before it arrives.
AttachmentView attachment_view(const proto::File& file, const PictureEntry* picture, const SharedPreview* preview) {
  AttachmentView out{.id = fmt::format("file:{}", file.url), .url = file.url, .value = AttachmentView::Removed{}};
  const std::string name = chat::strip_formatting(file.name);
  if (std::optional<AttachmentView::Picture> p = picture_of(file)) {
    // Only a stored failure turns the picture into the removed note; the name in it has its
    // formatting codes stripped.
    if (picture && std::holds_alternative<PictureEntry::Failed>(picture->value)) {
      out.value = AttachmentView::Removed{fmt::format("{} was removed", name)};
    } else {
      out.value = std::move(*p);
    }
    return out;
  }
  AttachmentView::FileBox box{.name = name,
                              .size_line = fmt::format("{} · Download", chat::human_size(file.size)),
                              .preview = std::nullopt,
                              .more = false};
  // Two checks, because the pointer is null when no preview is stored, while a stored preview may
  // itself be empty.
  if (chat::mime_kind(file) == chat::MediaKind::Text && preview && *preview) {
    // Asking for one line more than is shown reveals whether anything follows. If the limit were
    // 8, a text of 20 lines would give 9, of which the last is dropped and more is set.
    std::vector<std::string> lines = view::collect_text_lines((*preview)->text, PREVIEW_LINES + 1);
    const bool more = lines.size() > PREVIEW_LINES;
    if (more) lines.pop_back();
    box.preview = std::move(lines);
    // A preview that was cut short also counts as having more, even when its lines fit.
    box.more = more || (*preview)->truncated;
  }
  out.value = std::move(box);
  return out;
}

// Looks up what the view has cached, asks for what is absent and describes the file as it stands
// now. The request does not change this result; a later call finds the stored entry.
AttachmentView attachment_block(AppView& view, const proto::File& file) {
  if (std::optional<AttachmentView::Picture> p = picture_of(file)) {
    const PictureEntry* picture = view.picture(p->key);
    if (!picture) view.request_attachment_picture(p->key, file, 2 * p->width_px);
    return attachment_view(file, picture, nullptr);
  }
  const SharedPreview* preview = nullptr;
  // Only text files are previewed; other files get a plain box without a lookup.
  if (chat::mime_kind(file) == chat::MediaKind::Text) {
    preview = view.preview(file.url);
    if (!preview) view.request_preview(file);
  }
  return attachment_view(file, nullptr, preview);
}

}  // namespace velk::desktop
