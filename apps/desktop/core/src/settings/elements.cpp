/*
 * Builds the parts that settings pages share, such as toggles, headings, notes, form fields and
 * the frame around a page, as plain values with their texts, ids and theme colours. The frame
 * shortens the home directory to "~" once and uses that text both for the line on where the server
 * comes from and for the footer. Switches are reached by key: pref_switch maps a key to its field,
 * and notify_switch builds the toggle from it. Colours are read from the current theme at each
 * call, so values built before a theme change keep the old ones.
 */
#include "velk/desktop/settings/elements.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/proto/product.hpp"
#include "velk/theme/controls.hpp"
#include "velk/theme/tokens.hpp"

namespace velk::desktop::settings {
namespace {

namespace fs = std::filesystem;

// The normal form without a trailing separator.
fs::path normal(const fs::path& p) {
  fs::path n = p.lexically_normal();
  // A trailing "/" leaves an empty last component: "/home/ana/" becomes "/home/ana". The root is
  // kept, as nothing would be left of it.
  if (!n.has_filename() && n.has_parent_path() && n != n.root_path()) n = n.parent_path();
  return n;
}

// The components of an absolute path without "." or ".." (empty ones
// dropped): its normal form, read without building one. None otherwise.
std::optional<std::vector<std::string_view>> plain_components(std::string_view p) {
  // The parts are views into p, which must outlive them. "/home//ana/" gives "home" and "ana", and
  // "/" gives an empty list, which is not the same as none.
  if (!p.starts_with('/')) return std::nullopt;
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < p.size()) {
    const std::size_t end = std::min(p.find('/', at), p.size());
    const std::string_view part = p.substr(at, end - at);
    if (part == "." || part == "..") return std::nullopt;
    if (!part.empty()) out.push_back(part);
    at = end + 1;
  }
  return out;
}

theme::Hsla palette_color(theme::Rgb theme::Palette::*field) { return theme::color(theme::current().*field); }

}  // namespace

// Compares whole components, not characters: with a home_env of "/home/ana", "/home/ana/.velk"
// shows as "~/.velk" but "/home/ana2" stays as it is. A home outside home_env, or a null or empty
// home_env, gives the path unchanged.
std::string display_home(const fs::path& home, const char* home_env) {
  if (home_env == nullptr || *home_env == '\0') return home.string();
  // Most homes are plain: compared as text, with the same result.
  if (auto base = plain_components(home_env)) {
    if (auto full = plain_components(home.native())) {
      // The sizes are compared first because std::equal reads as many parts from full as base has.
      if (full->size() < base->size() || !std::equal(base->begin(), base->end(), full->begin())) return home.string();
      std::string shown = "~";
      for (auto f = full->begin() + static_cast<std::ptrdiff_t>(base->size()); f != full->end(); ++f)
        shown.append("/").append(*f);
      return shown;
    }
  }
  // Reached when either path is relative or holds "." or "..". The normal forms serve only for the
  // comparison and the shortened text; without a match the home is returned as it was given.
  const fs::path base = normal(fs::path(home_env));
  const fs::path full = normal(home);
  auto b = base.begin();
  auto f = full.begin();
  for (; b != base.end(); ++b, ++f) {
    if (f == full.end() || *b != *f) return home.string();
  }
  std::string shown = "~";
  for (; f != full.end(); ++f) shown.append("/").append(f->string());
  return shown;
}

// The identity's own server comes before config.toml, and the invitation to sign in appears only
// when there is neither. shown_home is expected as display_home gives it.
std::string source_text(const DesktopSettings& settings, std::string_view shown_home) {
  std::string home(shown_home);
  if (settings.identity.server) return "The server is set here, in " + home + "/desktop.toml.";
  if (settings.settings) {
    return "The server is vorod's, from " + home +
           "/config.toml. Change it here to use another; vorod keeps its own.";
  }
  return "Sign in with " + std::string(proto::product::WEB_SERVICE_NAME) +
         " below, or enter your organisation's server, such as " + std::string(proto::product::EXAMPLE_IRC_HOST) +
         ".";
}

std::string footer_text(std::string_view shown_home) { return "Saved in " + std::string(shown_home) + "/desktop.toml"; }

Toggle toggle(std::string id, std::string_view label, bool on) {
  Toggle t;
  t.id = std::move(id);
  t.label = std::string(label);
  t.on = on;
  t.mark = on ? "[x]" : "[ ]";
  t.mark_color = on ? palette_color(&theme::Palette::signal) : palette_color(&theme::Palette::muted);
  return t;
}

std::string_view query_mode_label(QueryMode mode) {
  switch (mode) {
    case QueryMode::Off:
      return "No one may query this machine's agents";
    case QueryMode::Mine:
      return "Only me: my machines and their sessions";
    case QueryMode::Anyone:
      return "Anyone on the server";
  }
  // Reached only by a value that no enumerator names.
  return "";
}

// With no current mode none of the options is marked, since an empty optional equals no mode.
Toggle query_mode_option(std::optional<QueryMode> current, QueryMode choice) {
  return toggle("settings:queries-" + std::string(core::ipc::wire_name(choice)), query_mode_label(choice),
                current == choice);
}

// The pointer leads into prefs and is valid only as long as it is. A key in NOTIFY_SWITCHES must
// have a line here, because notify_switch dereferences the result without a test.
bool* pref_switch(PrefSwitches& prefs, std::string_view key) {
  if (key == "mentions") return &prefs.mentions;
  if (key == "direct") return &prefs.direct;
  if (key == "overlaps") return &prefs.overlaps;
  if (key == "pushes") return &prefs.pushes;
  if (key == "messages") return &prefs.messages;
  return nullptr;
}

std::optional<Toggle> notify_switch(const PrefSwitches& prefs, std::string_view key) {
  for (const NotifySwitchSpec& spec : NOTIFY_SWITCHES) {
    if (spec.key != key) continue;
    // pref_switch wants a mutable object, so it gets a copy and the caller's switches stay const.
    PrefSwitches copy = prefs;
    return toggle("notify:" + std::string(key), spec.label, *pref_switch(copy, key));
  }
  return std::nullopt;
}

// The id is made from the label, so rewording a page's label changes its id too.
PageEntry page_entry(SettingsPage page, SettingsPage current) {
  PageEntry e;
  e.label = std::string(page_label(page));
  e.id = "settings:page:" + e.label;
  e.page = page;
  e.current = page == current;
  if (e.current) {
    e.background = theme::selected();
    e.font_weight = 700;
  }
  // Takes the hover style from a blank element run through the theme's own helper, which keeps
  // these entries in step with other tinted controls.
  e.hover = *theme::hover_bg_tint(theme::Element{}).hover;
  return e;
}

// The ids of the row and its button come from the organisation, so they tell rows apart as long as
// the organisations differ.
AccountRow account_row(const SignIn& signin) {
  AccountRow row;
  row.organisation = signin.organisation();
  row.id = "signin:" + row.organisation;
  row.line = "Signed in as " + signin.handle + " on " + signin.server.host;
  if (!signin.account) row.note = std::string(NO_ACCOUNTS_NOTE);
  row.sign_out = theme::button("signin:out:" + row.organisation, "Sign out", false);
  row.sign_out.accessible_label = "Sign out of " + row.organisation;
  return row;
}

TextBox section_heading(std::string_view text) {
  return TextBox{std::string(text), 0.6875f, 700, palette_color(&theme::Palette::muted),
                 theme::Edges{.top = 0.875f, .right = 0, .bottom = 0.375f, .left = 0}};
}

TextBox note(std::string text) { return TextBox{std::move(text), 0.75f, 400, palette_color(&theme::Palette::muted), {}}; }

// A key the view lacks returns early, before empty is cleared, so callers can tell that there is
// no such field.
FormField form_field(const SettingsView& view, std::string_view key) {
  FormField out;
  const SettingsField* f = view.field(key);
  if (!f) return out;
  out.empty = false;
  // An error with an empty field concerns the form as a whole and marks no single field.
  out.at_fault = view.error && !view.error->field.empty() && view.error->field == key;
  out.label = theme::Tokens::label(f->label);
  out.label_color = out.at_fault ? palette_color(&theme::Palette::error) : palette_color(&theme::Palette::muted);
  out.input = f->input;
  return out;
}

// "a\r\n\nb\n" gives "a", "" and "b": blank lines count, a final line break adds none, and a "\r"
// goes only when a "\n" follows it.
std::vector<std::string> description_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

Frame frame(const SettingsView& view, const char* home_env) {
  Frame f;
  const std::string shown = display_home(view.settings.home, home_env);
  f.source = source_text(view.settings, shown);
  f.footer = footer_text(shown);
  // The cancel button is built below in either case; this flag says whether there is a connection
  // to go back to.
  f.cancel = view.has_connection();
  if (view.error) f.error = view.error->message;
  f.pages.reserve(std::size(PAGES));
  for (SettingsPage p : PAGES) f.pages.push_back(page_entry(p, view.page));
  f.cancel_button = theme::button(std::string(CANCEL_ID), "Cancel", false);
  f.save_button = theme::button(std::string(SAVE_ID), "Save", true);
  return f;
}

}  // namespace velk::desktop::settings
