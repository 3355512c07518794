/*
 * Writes files, events and messages in a debug form meant for people, not for parsing. The
 * write_debug overloads append to a caller's string, an event being dispatched on its active
 * alternative; the to_debug functions return the same text as a string, and the PrintTo functions
 * send that to a stream. Unlike the JSON writer, this form passes on each field even when it is
 * empty or false.
 */
#include "velk/proto/event_debug.hpp"

#include <ostream>

#include "velk/proto/debug.hpp"

namespace velk::proto {

using debug::RecordWriter;

void write_debug(std::string& out, const File& f) {
  // The writer is a temporary, so it is gone by the end of the statement and nothing else can be
  // appended to out while it is at work.
  RecordWriter(out, "File")
      .field("url", f.url)
      .field("name", f.name)
      .field("mime", f.mime)
      .field("size", f.size)
      .field("width", f.width)
      .field("height", f.height)
      .field("duration_ms", f.duration_ms);
}

namespace {

// Visitor with one overload per alternative of Event. It holds only a reference to the output, so
// it must not outlive that string.
struct EventDebug {
  std::string& out;

  void operator()(const Event::Intent& e) const {
    RecordWriter(out, "Intent")
        .field("summary", e.summary)
        .field("paths", e.paths)
        .field("expires", e.expires)
        .field("lasts", e.lasts);
  }
  void operator()(const Event::Working& e) const {
    RecordWriter(out, "Working")
        .field("paths", e.paths)
        .field("continued", e.continued)
        .field("worktree", e.worktree)
        .field("branch", e.branch)
        .field("part", e.part);
  }
  void operator()(const Event::Commit& e) const {
    RecordWriter(out, "Commit")
        .field("branch", e.branch)
        .field("sha", e.sha)
        .field("subject", e.subject)
        .field("paths", e.paths);
  }
  void operator()(const Event::Push& e) const {
    RecordWriter(out, "Push")
        .field("branch", e.branch)
        .field("head", e.head)
        .field("forced", e.forced)
        .field("subjects", e.subjects)
        .field("paths", e.paths)
        .field("base", e.base)
        .field("lines", e.lines);
  }
  void operator()(const Event::Text& e) const { RecordWriter(out, "Text").field("body", e.body); }
  void operator()(const Event::Query& e) const {
    RecordWriter(out, "Query").field("id", e.id).field("to", e.to).field("text", e.text);
  }
  void operator()(const Event::Answer& e) const {
    RecordWriter(out, "Answer").field("query", e.query).field("to", e.to).field("text", e.text);
  }
  void operator()(const File& f) const {
    // A file is a record of its own that also serves as an event, so its text is wrapped once more
    // to show the alternative around it.
    out += "File(";
    write_debug(out, f);
    out += ')';
  }
  void operator()(const Event::Custom& e) const {
    RecordWriter(out, "Custom").field("kind", e.kind).field("data", e.data).field("text", e.text);
  }
};

}  // namespace

void write_debug(std::string& out, const Event& event) { std::visit(EventDebug{out}, event.value); }

// The event field is itself a variant; its text comes from the Event overload above, nested in the
// message's record.
void write_debug(std::string& out, const Message& m) {
  RecordWriter(out, "Message")
      .field("v", m.v)
      .field("session", m.session)
      .field("event", m.event)
      .field("app", m.app)
      .field("name", m.name)
      .field("tool", m.tool);
}

// The records' one debug form, for log lines, error texts and test reports.
std::string to_debug(const File& file) { return debug::to_debug(file); }
std::string to_debug(const Event& event) { return debug::to_debug(event); }
std::string to_debug(const Message& message) { return debug::to_debug(message); }

// GoogleTest finds PrintTo by argument-dependent lookup, so these must stay in the namespace of
// the types they print.
void PrintTo(const File& file, std::ostream* os) { *os << to_debug(file); }
void PrintTo(const Event& event, std::ostream* os) { *os << to_debug(event); }
void PrintTo(const Message& message, std::ostream* os) { *os << to_debug(message); }

}  // namespace velk::proto
