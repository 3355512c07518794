/*
 * Turns sidebar and organisation data into plain values ready to draw. Each row goes through
 * row_view, which picks one of four builders by the type the row holds, and the builder fills a
 * RowView with its box, fold marker and unread badge. Organisations take a separate path:
 * org_entries reads them from the AppView, and org_tiles turns looked-up entries into tiles.
 * Colours are resolved from the current theme while a value is being built, so values built
 * earlier keep the old colours until they are built again.
 */
#include "velk/desktop/view/sidebar_view.hpp"

#include <fmt/format.h>

#include <utility>

#include "velk/chat/rich/names.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/view/labels.hpp"
#include "velk/irc/names.hpp"
#include "velk/theme/colors.hpp"

namespace velk::desktop::view {

namespace {

using theme::color;

constexpr theme::Hsla WHITE{0, 0, 1, 1};

// Zero gives a default Badge, so callers pass the count without checking it first. Other counts
// are written out in full with no cap: 1200 becomes "1200".
Badge badge(std::uint64_t count) {
  if (count == 0) return {};
  return {std::to_string(count), color(theme::current().error), WHITE};
}

// The key carries the section's wire name while the ids and labels use its title, so rewording a
// title changes the ids but leaves the key alone.
RowView shelf(const SidebarRow::Shelf& s) {
  RowView v;
  v.kind = RowView::Kind::Shelf;
  const std::string_view title = section_title(s.section);
  v.key = std::string(chat::wire_name(s.section));
  v.box.id = fmt::format("shelf:{}", title);
  v.box.role = theme::Role::Button;
  v.box.accessible_label = std::string(title);
  v.box.caption = std::string(title);
  v.box.padding_rem = {.top = 0.75f, .right = 0.125f, .bottom = 0.25f, .left = 0.125f};
  v.box.cursor = theme::Cursor::PointingHand;
  v.box.text_size_rem = 0.75f;
  v.box.font_weight = 700;
  v.box.text_color = theme::muted();
  v.box = theme::hover_text(std::move(v.box));
  v.marker = std::string(fold_marker(!s.folded));
  // A folded shelf drops its note, and the note's id is set only together with its text.
  if (s.note && !s.folded) {
    v.note = std::string(*s.note);
    v.note_id = fmt::format("shelf-note:{}", title);
  }
  return v;
}

RowView channel(const SidebarRow::Channel& c, const std::optional<std::string>& open) {
  const theme::Palette& p = theme::current();
  RowView v;
  v.kind = RowView::Kind::Channel;
  v.key = c.name;
  // Only the channel's name is lowercased here, so the caller must pass the open name already in
  // ASCII lowercase. "#Dev" matches an open "#dev", but an open "#Dev" would select nothing.
  v.selected = open && irc::to_ascii_lowercase(c.name) == *open;
  v.box.id = fmt::format("channel:{}", c.name);
  v.box.role = theme::Role::ListItem;
  v.box.caption = one_line_label(c.label);
  v.box.accessible_label = v.box.caption;
  // A row with a detail gets half the vertical padding, 0.125 instead of 0.25 rem at top and
  // bottom, which wins back some of the height the extra text takes.
  const float vertical = c.detail ? 0.125f : 0.25f;
  v.box.padding_rem = {.top = vertical, .right = 0.5f, .bottom = vertical, .left = row_indent_rem(c.depth)};
  v.box.cursor = theme::Cursor::PointingHand;
  if (v.selected) v.box.background = theme::selected();
  // Normal text colour needs both presence and no snooze. A snoozed row is muted here and also
  // faded by the opacity set further down.
  v.box.text_color = color(c.present && !c.snoozed ? p.text : p.muted);
  if (c.has_unread) v.box.font_weight = 700;
  v.box = theme::hover_bg_tint(std::move(v.box));
  // A channel with a group gets a marker that toggles it. Without a group, marker_blank is set at
  // depth 0 only; deeper rows leave both fields at their defaults.
  if (c.group != GroupMark::None) {
    v.marker = std::string(fold_marker(c.group == GroupMark::Open));
    v.marker_toggles = true;
  } else {
    v.marker_blank = c.depth == 0;
  }
  if (c.detail) v.detail = one_line_label(*c.detail);
  v.mono = c.agent;
  v.opacity = c.snoozed ? 0.55f : 1.0f;
  if (c.dot) {
    v.dot_id = fmt::format("dot:{}", c.name);
    v.dot = color(p.signal);
  }
  v.badge = badge(c.unread);
  return v;
}

// Captions get no key, id or pointer cursor, unlike the other three kinds. The left padding of
// 1.375 rem equals row_indent_rem(1), so the text lines up with rows one level deep; change the
// two together.
RowView caption(const SidebarRow::Caption& c) {
  RowView v;
  v.kind = RowView::Kind::Caption;
  v.box.role = theme::Role::None;
  v.box.caption = one_line_label(c.text);
  v.box.padding_rem = {.top = 0.25f, .right = 0, .bottom = 0, .left = 1.375f};
  v.box.text_size_rem = 0.6875f;
  v.box.text_color = theme::muted();
  return v;
}

// The same key goes into the row and its id, while the label is only shown, so a label can change
// with its text without changing which fold the row stands for.
RowView fold(const SidebarRow::Fold& f) {
  RowView v;
  v.kind = RowView::Kind::Fold;
  v.key = f.key;
  v.box.id = fmt::format("fold:{}", f.key);
  v.box.role = theme::Role::ListItem;
  v.box.caption = one_line_label(f.label);
  v.box.accessible_label = v.box.caption;
  v.box.padding_rem = {.top = 0.25f, .right = 0.5f, .bottom = 0.25f, .left = row_indent_rem(f.depth)};
  v.box.cursor = theme::Cursor::PointingHand;
  if (f.has_unread) v.box.font_weight = 700;
  v.box = theme::hover_bg_tint(std::move(v.box));
  v.marker = std::string(fold_marker(f.open));
  v.badge = badge(f.unread);
  return v;
}

}  // namespace

// Works in pixels at 16 to the rem: 8 for the base and 14 for each level. Depth 0 gives 0.5 rem,
// depth 1 gives 1.375 and depth 2 gives 2.25.
float row_indent_rem(std::uint8_t depth) { return (8.0f + 14.0f * static_cast<float>(depth)) / 16.0f; }

// Both results view string literals, so they stay valid for the whole run.
std::string_view fold_marker(bool open) { return open ? "\u25BE" : "\u25B8"; }

// The open name matters only to channel rows. A new row type needs its own branch in this chain,
// since no fallback return follows the last test.
RowView row_view(const SidebarRow& row, const std::optional<std::string>& open) {
  RowView v = std::visit(
      [&](const auto& r) -> RowView {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, SidebarRow::Shelf>) return shelf(r);
        if constexpr (std::is_same_v<T, SidebarRow::Channel>) return channel(r, open);
        if constexpr (std::is_same_v<T, SidebarRow::Caption>) return caption(r);
        if constexpr (std::is_same_v<T, SidebarRow::Fold>) return fold(r);
      },
      row.value);
  return v;
}

std::vector<RowView> row_views(const std::vector<SidebarRow>& rows, const std::optional<std::string>& open) {
  std::vector<RowView> out;
  out.reserve(rows.size());
  for (const SidebarRow& row : rows) out.push_back(row_view(row, open));
  return out;
}

OrgTile org_tile(const OrgEntry& entry) {
  const theme::Palette& p = theme::current();
  OrgTile t;
  t.name = entry.name;
  t.box.id = fmt::format("org:{}", entry.name);
  t.box.role = theme::Role::Button;
  t.box.accessible_label = fmt::format("Show {}", one_line_label(entry.name));
  t.box.cursor = theme::Cursor::PointingHand;
  t.box.padding_rem = {.top = 0.125f, .right = 0.125f, .bottom = 0.125f, .left = 0.125f};
  t.box.border_px = 2;
  // Transparent, not absent: the tiles keep their place when the current one changes.
  t.box.border_color = entry.current ? color(p.text) : theme::with_opacity(color(p.text), 0);
  t.initials = chat::initials(entry.name);
  // Only the hue comes from the name, so an organisation keeps its hue whatever its unread count
  // or position.
  t.tile = theme::Hsla{chat::name_hue(entry.name), 0.55f, theme::DARK ? 0.7f : 0.36f, 0.85f};
  t.initials_color = color(p.ground);
  t.badge = badge(entry.unread);
  return t;
}

// Tiles follow the order of the sign-ins. With no other organisations the list is empty even if
// names were passed in, and a name that the lookup doesn't know is skipped.
std::vector<OrgTile> org_tiles(std::span<const std::string> signed_in, bool has_other_orgs,
                               const std::function<std::optional<OrgEntry>(std::string_view)>& lookup) {
  std::vector<OrgTile> out;
  if (!has_other_orgs) return out;
  for (const std::string& name : signed_in) {
    if (std::optional<OrgEntry> entry = lookup(name)) out.push_back(org_tile(*entry));
  }
  return out;
}

std::vector<OrgEntry> org_entries(const AppView& view) {
  std::vector<OrgEntry> out;
  if (view.other_orgs.empty()) return out;
  for (const SignIn& signin : view.settings.identity.signin) {
    // The optional is local to this step, so its name can be moved out instead of copied.
    if (std::optional<AppView::OrgUnread> org = view.org_unread(signin.organisation()))
      out.push_back({std::move(org->name), org->unread, org->current});
  }
  return out;
}

}  // namespace velk::desktop::view
