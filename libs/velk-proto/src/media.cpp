#include "velk/proto/media.hpp"

#include <array>

#include "record_checks.hpp"
#include "velk/proto/unicode.hpp"
#include "velk/proto/url.hpp"

namespace velk::proto {

namespace {

using json::Presence;
using json::ReadStatus;
using json::Value;

constexpr std::array<std::string_view, 2> PREVIEW_KINDS = {"text", "markdown"};

// Headers that frame the request or belong to one hop: the HTTP client sets
// them itself.
constexpr std::array<std::string_view, 8> FRAMING_HEADERS = {
    "Host", "Content-Length", "Transfer-Encoding", "Connection", "Keep-Alive", "TE", "Trailer", "Upgrade"};

bool is_tchar(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool has_control_but_tab(std::string_view text) {
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
  }
  return false;
}

bool is_framing_header(std::string_view name) {
  for (std::string_view f : FRAMING_HEADERS) {
    if (unicode::eq_ignore_ascii_case(name, f)) return true;
  }
  return false;
}

ReadStatus read_headers(const Value& v, std::map<std::string, std::string>& out) {
  std::map<std::string, std::string> headers;
  if (auto r = json::read_value(v, headers); !r) return r;
  // Every member is checked, a value that a later one replaces included.
  for (const json::Member& m : v.as_object()) {
    const std::string& name = m.first;
    std::string_view problem;
    if (!is_http_token(name)) {
      problem = " with a name that is not a token";
    } else if (is_framing_header(name)) {
      problem = " that frames the request";
    } else if (has_control_but_tab(m.second.as_string())) {
      problem = " with a control character in its value";
    }
    if (!problem.empty()) {
      std::string found = "header " + unicode::quote_debug(name) + std::string(problem);
      auto e = checks::refused(m.second, found, "`headers` the upload may carry");
      return std::unexpected(json::in_member(std::move(e), name));
    }
  }
  out = std::move(headers);
  return {};
}

void append_media_path(std::string& out, std::string_view before, std::string_view segment,
                       std::string_view after) {
  out += MEDIA_PATH;
  out += before;
  append_path_segment(out, segment);
  out += after;
}

}  // namespace

std::string_view wire_name(UploadPurpose purpose) {
  switch (purpose) {
    case UploadPurpose::Share:
      return "share";
    case UploadPurpose::Avatar:
      return "avatar";
    case UploadPurpose::AccountAvatar:
      break;
  }
  return "account_avatar";
}

std::string_view wire_name(PreviewKind kind) { return PREVIEW_KINDS[static_cast<std::size_t>(kind)]; }

void UploadRequest::to_json(std::string& out) const {
  json::ObjectWriter w(out);
  w.field("purpose", wire_name(purpose)).field("name", name).field("mime", mime).field("size", size);
  w.optional("channel", channel).optional("org", org);
}

std::string UploadRequest::to_json() const {
  std::string out;
  to_json(out);
  return out;
}

bool is_http_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_tchar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string avatar_path(std::string_view nick) {
  std::string out;
  append_media_path(out, "/avatar/", nick, "");
  return out;
}

std::string preview_path(std::string_view id) {
  std::string out;
  append_media_path(out, "/", id, "/preview");
  return out;
}

std::string upload_done_path(std::string_view id) {
  std::string out;
  append_media_path(out, "/", id, "/done");
  return out;
}

ReadStatus read_value(const Value& v, UploadStarted& out) {
  UploadStarted s;
  auto r = json::RecordReader("UploadStarted")
               .required("id", s.id)
               .add("url", Presence::Required,
                    [&s](const Value& x) { return checks::https_url(x, s.url); })
               .add("headers", Presence::Required, [&s](const Value& x) { return read_headers(x, s.headers); })
               .required("expires_in", s.expires_in)
               .read(v);
  if (!r) return r;
  out = std::move(s);
  return {};
}

ReadStatus read_value(const Value& v, PreviewKind& out) {
  auto i = json::read_enum(v, PREVIEW_KINDS);
  if (!i) return std::unexpected(std::move(i.error()));
  out = static_cast<PreviewKind>(*i);
  return {};
}

ReadStatus read_value(const Value& v, Preview& out) {
  Preview p;
  auto r = json::RecordReader("Preview")
               .required("kind", p.kind)
               .optional("language", p.language)
               .required("text", p.text)
               .required("html", p.html)
               .required("truncated", p.truncated)
               .read(v);
  if (!r) return r;
  out = std::move(p);
  return {};
}

json::ReadResult<UploadStarted> UploadStarted::from_json(std::string_view text) {
  return json::read_text<UploadStarted>(text);
}

json::ReadResult<Preview> Preview::from_json(std::string_view text) { return json::read_text<Preview>(text); }

}  // namespace velk::proto
