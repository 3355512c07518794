/*
 * Keeps small pieces of interface state in one TOML file under the home directory, each under its
 * own key. Every load reads the file afresh and turns a missing or wrongly typed value into an
 * empty or absent result, so callers get no error from loading. Every save goes through save_key,
 * which rereads the whole table, replaces one key and writes it all back, so the other keys
 * survive.
 */
#include "velk/desktop/state.hpp"

#include <algorithm>
#include <cmath>

#include "velk/core/logging.hpp"
#include "velk/core/paths.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop {

namespace fs = std::filesystem;
namespace toml = core::toml;

namespace {


// The returned pointer refers into holder, so holder must outlive it and stay unchanged while it
// is used.
const toml::Value* state_value(const fs::path& home, std::string_view key, toml::Table& holder) {
  holder = load_state_table(home);
  return holder.find(key);
}

std::vector<std::string> load_strings(const fs::path& home, std::string_view key) {
  toml::Table table;
  const toml::Value* v = state_value(home, key, table);
  if (v == nullptr) return {};
  auto list = toml::expect_strings(*v);
  return list ? std::move(*list) : std::vector<std::string>{};
}

toml::Value strings_value(std::span<const std::string> items) {
  toml::Array arr;
  for (const auto& s : items) arr.emplace_back(s);
  return toml::Value(std::move(arr));
}

// The file's table; none when it is there but cannot be read as TOML.
std::optional<toml::Table> read_state_table(const fs::path& home) {
  auto bytes = core::read_file_bytes(state_path(home));
  // A read that succeeds without content counts as an empty table; a read error, invalid UTF-8 or
  // bad TOML gives none instead.
  if (bytes && !*bytes) return toml::Table{};
  if (!bytes || !proto::unicode::is_valid_utf8(**bytes)) return std::nullopt;
  auto table = toml::parse(**bytes);
  if (!table) return std::nullopt;
  return std::move(*table);
}

// Reads the file anew, puts the one key in and writes it all back.
proto::Status save_key(const fs::path& home, std::string key, toml::Value value) {
  std::optional<toml::Table> read = read_state_table(home);
  std::error_code ec;
  // The error_code overload keeps a failing existence check from throwing, and the warning is then
  // skipped.
  if (!read && fs::exists(state_path(home), ec)) core::logger("velk_desktop::app")->warn("rewriting {}, which could not be read", state_path(home).string());
  // After an unreadable file the new one holds only the key being saved.
  toml::Table table = read ? std::move(*read) : toml::Table{};
  table.set(std::move(key), std::move(value));
  // Sorting makes the written order independent of which key was saved last.
  table.sort_by_key();
  std::string text = toml::write(table);
  fs::path path = state_path(home);
  auto written = core::write_file_atomically(path, text, core::WriteOptions{.create_parent = false});
  if (!written) return std::unexpected(std::move(written).error().context("writing " + path.string()));
  return {};
}

}  // namespace

fs::path state_path(const fs::path& home) { return home / "desktop-state.toml"; }

toml::Table load_state_table(const fs::path& home) { return read_state_table(home).value_or(toml::Table{}); }

// Walks the known sections rather than the stored names, so the result has sidebar order, no
// duplicates and no unknown names. The name table and SIDEBAR_SECTIONS must line up index by
// index.
std::vector<SidebarSection> Folded::load(const fs::path& home) {
  auto names = load_strings(home, "folded");
  std::vector<SidebarSection> out;
  for (std::size_t i = 0; i < chat::SIDEBAR_SECTION_NAMES.size(); ++i)
    if (std::find(names.begin(), names.end(), chat::SIDEBAR_SECTION_NAMES[i]) != names.end()) out.push_back(SIDEBAR_SECTIONS[i]);
  return out;
}

proto::Status Folded::save(std::span<const SidebarSection> folded, const fs::path& home) {
  std::vector<std::string> names;
  for (auto s : folded) names.emplace_back(wire_name(s));
  return save_key(home, "folded", strings_value(names));
}

std::optional<float> Layout::load(const fs::path& home) {
  toml::Table table;
  const toml::Value* v = state_value(home, "details_width", table);
  if (v == nullptr) return std::nullopt;
  double width;
  // A hand-written details_width = 320 parses as an integer, so both number types are accepted.
  if (v->is_float())
    width = v->as_float();
  else if (v->is_integer())
    width = static_cast<double>(v->as_integer());
  else
    return std::nullopt;
  if (!std::isfinite(width)) return std::nullopt;
  // The inner clamp brings the double into float range before the cast: 1e300 becomes 1e9, and the
  // outer clamp then gives MAX_DETAILS_WIDTH.
  return std::clamp(static_cast<float>(std::clamp(width, -1e9, 1e9)), MIN_DETAILS_WIDTH, MAX_DETAILS_WIDTH);
}

proto::Status Layout::save(const fs::path& home, float details_width) {
  return save_key(home, "details_width", toml::Value(static_cast<double>(details_width)));
}

std::vector<std::string> Pins::load(const fs::path& home) { return load_strings(home, "pins"); }

proto::Status Pins::save(std::span<const std::string> pins, const fs::path& home) {
  return save_key(home, "pins", strings_value(pins));
}

std::vector<std::string> Recent::load(const fs::path& home) { return load_strings(home, "emoji"); }

proto::Status Recent::save(std::span<const std::string> emoji, const fs::path& home) {
  return save_key(home, "emoji", strings_value(emoji));
}

// Moves emoji to the front without duplicating it: pushing b onto a, b, c gives b, a, c. The view
// must not point into recent, since the erase runs before the copy is made. The oldest entries
// beyond LIMIT drop off the end.
void Recent::push(std::vector<std::string>& recent, std::string_view emoji) {
  std::erase(recent, emoji);
  recent.insert(recent.begin(), std::string(emoji));
  if (recent.size() > LIMIT) recent.resize(LIMIT);
}

}  // namespace velk::desktop
