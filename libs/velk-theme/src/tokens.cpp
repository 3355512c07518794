/*
 * Reads the JSON token document into a Tokens value and hands out one shared copy for the process.
 * The parser sends its events to a Reader, which keeps a stack of open objects and lists. Tables
 * of fields name the members of each record, and slot_of turns a table position into the address
 * to fill, so the same code checks and stores every record. The first error stops the parser, and
 * parse_tokens puts "tokens.json" in front of it. tokens() keeps the outcome of a single read, or
 * ends the program if that read failed.
 */
#include "velk/theme/tokens.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "velk/proto/unicode.hpp"
#include "test_hooks.hpp"

namespace velk::theme {

using proto::Error;
using proto::Result;

namespace {

// The value of one hex digit, or -1 for another character; 'b' gives 1 + 10 = 11.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The records of the document and the kinds of their members.
enum class Rec : std::uint8_t { Root, Colors, Pair, Type, Logo, Part };
// A kind settles both which JSON value is accepted and which C++ type the slot's untyped pointer
// leads to. Color is a JSON string stored as an Rgb.
enum class Kind : std::uint8_t { Record, Parts, Text, Float, U8, U16, Color };

struct Field {
  std::string_view name;
  Kind kind;
  Rec rec = Rec::Root;  // for Record members
};

// The order of each table matters: a position found here is also the index slot_of uses to pick
// the member to fill.
constexpr Field ROOT_FIELDS[] = {
    {"colors", Kind::Record, Rec::Colors}, {"type", Kind::Record, Rec::Type}, {"logo", Kind::Record, Rec::Logo}};
// Taken from TOKEN_NAMES, so a position here is also the index that Colors::operator[] takes.
constexpr auto COLOR_FIELDS = [] {
  std::array<Field, TOKEN_COUNT> fields{};
  for (std::size_t i = 0; i < TOKEN_COUNT; ++i) fields[i] = {TOKEN_NAMES[i], Kind::Record, Rec::Pair};
  return fields;
}();
constexpr Field PAIR_FIELDS[] = {{"dark", Kind::Color}, {"light", Kind::Color}};
constexpr Field TYPE_FIELDS[] = {
    {"family", Kind::Text},          {"fallback", Kind::Text},          {"ui", Kind::Text},
    {"ui-fallback", Kind::Text},     {"label-case", Kind::Text},        {"label-tracking-em", Kind::Float},
    {"radius-px", Kind::U8},         {"button", Kind::Text},
};
constexpr Field LOGO_FIELDS[] = {
    {"wordmark", Kind::Parts},     {"icon", Kind::Parts},           {"wordmark-weight", Kind::U16},
    {"wordmark-tracking-em", Kind::Float}, {"icon-mark-side", Kind::Float}, {"favicon-mark-side", Kind::Float},
};
constexpr Field PART_FIELDS[] = {{"text", Kind::Text}, {"role", Kind::Text}};

std::span<const Field> fields_of(Rec rec) {
  switch (rec) {
    case Rec::Root: return ROOT_FIELDS;
    case Rec::Colors: return COLOR_FIELDS;
    case Rec::Pair: return PAIR_FIELDS;
    case Rec::Type: return TYPE_FIELDS;
    case Rec::Logo: return LOGO_FIELDS;
    case Rec::Part: return PART_FIELDS;
  }
  return {};
}

// Where the next value goes: its kind and the object it fills.
struct Slot {
  Kind kind;
  Rec rec;
  // Points to the type that kind stands for, such as std::string for Text or Rgb for Color. The
  // casts in Reader depend on that match, and the compiler can't check it.
  void* target;
};

// Finds member i of a record by table position. For Type, position 6 is "radius-px" of kind U8,
// and entry 6 of the pointer array is radius_px, a std::uint8_t. Reordering only one of the two
// would write through a pointer of the wrong type.
Slot slot_of(Rec rec, void* record, std::size_t i) {
  const Field& f = fields_of(rec)[i];
  void* p = nullptr;
  switch (rec) {
    case Rec::Root: {
      auto* t = static_cast<Tokens*>(record);
      void* members[] = {&t->colors, &t->type, &t->logo};
      p = members[i];
      break;
    }
    case Rec::Colors: p = &(*static_cast<Colors*>(record))[i]; break;
    case Rec::Pair: {
      auto* t = static_cast<Pair*>(record);
      p = i == 0 ? &t->dark : &t->light;
      break;
    }
    case Rec::Type: {
      auto* t = static_cast<Type*>(record);
      void* members[] = {&t->family,     &t->fallback,          &t->ui,        &t->ui_fallback,
                         &t->label_case, &t->label_tracking_em, &t->radius_px, &t->button};
      p = members[i];
      break;
    }
    case Rec::Logo: {
      auto* t = static_cast<Logo*>(record);
      void* members[] = {&t->wordmark,       &t->icon, &t->wordmark_weight, &t->wordmark_tracking_em,
                         &t->icon_mark_side, &t->favicon_mark_side};
      p = members[i];
      break;
    }
    case Rec::Part: {
      auto* t = static_cast<WordmarkPart*>(record);
      p = i == 0 ? static_cast<void*>(&t->text) : &t->role;
      break;
    }
  }
  return {f.kind, f.rec, p};
}

std::string_view expected_text(Kind kind) {
  switch (kind) {
    case Kind::Record: return "expected an object";
    case Kind::Parts: return "expected an array";
    case Kind::Text:
    case Kind::Color: return "expected a string";
    case Kind::Float: return "expected a number";
    case Kind::U8: return "expected an integer from 0 to 255";
    case Kind::U16: return "expected an integer from 0 to 65535";
  }
  return "unexpected value";
}

// A JSON number as the SAX reader hands it over.
struct Number {
  // Tells which one of u, i and d holds the value.
  enum { Unsigned, Negative, Fraction } form;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0;
};

// Fills a Tokens from nlohmann's SAX events, checking each member against
// its record's table. The first error stops the reading.
class Reader {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  explicit Reader(Tokens& out) : out_(out) {}

  std::optional<Error> error;

  bool null() { return mismatch(); }
  bool boolean(bool) { return mismatch(); }
  bool binary(binary_t&) { return mismatch(); }
  bool number_integer(number_integer_t v) {
    // Turns a signed value that isn't negative into the unsigned form, so the range check for U8
    // and U16 has one form to accept.
    if (v >= 0) return number({.form = Number::Unsigned, .u = static_cast<std::uint64_t>(v)});
    return number({.form = Number::Negative, .i = v});
  }
  bool number_unsigned(number_unsigned_t v) { return number({.form = Number::Unsigned, .u = v}); }
  bool number_float(number_float_t v, const string_t&) { return number({.form = Number::Fraction, .d = v}); }

  bool string(string_t& s) {
    // next() must run once for each stored value, because inside a list it also adds the element.
    Slot slot = next();
    if (slot.kind == Kind::Text) {
      *static_cast<std::string*>(slot.target) = std::move(s);
      return true;
    }
    if (slot.kind == Kind::Color) {
      auto rgb = parse_rgb(s);
      if (!rgb) return fail(rgb.error());
      *static_cast<Rgb*>(slot.target) = *rgb;
      return true;
    }
    return mismatch();
  }

  bool start_object(std::size_t) {
    Slot slot = next();
    if (slot.kind != Kind::Record) return mismatch();
    // The path has to be made before the push, since child_path() reads the frame on top, which is
    // still the parent.
    std::string path = child_path();
    stack_.push_back({.rec = slot.rec, .target = slot.target, .path = std::move(path)});
    return true;
  }

  // Looks the name up in the open record's table and remembers its position, which next() then
  // uses for the value that follows.
  bool key(string_t& name) {
    Frame& f = stack_.back();
    auto fields = fields_of(f.rec);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name != name) continue;
      // Each member has one bit in seen; the largest record has 24 members, so 32 bits are enough.
      // The record's own path is passed, as f.current still points to the member before this one.
      if (f.seen & (1u << i)) return fail(Error(fmt("member \"", name, "\" given twice")), f.path);
      f.seen |= 1u << i;
      f.current = i;
      return true;
    }
    // Lists the allowed names in table order, for example "dark", "light" in a colour pair.
    std::string expected;
    for (const Field& field : fields) expected += fmt(expected.empty() ? "" : ", ", "\"", field.name, "\"");
    return fail(Error(fmt("undeclared member \"", name, "\"; expected ", expected)), f.path);
  }

  bool end_object() {
    Frame& f = stack_.back();
    auto fields = fields_of(f.rec);
    // Members may come in any order; the first one missing in table order is reported.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!(f.seen & (1u << i))) return fail(Error(fmt("missing member \"", fields[i].name, "\"")), f.path);
    }
    stack_.pop_back();
    return true;
  }

  bool start_array(std::size_t) {
    Slot slot = next();
    // Only "wordmark" and "icon" have this kind, so a list is always a vector of WordmarkPart.
    if (slot.kind != Kind::Parts) return mismatch();
    std::string path = child_path();
    stack_.push_back({.array = true, .target = slot.target, .path = std::move(path)});
    return true;
  }

  // No least length is asked for: an empty list is accepted and leaves the vector empty.
  bool end_array() {
    stack_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) {
    // nlohmann's texts begin with "[json.exception.parse_error.101] ".
    std::string_view text = e.what();
    // Cuts the library's prefix whatever the exception's kind and number, and keeps a text without
    // that prefix whole.
    if (auto end = text.find("] "); text.starts_with("[json.exception.") && end != std::string_view::npos) {
      text.remove_prefix(end + 2);
    }
    error = Error(std::string(text));
    return false;
  }

 private:
  // One open object or list. For an object, seen and current follow its keys; for a list, count
  // follows its elements.
  struct Frame {
    Rec rec = Rec::Root;
    bool array = false;  // a list of WordmarkPart
    void* target = nullptr;
    std::uint32_t seen = 0;
    std::size_t current = 0;  // the member of the last key
    std::size_t count = 0;    // elements so far, in a list
    std::string path;
  };

  template <class... T>
  static std::string fmt(const T&... parts) {
    std::string s;
    (s.append(parts), ...);
    return s;
  }

  // The slot of the value that comes next.
  Slot next() {
    // With nothing open, the value is the document itself, which must be an object.
    if (stack_.empty()) return {Kind::Record, Rec::Root, &out_};
    Frame& f = stack_.back();
    if (f.array) {
      auto* list = static_cast<std::vector<WordmarkPart>*>(f.target);
      // Growing the vector may move the earlier elements. That does no harm, because their frames
      // are closed by now and no pointer to them is left on the stack.
      list->emplace_back();
      ++f.count;
      return {Kind::Record, Rec::Part, &list->back()};
    }
    return slot_of(f.rec, f.target, f.current);
  }

  // The path of the value next() handed out last ("colors.ground.dark").
  [[nodiscard]] std::string child_path() const {
    if (stack_.empty()) return {};
    const Frame& f = stack_.back();
    if (f.array) return fmt(f.path, "[", std::to_string(f.count - 1), "]");
    std::string_view name = fields_of(f.rec)[f.current].name;
    return f.path.empty() ? std::string(name) : fmt(f.path, ".", name);
  }

  // An error about the value next() handed out last.
  bool fail(Error e) { return fail(std::move(e), child_path()); }
  bool fail(Error e, const std::string& where) {
    // The document itself has an empty path, so its error gets no context here.
    error = where.empty() ? std::move(e) : std::move(e).context(where);
    return false;
  }

  // A value of the wrong kind for its slot (next() has been called).
  bool mismatch() { return fail(Error(std::string(expected_text(last_kind())))); }

  // Makes the same choice as next() but changes nothing; calling next() again would add a second
  // element to a list.
  [[nodiscard]] Kind last_kind() const {
    if (stack_.empty()) return Kind::Record;
    const Frame& f = stack_.back();
    if (f.array) return Kind::Record;
    return fields_of(f.rec)[f.current].kind;
  }

  bool number(const Number& n) {
    Slot slot = next();
    switch (slot.kind) {
      case Kind::U8:
      case Kind::U16: {
        std::uint64_t max = slot.kind == Kind::U8 ? 255 : 65535;
        // The form counts as well as the value: 3 fits a U8, but 3.0 arrives as a fraction and is
        // refused, as are -1 and 256.
        if (n.form != Number::Unsigned || n.u > max) return mismatch();
        if (slot.kind == Kind::U8) {
          *static_cast<std::uint8_t*>(slot.target) = static_cast<std::uint8_t>(n.u);
        } else {
          *static_cast<std::uint16_t*>(slot.target) = static_cast<std::uint16_t>(n.u);
        }
        return true;
      }
      case Kind::Float: {
        double d = n.form == Number::Unsigned   ? static_cast<double>(n.u)
                   : n.form == Number::Negative ? static_cast<double>(n.i)
                                                : n.d;
        // Written as a negated <= so that NaN would be refused too. A value such as 1e39 is a
        // valid double but above the float maximum of about 3.4e38, and converting it would be
        // undefined.
        if (!(std::fabs(d) <= std::numeric_limits<float>::max())) {
          return fail(Error("beyond the range of a 32-bit float"));
        }
        *static_cast<float*>(slot.target) = static_cast<float>(d);
        return true;
      }
      default: return mismatch();
    }
  }

  Tokens& out_;
  std::vector<Frame> stack_;
};

std::string_view replaced_document;
// A flag of its own lets an empty text count as a replacement.
bool document_replaced = false;
std::atomic<std::size_t> reads{0};

Result<Tokens> read_guarded_document() {
  reads.fetch_add(1, std::memory_order_relaxed);
  return parse_tokens(document_replaced ? replaced_document : builtin_document());
}

// The document is part of the program: a broken one ends it. The message
// already begins "tokens.json: ".
[[noreturn]] void stop(const Error& e) {
  std::string message = e.display();
  std::fprintf(stderr, "%s\n", message.c_str());
  // _Exit runs no destructors or exit handlers and need not flush streams, so all open output
  // streams are flushed first.
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace

Result<Rgb> parse_rgb(std::string_view text) {
  auto bad = [&] { return proto::fail(std::string(text) + " isn't #RRGGBB"); };
  // The length is tested first, so text[0] and the six digits read below exist.
  if (text.size() != 7 || text[0] != '#') return bad();
  int v[6];
  for (std::size_t i = 0; i < 6; ++i) {
    v[i] = hex_digit(text[i + 1]);
    if (v[i] < 0) return bad();
  }
  // Joins two digits into a byte: "#1A2b3C" gives the digits 1, 10, 2, 11, 3, 12 and so the bytes
  // 26, 43 and 60.
  auto byte = [&](int i) { return static_cast<std::uint8_t>(v[i] * 16 + v[i + 1]); };
  return Rgb{byte(0), byte(2), byte(4)};
}

Result<Tokens> parse_tokens(std::string_view text) {
  Tokens out;
  Reader reader(out);
  // Strict mode makes anything but white space after the closing brace an error. On failure the
  // partly filled out is dropped.
  bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json,
                                      /*strict=*/true);
  if (!ok) return proto::fail(reader.error.value_or(Error("unreadable document")).context("tokens.json"));
  return out;
}

Result<Tokens> parse_tokens() { return parse_tokens(builtin_document()); }

const Tokens& tokens() {
  // The language runs this initialiser once, even when several threads arrive together; the others
  // wait for it.
  static const Result<Tokens> cell = read_guarded_document();
  if (!cell) stop(cell.error());
  return *cell;
}

std::string Tokens::label(std::string_view text) { return proto::unicode::to_upper(text); }

// With the template "[ {} ]" and the label "Send", the loop appends "[ " and "Send", then the rest
// " ]" follows. Only the template is searched, so a "{}" inside the label stays as text. A
// template without "{}" comes back unchanged, without the label.
std::string Tokens::button(std::string_view label) const {
  std::string_view tpl = type.button;
  std::string out;
  out.reserve(tpl.size() + label.size());
  for (std::size_t at = tpl.find("{}"); at != std::string_view::npos; at = tpl.find("{}")) {
    out.append(tpl.substr(0, at)).append(label);
    // Steps over the two characters of "{}", so the next search starts behind them.
    tpl.remove_prefix(at + 2);
  }
  out.append(tpl);
  return out;
}

namespace test_hooks {
void replace_document(std::string_view text) {
  // Keeps only a view of the text, not a copy.
  replaced_document = text;
  document_replaced = true;
}
std::size_t document_reads() { return reads.load(std::memory_order_relaxed); }
}  // namespace test_hooks

}  // namespace velk::theme
