/*
 * Checks the plain values from which the desktop window is drawn: sidebar rows, organisation
 * tiles, the status row, panel widths and the update banner. The tests build an input, pass it
 * through a function of the view namespace and compare the ids, roles, texts and colours of the
 * struct that comes back; no window is opened. Colours are compared with the palette in force,
 * which depends on the global theme::DARK, so both fixtures put that flag back to true after a
 * test. The first half covers the sidebar and its tiles, the second the frame around it.
 */
#include <gtest/gtest.h>

#include <map>

#include "velk/chat/rich/names.hpp"
#include "velk/desktop/session/session.hpp"
#include "velk/desktop/view/frame.hpp"
#include "velk/desktop/view/sidebar_view.hpp"

namespace velk::desktop {
namespace {

using theme::color;
using view::RowView;
using view::SidebarRow;

// The palette reference p is bound while the fixture is constructed, before the test body runs. A
// test that flips theme::DARK must therefore not go on comparing with p; RailTiles uses p only
// before it switches the theme.
class SidebarView : public ::testing::Test {
 protected:
  // gtest calls TearDown even after a failed ASSERT, so a test that left the light theme on can't
  // change the colours seen by the next one in this process.
  void TearDown() override { theme::DARK = true; }
  const theme::Palette& p = theme::current();
};

SidebarRow::Channel channel(std::string name) {
  SidebarRow::Channel c;
  // The label is copied before the name is moved; the other way round it would copy a moved-from
  // string.
  c.label = name;
  c.name = std::move(name);
  return c;
}

// Takes the row by value, so a test can write it in braces where it is used. The optional second
// argument of row_view stays empty in these tests.
RowView draw(SidebarRow row) { return view::row_view(row, std::nullopt); }

TEST_F(SidebarView, Shelves) {
  // The last field of a Shelf is its folded flag. With false the marker points down and the note
  // is shown; with true, as further below, the marker points right and the note is gone although
  // it was passed in.
  RowView open = draw({SidebarRow::Shelf{view::GUESTS_NOTE, chat::SidebarSection::Guests, false}});
  EXPECT_EQ(open.kind, RowView::Kind::Shelf);
  EXPECT_EQ(open.box.id, "shelf:Guests");
  EXPECT_EQ(open.box.role, theme::Role::Button);
  EXPECT_EQ(open.box.accessible_label, "Guests");
  // The key is in lower case while the element id carries the title, "shelf:Guests", so one can't
  // stand in for the other.
  EXPECT_EQ(open.key, "guests");
  EXPECT_EQ(open.marker, "\u25BE");
  EXPECT_EQ(open.note, "Guest conversations are shared with your team");
  EXPECT_EQ(open.note_id, "shelf-note:Guests");
  EXPECT_EQ(open.box.text_color, color(p.muted));
  EXPECT_EQ(open.box.font_weight, 700);
  EXPECT_EQ(open.box.hover, (theme::HoverStyle{.text_color = color(p.text)}));

  RowView folded = draw({SidebarRow::Shelf{view::GUESTS_NOTE, chat::SidebarSection::Guests, true}});
  EXPECT_EQ(folded.marker, "\u25B8");
  EXPECT_FALSE(folded.note);
  // Indexed by the numeric value of the section, so the order has to follow the enum. A section
  // added there needs its title here too, or the index runs past the end of the array.
  const char* titles[] = {"Starred", "Channels", "Direct messages", "Guests", "Agents"};
  for (chat::SidebarSection s : chat::SIDEBAR_SECTIONS)
    EXPECT_EQ(draw({SidebarRow::Shelf{std::nullopt, s, false}}).box.id,
              std::string("shelf:") + titles[static_cast<int>(s)]);
}

TEST_F(SidebarView, ChannelRows) {
  // The row with nothing set but its name is the baseline; the cases below each change it and
  // check what moves away from these values.
  RowView plain = draw({channel("#dev")});
  EXPECT_EQ(plain.box.id, "channel:#dev");
  EXPECT_EQ(plain.box.role, theme::Role::ListItem);
  EXPECT_EQ(plain.box.accessible_label, "#dev");
  EXPECT_EQ(plain.box.text_color, color(p.text));
  EXPECT_FALSE(plain.box.font_weight);
  EXPECT_EQ(plain.box.hover, (theme::HoverStyle{.background = theme::selected()}));
  EXPECT_TRUE(plain.marker_blank);  // top level: lined up with group heads
  EXPECT_TRUE(plain.marker.empty());
  EXPECT_TRUE(plain.badge.text.empty());
  EXPECT_FALSE(plain.dot);
  EXPECT_EQ(plain.opacity, 1.0f);
  EXPECT_EQ(plain.box.padding_rem, (theme::Edges{.top = 0.25f, .right = 0.5f, .bottom = 0.25f, .left = 0.5f}));

  // The members are plain function pointers, and only lambdas without captures convert to those.
  // That is why the palette comes in as a parameter of check instead of being captured from the
  // fixture.
  struct Case {
    const char* what;
    void (*set)(SidebarRow::Channel&);
    void (*check)(const RowView&, const theme::Palette&);
  };
  const Case cases[] = {
      {"nested: no blank, deeper indent",
       [](SidebarRow::Channel& c) { c.depth = 1; },
       [](const RowView& v, const theme::Palette&) {
         // The blank stands in for a group marker at the top level only; a nested row is set off
         // by its indent instead.
         EXPECT_FALSE(v.marker_blank);
         EXPECT_EQ(v.box.padding_rem.left, 1.375f);
       }},
      {"group head open",
       [](SidebarRow::Channel& c) { c.group = view::GroupMark::Open; },
       [](const RowView& v, const theme::Palette&) {
         EXPECT_EQ(v.marker, "\u25BE");
         // A group head has a marker that can be used to fold it, so it needs no blank in that
         // place.
         EXPECT_TRUE(v.marker_toggles);
         EXPECT_FALSE(v.marker_blank);
       }},
      {"group head closed",
       [](SidebarRow::Channel& c) { c.group = view::GroupMark::Closed; },
       [](const RowView& v, const theme::Palette&) { EXPECT_EQ(v.marker, "\u25B8"); }},
      {"unread without a count: bold, no badge",
       [](SidebarRow::Channel& c) { c.has_unread = true; },
       [](const RowView& v, const theme::Palette&) {
         // Bold follows from has_unread alone, while the badge needs a count, which this case
         // leaves untouched.
         EXPECT_EQ(v.box.font_weight, 700);
         EXPECT_TRUE(v.badge.text.empty());
       }},
      {"four digits in full",
       [](SidebarRow::Channel& c) { c.unread = 1234; },
       [](const RowView& v, const theme::Palette& p) {
         EXPECT_EQ(v.badge, (view::Badge{"1234", color(p.error), theme::Hsla{0, 0, 1, 1}}));
       }},
      {"snoozed with unread: faded and muted",
       [](SidebarRow::Channel& c) {
         // The count is set as well, to show that snoozing fades the row and mutes its text but
         // doesn't take the badge away.
         c.snoozed = true;
         c.unread = 3;
       },
       [](const RowView& v, const theme::Palette& p) {
         EXPECT_EQ(v.opacity, 0.55f);
         EXPECT_EQ(v.box.text_color, color(p.muted));
         EXPECT_EQ(v.badge.text, "3");
       }},
      {"not joined: muted",
       [](SidebarRow::Channel& c) { c.present = false; },
       [](const RowView& v, const theme::Palette& p) { EXPECT_EQ(v.box.text_color, color(p.muted)); }},
      {"agent: the mono face",
       [](SidebarRow::Channel& c) { c.agent = true; },
       [](const RowView& v, const theme::Palette&) { EXPECT_TRUE(v.mono); }},
      {"detail line: tighter padding",
       [](SidebarRow::Channel& c) { c.detail = "last words"; },
       [](const RowView& v, const theme::Palette&) {
         EXPECT_EQ(v.detail, "last words");
         // Half of the 0.25 rem that a row without a detail line gets above and below.
         EXPECT_EQ(v.box.padding_rem.top, 0.125f);
         EXPECT_EQ(v.box.padding_rem.bottom, 0.125f);
       }},
      {"dot",
       [](SidebarRow::Channel& c) { c.dot = true; },
       [](const RowView& v, const theme::Palette& p) {
         EXPECT_EQ(v.dot_id, "dot:#dev");
         EXPECT_EQ(v.dot, color(p.signal));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh row, so what one set function changes doesn't reach the next.
    SidebarRow::Channel row = channel("#dev");
    c.set(row);
    c.check(draw({row}), p);
  }
  // The indent is 0.5 rem plus 0.875 for each level: 0.5 at depth 0, 1.375 at depth 1 as in the
  // nested case, and 0.5 + 2 * 0.875 = 2.25 at depth 2.
  EXPECT_EQ(view::row_indent_rem(0), 0.5f);
  EXPECT_EQ(view::row_indent_rem(2), 2.25f);
}

TEST_F(SidebarView, FoldsAndCaptions) {
  // The count of 12 becomes the badge text. A count of 0, as in the two folds below, leaves the
  // badge empty and doesn't show "0".
  RowView fold = draw({SidebarRow::Fold{"guests:closed", "Closed", 12, true, false, 0}});
  EXPECT_EQ(fold.box.id, "fold:guests:closed");
  EXPECT_EQ(fold.key, "guests:closed");
  EXPECT_EQ(fold.box.role, theme::Role::ListItem);
  EXPECT_EQ(fold.box.caption, "Closed");
  EXPECT_EQ(fold.box.font_weight, 700);
  EXPECT_EQ(fold.marker, "\u25B8");
  EXPECT_EQ(fold.badge.text, "12");
  EXPECT_EQ(draw({SidebarRow::Fold{"carol", "carol", 0, false, true, 0}}).marker, "\u25BE");
  EXPECT_TRUE(draw({SidebarRow::Fold{"carol", "carol", 0, false, true, 0}}).badge.text.empty());

  // A caption is text only and gets no id. Its left padding of 1.375 rem is that of a channel at
  // depth 1, so it lines up with nested rows.
  RowView caption = draw({SidebarRow::Caption{"laptop"}});
  EXPECT_EQ(caption.box.caption, "laptop");
  EXPECT_TRUE(caption.box.id.empty());
  EXPECT_EQ(caption.box.text_color, color(p.muted));
  EXPECT_EQ(caption.box.text_size_rem, 0.6875f);
  EXPECT_EQ(caption.box.padding_rem.left, 1.375f);
}

TEST_F(SidebarView, PeerTextsLoseWhatRewritesTheLine) {
  const std::string nasty[] = {"bob\u202Eevil", "a\u2066b\u2069", "two\nlines", "para\u2028graph"};
  const std::string clean[] = {"bobevil", "ab", "two lines", "para graph"};
  for (std::size_t i = 0; i < std::size(nasty); ++i) {
    SCOPED_TRACE(i);
    SidebarRow::Channel c = channel(nasty[i]);
    c.detail = nasty[i];  // a topic or a preview
    RowView v = draw({c});
    EXPECT_EQ(v.box.caption, clean[i]);
    EXPECT_EQ(v.box.accessible_label, clean[i]);
    EXPECT_EQ(v.detail, clean[i]);
    EXPECT_EQ(v.box.id, "channel:" + nasty[i]);  // the key stays as it is
    EXPECT_EQ(v.key, nasty[i]);
    EXPECT_EQ(draw({SidebarRow::Fold{nasty[i], nasty[i], 0, false, false, 0}}).box.caption, clean[i]);
    EXPECT_EQ(draw({SidebarRow::Caption{nasty[i]}}).box.caption, clean[i]);
    view::OrgTile tile = view::org_tile({nasty[i], 0, false});
    EXPECT_EQ(tile.box.accessible_label, "Show " + clean[i]);
    EXPECT_EQ(tile.box.id, "org:" + nasty[i]);
  }
}

TEST_F(SidebarView, RailTiles) {
  // std::less<> lets find take the string_view of the lookup directly, without building a
  // std::string for each search.
  std::map<std::string, view::OrgEntry, std::less<>> known = {
      {"acme", {"acme", 0, true}}, {"beta", {"beta", 123, false}}};
  auto lookup = [&](std::string_view name) -> std::optional<view::OrgEntry> {
    auto it = known.find(name);
    return it == known.end() ? std::nullopt : std::optional(it->second);
  };
  // The order differs from that of the map, and "gone" has no entry there, so the result tells
  // which of the two sets the order and what happens to an unknown name.
  const std::vector<std::string> signed_in = {"beta", "gone", "acme"};
  // One organisation shown and none other: no rail, however many sign-ins.
  EXPECT_TRUE(view::org_tiles(signed_in, false, lookup).empty());

  // The tiles follow the sign-ins, beta before acme, and "gone" is left out because the lookup
  // returns nothing for it: three names make two tiles.
  std::vector<view::OrgTile> tiles = view::org_tiles(signed_in, true, lookup);
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(tiles[0].box.id, "org:beta");
  EXPECT_EQ(tiles[1].box.id, "org:acme");
  const view::OrgTile& acme = tiles[1];
  EXPECT_EQ(acme.box.role, theme::Role::Button);
  EXPECT_EQ(acme.box.accessible_label, "Show acme");
  EXPECT_EQ(acme.box.border_px, 2);
  EXPECT_EQ(acme.box.border_color, color(p.text));
  EXPECT_TRUE(acme.badge.text.empty());
  EXPECT_EQ(acme.initials, chat::initials("acme"));
  EXPECT_EQ(acme.initials_color, color(p.ground));
  // Only the hue comes from the name, so an organisation keeps its colour. The lightness belongs
  // to the theme: 0.7 here, 0.36 in the light theme below.
  EXPECT_EQ(acme.tile, (theme::Hsla{chat::name_hue("acme"), 0.55f, 0.7f, 0.85f}));
  // The others keep a border of the same width, invisible.
  EXPECT_EQ(tiles[0].box.border_px, 2);
  EXPECT_EQ(tiles[0].box.border_color->a, 0.0f);
  EXPECT_EQ(tiles[0].badge.text, "123");
  EXPECT_EQ(tiles[0].badge.background, color(p.error));

  // From here on the light theme is on and p no longer serves for comparison; the expected ground
  // colour is asked for explicitly with palette(true).
  theme::DARK = false;
  EXPECT_EQ(view::org_tile(known["acme"]).tile.l, 0.36f);
  EXPECT_EQ(view::org_tile(known["acme"]).initials_color, color(theme::palette(true).ground));
}

}  // namespace
}  // namespace velk::desktop


namespace velk::desktop {
namespace {

using view::LinkState;

// Resets the theme flag in the same way as the sidebar fixture. No test of this group changes it
// so far, but the expected colours are read from the current palette.
class FrameValues : public ::testing::Test {
 protected:
  void TearDown() override { theme::DARK = true; }
};

TEST_F(FrameValues, StatusRowTable) {
  const theme::Palette& p = theme::current();
  // Stands for the text the connection gives about itself. It is passed on only in the cases whose
  // connection flag is true.
  const std::optional<std::string> line = "offline, retrying in 3s";
  struct Case {
    LinkState state;
    bool connection;
    theme::Rgb dot;
    std::string text;
    bool one_line;
  };
  // Each state comes once with and once without a connection line. A registered link ignores the
  // line and names nick and server. The others show the line if there is one; without it,
  // Connecting falls back to "offline", and Offline counts as never set up, with the quieter rule
  // colour in place of the error colour.
  const Case cases[] = {
      {LinkState::Registered, true, p.ok, "ada on irc.acme.test", true},
      {LinkState::Registered, false, p.ok, "ada on irc.acme.test", true},
      {LinkState::Connecting, true, p.warning, *line, false},
      {LinkState::Connecting, false, p.warning, "offline", false},
      {LinkState::Offline, true, p.error, *line, false},
      {LinkState::Offline, false, p.rule, "no server yet", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    view::StatusView v = view::status_row(c.state, "ada", c.connection ? line : std::nullopt, "irc.acme.test");
    EXPECT_EQ(v.box.id, "status");
    EXPECT_EQ(v.box.role, theme::Role::Status);
    EXPECT_EQ(v.dot, theme::color(c.dot));
    EXPECT_EQ(v.text, c.text);
    EXPECT_EQ(v.one_line, c.one_line);
    EXPECT_EQ(v.new_message.id, "new-message");
    EXPECT_EQ(v.new_message.accessible_label, "New message");
    EXPECT_EQ(v.new_message.caption, "\u270E");
    EXPECT_EQ(v.open_settings.id, "open-settings");
    EXPECT_EQ(v.open_settings.accessible_label, "Settings");
    EXPECT_EQ(v.open_settings.caption, "[ settings ]");
    // Goes over pointers, so both buttons pass the same checks without being copied into the list.
    for (const theme::Element* b : {&v.new_message, &v.open_settings}) {
      EXPECT_EQ(b->text_color, theme::color(p.muted));
      EXPECT_EQ(b->hover, (theme::HoverStyle{.text_color = theme::color(p.text)}));
    }
  }
  // A nick that would turn the label around.
  EXPECT_EQ(view::status_row(LinkState::Registered, "ev\u202Eil", std::nullopt, "h").text, "evil on h");
}

TEST_F(FrameValues, LinkStateAndServerLabel) {
  // One chat goes through all the steps, so their order matters. The flag says whether there is a
  // connection: without one the state is Offline, with one it is Connecting until a problem is
  // recorded, and clearing the problem leads back to Connecting. Registration outranks the flag,
  // as the last call passes false and still gets Registered.
  chat::Chat chat = session::new_chat();
  EXPECT_EQ(view::link_state(chat, false), LinkState::Offline);  // never connected: "no server yet"
  EXPECT_EQ(view::link_state(chat, true), LinkState::Connecting);
  chat.go_offline("connection reset");
  EXPECT_EQ(view::link_state(chat, true), LinkState::Offline);
  chat.clear_problem();
  EXPECT_EQ(view::link_state(chat, true), LinkState::Connecting);
  irc::RegistrationSummary s;
  s.nick = "ada";
  chat.on_registered(s);
  EXPECT_EQ(view::link_state(chat, false), LinkState::Registered);

  // The label is looked for in two places: the identity's own server wins over the host from the
  // shared settings, and with neither it is empty.
  DesktopSettings settings;
  EXPECT_EQ(view::server_label(settings), "");
  // The shared settings are optional and have to be filled before the next line reaches through
  // them.
  settings.settings = core::Settings{};
  settings.settings->server.host = "shared.test";
  EXPECT_EQ(view::server_label(settings), "shared.test");
  settings.identity.server = proto::Server{"desktop.test", std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(view::server_label(settings), "desktop.test");
}

TEST_F(FrameValues, NoticesWidthsAndBanner) {
  EXPECT_EQ(view::logging_notice(proto::DebugLogging::channel), "channel messages are logged for the owners");
  EXPECT_EQ(view::logging_notice(proto::DebugLogging::everywhere),
            "all messages are logged for the owners, direct ones too");
  // No logging gives no value at all, not an empty text, so a caller can tell that there is
  // nothing to show.
  EXPECT_EQ(view::logging_notice(proto::DebugLogging::none), std::nullopt);

  // Both panels switch at a window width of 1000, and 1000 itself already counts as wide.
  EXPECT_EQ(view::sidebar_width_rem(999.9f), 11.875f);
  EXPECT_EQ(view::sidebar_width_rem(1000.0f), 14.375f);
  EXPECT_EQ(view::details_width_px(std::nullopt, 999.9f), 220.0f);
  EXPECT_EQ(view::details_width_px(std::nullopt, 1000.0f), 280.0f);
  EXPECT_EQ(view::details_width_px(612.0f, 1000.0f), 612.0f);  // as stored
  // The width is the distance from the pointer to the right edge, held between 200 and 560: 1280 -
  // 1279 = 1 is raised to 200, 1280 - 0 is cut to 560, and 1280 - 1000 = 280 stays. The stored 612
  // above isn't held to that range.
  EXPECT_EQ(view::details_drag_width(1280, 1279), 200.0f);
  EXPECT_EQ(view::details_drag_width(1280, 0), 560.0f);
  EXPECT_EQ(view::details_drag_width(1280, 1000), 280.0f);

  proto::Release r;
  r.version = "0.5.0";
  r.appimage.url = "https://dl.test/velk.AppImage";
  r.tarball.url = "https://dl.test/velk.tar.gz";
  // The flag picks the download: true takes the AppImage, false the tarball.
  view::UpdateBanner b = view::update_banner(r, true);
  EXPECT_EQ(b.text, "velk 0.5.0 is out");
  EXPECT_EQ(b.link.id, "download-update");
  EXPECT_EQ(b.link.role, theme::Role::Link);
  EXPECT_EQ(b.link.accessible_label, "Download velk 0.5.0");
  EXPECT_EQ(b.link.caption, "[ Download ]");
  EXPECT_EQ(b.link.text_color, theme::color(theme::current().signal));
  EXPECT_EQ(b.address, "https://dl.test/velk.AppImage");
  EXPECT_EQ(view::update_banner(r, false).address, "https://dl.test/velk.tar.gz");
}

}  // namespace
}  // namespace velk::desktop
