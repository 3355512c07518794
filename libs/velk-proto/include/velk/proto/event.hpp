#pragma once

// Agent events, the files they share, and their JSON form.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velk/proto/debug_format.hpp"
#include "velk/proto/json.hpp"

namespace velk::proto {

// First and last line of a range, both included.
using LineRange = std::pair<std::uint32_t, std::uint32_t>;
// Per path, in byte order of the paths.
using LineRanges = std::map<std::string, std::vector<LineRange>>;

// An uploaded file.
struct File {
  std::string url;
  std::string name;
  std::string mime;
  std::uint64_t size = 0;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::uint64_t> duration_ms;

  // A member "type" is ignored.
  static json::ReadResult<File> from_json(std::string_view text);
  bool operator==(const File&) const = default;
};

json::ReadStatus read_value(const json::Value& v, File& out);

struct Event {
  // An agent is about to change files.
  struct Intent {
    std::string summary;
    std::vector<std::string> paths;
    std::optional<std::uint64_t> expires;  // Unix time
    std::optional<std::uint64_t> lasts;    // seconds from the carrying message's time
    bool operator==(const Intent&) const = default;
  };
  // Files with uncommitted changes in a worktree.
  struct Working {
    std::vector<std::string> paths;
    bool continued = false;
    std::optional<std::string> worktree;
    std::optional<std::string> branch;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> part;  // [i, n], i from 1
    bool operator==(const Working&) const = default;
  };
  struct Commit {
    std::string branch;
    std::string sha;
    std::string subject;
    std::vector<std::string> paths;
    bool operator==(const Commit&) const = default;
  };
  struct Push {
    std::string branch;
    std::string head;
    bool forced = false;
    std::vector<std::string> subjects;
    std::vector<std::string> paths;
    std::optional<std::string> base;
    LineRanges lines;
    bool operator==(const Push&) const = default;
  };
  struct Text {
    std::string body;
    bool operator==(const Text&) const = default;
  };
  struct Query {
    std::string id;
    std::optional<std::string> to;
    std::string text;
    bool operator==(const Query&) const = default;
  };
  struct Answer {
    std::string query;
    std::optional<std::string> to;
    std::string text;
    bool operator==(const Answer&) const = default;
  };
  using File = proto::File;
  struct Custom {
    std::string kind;
    json::Value data;  // null when none
    std::string text;
    bool operator==(const Custom&) const = default;
  };

  using Variant = std::variant<Intent, Working, Commit, Push, Text, Query, Answer, File, Custom>;
  // Wire names of "type", in the order of the variants.
  static constexpr std::string_view TYPES[] = {"intent", "working", "commit", "push", "text",
                                               "query",  "answer",  "file",   "custom"};

  Variant value;

  Event() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, Event>)
  Event(T&& v) : value(std::forward<T>(v)) {}

  // The wire name of this event's type.
  [[nodiscard]] std::string_view type_name() const { return TYPES[value.index()]; }
  template <class T>
  [[nodiscard]] const T* get() const {
    return std::get_if<T>(&value);
  }

  // Appends the compact JSON object, "type" first.
  void to_json(std::string& out) const;
  [[nodiscard]] std::string to_json() const;
  static json::ReadResult<Event> from_json(std::string_view text);
  static json::ReadResult<Event> from_value(const json::Value& v);

  // The readable line for people and for clients that do not read events.
  [[nodiscard]] std::string text() const;

  bool operator==(const Event&) const = default;
};

json::ReadStatus read_value(const json::Value& v, Event& out);

// "a, b, c" for up to three paths, then "a, b, c and 2 more".
std::string paths_summary(std::span<const std::string> paths);

// Debug forms: `File { url: "…", … }`, `Text { body: "…" }`, `File(File { … })`.
std::string to_debug(const File& file);
std::string to_debug(const Event& event);
void PrintTo(const File& file, std::ostream* os);
void PrintTo(const Event& event, std::ostream* os);

}  // namespace velk::proto

VELK_PROTO_DEBUG_FORMATTER(velk::proto::File);
VELK_PROTO_DEBUG_FORMATTER(velk::proto::Event);
