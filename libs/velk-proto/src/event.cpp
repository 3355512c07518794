/*
 * Converts events between their typed form and JSON, and words them as one readable line. Writing
 * and wording both visit the variant and let overload resolution pick the function for the active
 * alternative. Reading goes the other way: the "type" tag is turned into an index, the index into
 * an alternative, and a record reader then fills that alternative's fields. A change to a field
 * therefore has to be made in the matching write_fields and read_fields.
 */
#include "velk/proto/event.hpp"

#include <fmt/format.h>

#include <limits>

namespace velk::proto {

using json::ObjectWriter;
using json::ReadResult;
using json::ReadStatus;
using json::RecordReader;
using json::Value;

// ---- writing --------------------------------------------------------------

namespace {

void write_pair(std::string& out, const std::pair<std::uint32_t, std::uint32_t>& p) {
  fmt::format_to(std::back_inserter(out), "[{},{}]", p.first, p.second);
}

// The write_fields overloads add members to an object that the caller has already opened and that
// already holds "type".
void write_fields(ObjectWriter& w, const Event::Intent& e) {
  w.field("summary", e.summary).field("paths", e.paths).optional("expires", e.expires).optional("lasts", e.lasts);
}

void write_fields(ObjectWriter& w, const Event::Working& e) {
  w.field("paths", e.paths);
  // Written only when true; the reader lists it as defaulted, so leaving it out is not an error.
  if (e.continued) w.field("continued", true);
  w.optional("worktree", e.worktree).optional("branch", e.branch);
  if (e.part) write_pair(w.key("part"), *e.part);
}

void write_fields(ObjectWriter& w, const Event::Commit& e) {
  w.field("branch", e.branch).field("sha", e.sha).field("subject", e.subject);
  // An empty list is left out here and is not required on reading, whereas the paths of Intent and
  // Working are written even when empty.
  if (!e.paths.empty()) w.field("paths", e.paths);
}

void write_fields(ObjectWriter& w, const Event::Push& e) {
  w.field("branch", e.branch).field("head", e.head).field("forced", e.forced);
  if (!e.subjects.empty()) w.field("subjects", e.subjects);
  if (!e.paths.empty()) w.field("paths", e.paths);
  w.optional("base", e.base);
  if (e.lines.empty()) return;
  // A nested object keyed by path. key() returns the shared output string, so the inner writer
  // continues right after the colon. Ranges (1,4) and (9,9) of a.c come out as
  // "a.c":[[1,4],[9,9]].
  ObjectWriter lines(w.key("lines"));
  for (const auto& [path, ranges] : e.lines) {
    std::string& out = lines.key(path);
    out.push_back('[');
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      if (i > 0) out.push_back(',');
      write_pair(out, ranges[i]);
    }
    out.push_back(']');
  }
}

void write_fields(ObjectWriter& w, const Event::Text& e) { w.field("body", e.body); }

void write_fields(ObjectWriter& w, const Event::Query& e) {
  w.field("id", e.id).optional("to", e.to).field("text", e.text);
}

void write_fields(ObjectWriter& w, const Event::Answer& e) {
  w.field("query", e.query).optional("to", e.to).field("text", e.text);
}

void write_fields(ObjectWriter& w, const File& f) {
  w.field("url", f.url).field("name", f.name).field("mime", f.mime).field("size", f.size);
  w.optional("width", f.width).optional("height", f.height).optional("duration_ms", f.duration_ms);
}

void write_fields(ObjectWriter& w, const Event::Custom& e) {
  w.field("kind", e.kind);
  // Null data counts as absent, so an explicit null in received JSON is not written back.
  if (!e.data.is_null()) w.field("data", e.data);
  w.field("text", e.text);
}

}  // namespace

// Appends to out without clearing it, so an event can be written inside a larger text. The tag
// goes first, ahead of the alternative's own members.
void Event::to_json(std::string& out) const {
  ObjectWriter w(out);
  w.field("type", type_name());
  std::visit([&w](const auto& e) { write_fields(w, e); }, value);
}

std::string Event::to_json() const {
  std::string out;
  to_json(out);
  return out;
}

// ---- reading --------------------------------------------------------------

namespace {

// Each reader skips "type": the tag of an event, and ignored in a lone File.
ReadStatus read_fields(const Value& v, Event::Intent& e) {
  return RecordReader("Intent")
      .required("summary", e.summary)
      .required("paths", e.paths)
      .optional("expires", e.expires)
      .optional("lasts", e.lasts)
      .skip("type")
      .read(v);
}

ReadStatus read_fields(const Value& v, Event::Working& e) {
  return RecordReader("Working")
      .required("paths", e.paths)
      .defaulted("continued", e.continued)
      .optional("worktree", e.worktree)
      .optional("branch", e.branch)
      .optional("part", e.part)
      .skip("type")
      .read(v);
}

ReadStatus read_fields(const Value& v, Event::Commit& e) {
  return RecordReader("Commit")
      .required("branch", e.branch)
      .required("sha", e.sha)
      .required("subject", e.subject)
      .defaulted("paths", e.paths)
      .skip("type")
      .read(v);
}

ReadStatus read_fields(const Value& v, Event::Push& e) {
  return RecordReader("Push")
      .required("branch", e.branch)
      .required("head", e.head)
      .required("forced", e.forced)
      .defaulted("subjects", e.subjects)
      .defaulted("paths", e.paths)
      .optional("base", e.base)
      .defaulted("lines", e.lines)
      .skip("type")
      .read(v);
}

ReadStatus read_fields(const Value& v, Event::Text& e) {
  return RecordReader("Text").required("body", e.body).skip("type").read(v);
}

ReadStatus read_fields(const Value& v, Event::Query& e) {
  return RecordReader("Query")
      .required("id", e.id)
      .optional("to", e.to)
      .required("text", e.text)
      .skip("type")
      .read(v);
}

ReadStatus read_fields(const Value& v, Event::Answer& e) {
  return RecordReader("Answer")
      .required("query", e.query)
      .optional("to", e.to)
      .required("text", e.text)
      .skip("type")
      .read(v);
}

ReadStatus read_fields(const Value& v, File& f) {
  return RecordReader("File")
      .required("url", f.url)
      .required("name", f.name)
      .required("mime", f.mime)
      .required("size", f.size)
      .optional("width", f.width)
      .optional("height", f.height)
      .optional("duration_ms", f.duration_ms)
      .skip("type")
      .read(v);
}

ReadStatus read_fields(const Value& v, Event::Custom& e) {
  return RecordReader("Custom")
      .required("kind", e.kind)
      .defaulted("data", e.data)
      .required("text", e.text)
      .skip("type")
      .read(v);
}

template <std::size_t I = 0>
ReadResult<Event> read_variant(const Value& v, std::size_t index) {
  // Has to be if constexpr: one step past the last alternative, variant_alternative_t would not
  // compile.
  if constexpr (I < std::variant_size_v<Event::Variant>) {
    if (index != I) return read_variant<I + 1>(v, index);
    // The braces value-initialize the record, so plain fields have a defined value before the
    // reader touches them.
    std::variant_alternative_t<I, Event::Variant> e{};
    if (auto r = read_fields(v, e); !r) return std::unexpected(std::move(r.error()));
    return Event(std::move(e));
  } else {
    return std::unexpected(json::ReadError{"unknown event type", {}, v.end_offset(), {}});
  }
}

}  // namespace

// Reads into a local first, because a record reader fills fields as it goes; on failure out keeps
// its old value.
ReadStatus read_value(const Value& v, File& out) {
  File f;
  if (auto r = read_fields(v, f); !r) return r;
  out = std::move(f);
  return {};
}

ReadResult<File> File::from_json(std::string_view text) { return json::read_text<File>(text); }

// The tag is checked before the other members, so a wrong type is reported ahead of a bad field.
// read_variant then goes through the same object again, with "type" skipped.
ReadResult<Event> Event::from_value(const Value& v) {
  auto index = json::read_tag(v, "Event", "type", TYPES);
  if (!index) return std::unexpected(std::move(index.error()));
  return read_variant(v, *index);
}

ReadResult<Event> Event::from_json(std::string_view text) { return json::read_text<Event>(text); }

// As with File, out is replaced only after the whole event has been read.
ReadStatus read_value(const Value& v, Event& out) {
  auto e = Event::from_value(v);
  if (!e) return std::unexpected(std::move(e.error()));
  out = std::move(*e);
  return {};
}

// ---- readable line --------------------------------------------------------

std::string paths_summary(std::span<const std::string> paths) {
  std::string out;
  // Up to three paths are named and the rest counted: five give "a, b, c and 2 more", exactly
  // three give no count, none gives an empty string.
  std::size_t shown = std::min<std::size_t>(paths.size(), 3);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += ", ";
    out += paths[i];
  }
  if (paths.size() > 3) fmt::format_to(std::back_inserter(out), " and {} more", paths.size() - 3);
  return out;
}

namespace {

// The line_of overloads word the event without saying who sent it. Where paths may be empty they
// are checked first, since paths_summary() would leave a gap in the sentence.
std::string line_of(const Event::Intent& e) {
  if (e.paths.empty()) return "intends: " + e.summary;
  return fmt::format("about to change {}: {}", paths_summary(e.paths), e.summary);
}

std::string line_of(const Event::Working& e) {
  if (e.paths.empty()) return "has no uncommitted changes";
  return "working on " + paths_summary(e.paths);
}

std::string line_of(const Event::Commit& e) { return fmt::format("committed on {}: {}", e.branch, e.subject); }

std::string line_of(const Event::Push& e) {
  std::string out = fmt::format("{} {}", e.forced ? "force-pushed" : "pushed", e.branch);
  if (e.subjects.size() == 1) {
    out += ": " + e.subjects.front();
  } else if (e.subjects.size() > 1) {
    // With several subjects the last in the list is shown and the others counted: subjects A, B, C
    // on main give "pushed main: C and 2 more".
    fmt::format_to(std::back_inserter(out), ": {} and {} more", e.subjects.back(), e.subjects.size() - 1);
  }
  return out;
}

std::string line_of(const Event::Text& e) { return e.body; }
std::string line_of(const Event::Query& e) { return "asks: " + e.text; }
std::string line_of(const Event::Answer& e) { return "answers: " + e.text; }
std::string line_of(const File& f) { return fmt::format("shared {}: {}", f.name, f.url); }
std::string line_of(const Event::Custom& e) { return e.text; }

}  // namespace

// The generic lambda is compiled for each alternative, so a new one without a line_of overload
// stops the build.
std::string Event::text() const {
  return std::visit([](const auto& e) { return line_of(e); }, value);
}

}  // namespace velk::proto
