/*
 * Checks the view values that message rows are built from: attachments, sender badges, styled text
 * and reply quotes. Most tests call the builders directly with hand-made input and compare the
 * plain values that come back. The last two run on a signed-in app with a few fed messages,
 * because quotes look up other messages in the conversation and attachment blocks start background
 * jobs whose results show up in a later call.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app_tasks_fixture.hpp"
#include "velk/desktop/app/pieces.hpp"

namespace velk::desktop {
namespace {

using testing::line_event;
using testing::TaskFixture;

proto::File file(std::string url, std::string mime, std::optional<std::uint32_t> w = std::nullopt,
                 std::optional<std::uint32_t> h = std::nullopt) {
  proto::File f;
  f.url = std::move(url);
  // The control bytes around "shot" are IRC bold marks. The tests expect "shot.png", so names must
  // lose their formatting before they are shown.
  f.name = "\x02shot\x02.png";
  f.mime = std::move(mime);
  // 1536 bytes are 1.5 times 1024, hence the "1.5 KB" expected below.
  f.size = 1536;
  f.width = w;
  f.height = h;
  return f;
}

SharedPreview preview_of(std::string text, bool truncated = false) {
  auto p = std::make_shared<proto::Preview>();
  p->text = std::move(text);
  p->truncated = truncated;
  return p;
}

TEST(MessagePieces, PictureSizesAndBuckets) {
  struct Case {
    proto::File f;
    std::uint32_t w, h;
    std::string key;
    bool video;
  };
  // Pictures are scaled down to 400 pixels wide and never up: 800x600 becomes 400x300, 3000x300
  // becomes 400x40, and 100x50 stays. The width in the key is a bucket and not the drawn size: 256
  // for the small picture, 1280 for the other two.
  const Case cases[] = {
      {file("https://w/a", "image/png", 800, 600), 400, 300, "https://w/a?w=1280", false},
      {file("https://w/b", "image/jpeg", 100, 50), 100, 50, "https://w/b?w=256", false},
      {file("https://w/c", "video/mp4", 3000, 300), 400, 40, "https://w/c?w=1280", true},
  };
  for (const Case& c : cases) {
    AttachmentView v = attachment_view(c.f, nullptr, nullptr);
    EXPECT_EQ(v.id, "file:" + c.f.url);
    const auto* p = std::get_if<AttachmentView::Picture>(&v.value);
    ASSERT_TRUE(p) << c.f.url;
    EXPECT_EQ(std::pair(p->width_px, p->height_px), std::pair(c.w, c.h)) << c.f.url;
    // One rem is 16 pixels, so a 400 pixel picture is 25 rem wide.
    EXPECT_FLOAT_EQ(p->width_rem, c.w / 16.0f);
    EXPECT_EQ(p->key, c.key);
    EXPECT_EQ(p->video, c.video);
  }
  // No height, or zero: the file box with name and size.
  for (const proto::File& f : {file("https://w/d", "image/png", 800), file("https://w/e", "image/png", 0, 10)}) {
    AttachmentView v = attachment_view(f, nullptr, nullptr);
    const auto* box = std::get_if<AttachmentView::FileBox>(&v.value);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->name, "shot.png");
    EXPECT_EQ(box->size_line, "1.5 KB · Download");
    EXPECT_FALSE(box->preview);
  }
}

TEST(MessagePieces, AFailedPictureIsOnlyItsRemovalLine) {
  // The file has a valid size, so without the failed entry this would be a picture. The failure
  // wins and leaves no box or download line.
  PictureEntry failed{PictureEntry::Failed{}};
  AttachmentView v = attachment_view(file("https://w/a", "image/png", 800, 600), &failed, nullptr);
  EXPECT_EQ(v.value, (decltype(v.value){AttachmentView::Removed{"shot.png was removed"}}));
}

TEST(MessagePieces, TextPreviewLines) {
  struct Case {
    std::string text;
    bool truncated;
    std::vector<std::string> lines;
    bool more;
  };
  // At most eight lines are kept. "More" is set when a ninth line exists or when the preview
  // itself came truncated, as "short" shows. The line feed after "8" ends that line and does not
  // start an empty ninth one.
  const Case cases[] = {
      {"1\n2\n3\n4\n5\n6\n7\n8\n", false, {"1", "2", "3", "4", "5", "6", "7", "8"}, false},
      {"1\r\n2\r\n3\n4\n5\n6\n7\n8\n9", false, {"1", "2", "3", "4", "5", "6", "7", "8"}, true},
      {"short", true, {"short"}, true},
      // Only a CR before a LF ends a line.
      {"last\r", false, {"last\r"}, false},
      {"", false, {}, false},
  };
  const proto::File f = file("https://w/t.txt", "text/plain");
  for (const Case& c : cases) {
    SharedPreview p = preview_of(c.text, c.truncated);
    AttachmentView v = attachment_view(f, nullptr, &p);
    const auto& box = std::get<AttachmentView::FileBox>(v.value);
    ASSERT_TRUE(box.preview) << c.text;
    EXPECT_EQ(*box.preview, c.lines) << c.text;
    EXPECT_EQ(box.more, c.more) << c.text;
  }
  // A stored absence of preview shows nothing.
  SharedPreview none;
  // The pointer is set, but the preview it points to is null. The box then has no preview at all,
  // while the empty text above gives a preview with zero lines.
  EXPECT_FALSE(std::get<AttachmentView::FileBox>(attachment_view(f, nullptr, &none).value).preview);
}

TEST(MessagePieces, BadgeGlyphsAndColours) {
  struct Case {
    std::optional<std::string> tool;
    std::string glyph;
  };
  // An unknown tool and a missing one share the same fallback glyph.
  for (const Case& c : {Case{"codex", "◎"}, Case{"claude-code", "✳"}, Case{"vim", "⚙"}, Case{std::nullopt, "⚙"}}) {
    EXPECT_EQ(tool_glyph(c.tool), c.glyph);
  }
  chat::SenderLabel agent{.name = "fixer", .title = "", .owner_line = std::nullopt, .avatar = {}};
  agent.avatar.value = chat::SenderAvatar::Agent{"ada", "codex", "s1", 0.25f};
  SenderBadgeView a = sender_badge(agent);
  EXPECT_EQ(a.id, "avatar:fixer");
  // The avatar's 0.25 is used as the hue of the circle, with fixed saturation and lightness.
  EXPECT_EQ(a.value, (decltype(a.value){SenderBadgeView::Agent{theme::Hsla{0.25f, 0.55f, 0.45f, 1}, "◎", "ada", true}}));

  chat::SenderLabel machine = agent;
  // With neither tool nor session the sender is not marked as an agent, and its hue gives way to
  // the muted palette colour.
  machine.avatar.value = chat::SenderAvatar::Agent{"ada", std::nullopt, std::nullopt, 0.25f};
  // The badge needs a name of its own, because the reference taken from it below would dangle if
  // it were a temporary.
  const SenderBadgeView machine_badge = sender_badge(machine);
  const auto& m = std::get<SenderBadgeView::Agent>(machine_badge.value);
  EXPECT_EQ(m.circle, theme::color(theme::current().muted));
  EXPECT_FALSE(m.agent);

  chat::SenderLabel app{.name = "VELK", .title = "", .owner_line = std::nullopt, .avatar = {}};
  app.avatar.value = chat::SenderAvatar::App{"VELK", "velk"};
  EXPECT_EQ(sender_badge(app).value, (decltype(a.value){SenderBadgeView::App{"VELK"}}));
}

TEST(MessagePieces, StyledTextCarriesTheRowsSelection) {
  // The selection runs from byte 3 of row 1 to byte 2 of row 3. Row 1 is selected from 3 to its
  // end at 5, row 2 in full, and row 4 lies outside.
  Selection s{{1, 3}, {3, 2}};
  EXPECT_EQ(styled_text(s, 1, "hello").selected, (std::pair<std::size_t, std::size_t>{3, 5}));
  EXPECT_EQ(styled_text(s, 2, "abc").selected, (std::pair<std::size_t, std::size_t>{0, 3}));
  EXPECT_FALSE(styled_text(s, 4, "abc").selected);
  StyledTextView t = styled_text(std::nullopt, 7, "x");
  EXPECT_FALSE(t.selected);
  EXPECT_EQ(t.id, "text:7");
  EXPECT_EQ(t.words_id, "words:7");
}

TEST(MessagePieces, StyledTextRunsHighlightTheSelection) {
  const theme::Palette& p = theme::current();
  const auto run = [](std::size_t length, theme::Hsla color, std::optional<theme::Hsla> background = {},
                      bool underline = false) {
    return view::TextRun{.length = length, .family = view::UI_FAMILY, .weight = 400, .italic = false,
                         .color = color, .background = background, .underline = underline,
                         .strikethrough = false};
  };
  const theme::Hsla body = theme::color(p.body);
  const theme::Hsla link = theme::color(p.signal);
  const theme::Hsla mark = theme::text_selection();
  const std::vector<chat::RichSpan> spans = {
      {.kind = chat::SpanKind::Text, .target = {}, .text = "see "},
      {.kind = chat::SpanKind::Link, .target = "https://d.test/", .text = "docs"},
      {.kind = chat::SpanKind::Text, .target = {}, .text = " now"},
  };
  // Bytes 2 to 6 of row 1: across the link's start.
  const Selection one_row{{1, 2}, {1, 6}};
  const StyledTextView rich = styled_text(one_row, 1, "see docs now", spans);
  // The spans cover bytes 0 to 4, 4 to 8 and 8 to 12. The selection from 2 to 6 cuts the first two
  // in half, which gives runs of 2, 2, 2, 2 and 4 bytes. Run lengths must add up to the text's 12
  // bytes.
  EXPECT_EQ(rich.runs, (std::vector<view::TextRun>{run(2, body), run(2, body, mark), run(2, link, mark, true),
                                                   run(2, link, {}, true), run(4, body)}));
  // The link target stays whole at bytes 4 to 8 even though the selection splits its runs.
  const view::TextTarget docs{{4, 8}, "https://d.test/"};
  EXPECT_EQ(rich.links, std::vector<view::TextTarget>{docs});
  EXPECT_EQ(rich.tooltips, std::vector<view::TextTarget>{docs});

  // Plain text: body runs, the selected bytes on the highlight.
  EXPECT_EQ(styled_text(one_row, 1, "plain words").runs,
            (std::vector<view::TextRun>{run(2, body), run(4, body, mark), run(5, body)}));
  EXPECT_EQ(styled_text(std::nullopt, 1, "plain").runs, std::vector<view::TextRun>{run(5, body)});
  EXPECT_TRUE(styled_text(one_row, 1, "").runs.empty());
}

// Opens #dev with three messages from bob: m1 stands alone, m2 replies to m1, and m3 replies to an
// id that was not fed. The channel is registered before the lines are fed, and opened last so that
// it is the current conversation.
struct Pieces : TaskFixture {
  AppView* v = nullptr;
  Pieces() {
    v = &start_tasks(signed_in({"acme"}));
    register_in_dev();
    feed(0, line_event("@msgid=m1 :bob!u@h PRIVMSG #dev :first line\r"));
    feed(0, line_event("@msgid=m2;+draft/reply=m1 :bob!u@h PRIVMSG #dev :answer"));
    feed(0, line_event("@msgid=m3;+draft/reply=gone :bob!u@h PRIVMSG #dev :late"));
    v->open("#dev");
  }
  // Searches the current conversation only and throws when the id is absent. The reference points
  // into the message list, so do not feed more lines while holding it.
  const chat::ChatMessage& message(std::string_view id) {
    for (const chat::ChatMessage& m : v->chat.conversations[v->chat.current].messages)
      if (m.msgid == id) return m;
    throw std::runtime_error("no such message");
  }
};

TEST(MessagePieces, ReplyQuoteAndFallback) {
  Pieces f;
  // m1 is no reply, so there is nothing to show above it.
  EXPECT_FALSE(reply_preview(f.v->chat, 0, f.message("m1")));
  std::optional<ReplyPreviewView> q = reply_preview(f.v->chat, 4, f.message("m2"));
  ASSERT_TRUE(q && q->quote);
  // The number passed in, 4, becomes part of the quote's id.
  EXPECT_EQ(q->quote->id, "quote:4");
  EXPECT_EQ(q->quote->msgid, "m1");
  EXPECT_EQ(q->quote->sender, "bob");
  EXPECT_EQ(q->quote->line, "first line");
  std::optional<ReplyPreviewView> late = reply_preview(f.v->chat, 5, f.message("m3"));
  ASSERT_TRUE(late);
  EXPECT_FALSE(late->quote);
  EXPECT_EQ(late->fallback, "↪ a reply to an earlier message");
}

TEST(MessagePieces, EachPictureAndPreviewIsAskedOnce) {
  Pieces f;
  const proto::File pic = file("https://web.test/p.png", "image/png", 800, 600);
  const proto::File txt = file("https://web.test/t.txt", "text/plain");
  // Nothing has settled between these rounds, so a request under way must already count as asked;
  // otherwise each round would start two more jobs.
  for (int i = 0; i < 3; ++i) {
    attachment_block(*f.v, pic);
    attachment_block(*f.v, txt);
  }
  f.settle();
  std::vector<std::string> calls = f.jobs->calls();
  // The two jobs may be recorded in either order.
  std::ranges::sort(calls);
  EXPECT_EQ(calls, (std::vector<std::string>{"file https://web.test/p.png 800", "preview https://web.test/t.txt"}));
  // Drawing again after the results are in shows the stored preview and starts no new job, so the
  // call count stays at two.
  AttachmentView t = attachment_block(*f.v, txt);
  EXPECT_EQ(std::get<AttachmentView::FileBox>(t.value).preview, (std::vector<std::string>{"preview of https://web.test/t.txt"}));
  attachment_block(*f.v, pic);
  f.settle();
  EXPECT_EQ(f.jobs->calls().size(), 2u);
}

}  // namespace
}  // namespace velk::desktop
