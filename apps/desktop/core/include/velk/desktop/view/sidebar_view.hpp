#pragma once

// What each sidebar row and organisation tile draws: ids, roles, texts and
// colours, read from the current palette when built.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/desktop/view/sidebar.hpp"
#include "velk/theme/element.hpp"

namespace velk::desktop::view {

// The unread badge; empty text for none.
struct Badge {
  std::string text;
  theme::Hsla background;
  theme::Hsla text_color;
  bool operator==(const Badge&) const = default;
};

struct RowView {
  enum class Kind : std::uint8_t { Shelf, Channel, Caption, Fold };
  Kind kind = Kind::Channel;
  // Id, role, accessible name, paddings, cursor, background, label colour,
  // weight, size, hover; the caption is the label as shown.
  theme::Element box;
  // What the row's handlers take: the conversation's name, the fold's key,
  // the section's wire name.
  std::string key;
  // "▾" or "▸"; empty for none.
  std::string marker;
  // A press on the marker toggles the group instead of opening the row.
  bool marker_toggles = false;
  // A 0.75 rem blank in the marker's place.
  bool marker_blank = false;
  std::optional<std::string> detail;
  std::optional<std::string> note;
  std::string note_id;
  // The agent's font.
  bool mono = false;
  bool selected = false;
  float opacity = 1;
  std::string dot_id;
  std::optional<theme::Hsla> dot;
  Badge badge;
  bool operator==(const RowView&) const = default;
};

// Left padding of a conversation or fold row, in rem.
float row_indent_rem(std::uint8_t depth);

// "▾" when open, "▸" when closed.
std::string_view fold_marker(bool open);

// `open` is the open conversation's name as `open_name` gives it.
RowView row_view(const SidebarRow& row, const std::optional<std::string>& open);
std::vector<RowView> row_views(const std::vector<SidebarRow>& rows, const std::optional<std::string>& open);

// One organisation of the rail.
struct OrgEntry {
  std::string name;
  std::uint64_t unread = 0;
  bool current = false;
  bool operator==(const OrgEntry&) const = default;
};

struct OrgTile {
  // "org:{}", button, "Show {}", the 2 px border, radius and padding.
  theme::Element box;
  std::string name;
  std::string initials;
  theme::Hsla tile;
  theme::Hsla initials_color;
  Badge badge;
  bool operator==(const OrgTile&) const = default;
};

OrgTile org_tile(const OrgEntry& entry);

// The rail's tiles in the sign-in list's order, skipping names `lookup`
// does not know; none unless other organisations are signed in.
std::vector<OrgTile> org_tiles(std::span<const std::string> signed_in, bool has_other_orgs,
                               const std::function<std::optional<OrgEntry>(std::string_view)>& lookup);

// The window's rail entries: the sign-in list's organisations that
// `AppView::org_unread` knows, in list order; none unless other
// organisations are signed in.
std::vector<OrgEntry> org_entries(const AppView& view);

}  // namespace velk::desktop::view
