/*
 * Reads release records out of JSON and looks one up by platform. Each reader fills a local record
 * and moves it to the output only after the whole read succeeds, so a failed read leaves the
 * caller's value as it was. The download address must be absolute https, checked while its member
 * is read.
 */
#include "velk/proto/release.hpp"

#include "record_checks.hpp"

namespace velk::proto {

using json::Presence;
using json::ReadStatus;
using json::Value;

ReadStatus read_value(const Value& v, Download& out) {
  Download d;
  auto r = json::RecordReader("Download")
               .add("url", Presence::Required,
                    [&d](const Value& x) { return checks::https_url(x, d.url); })
               .required("sha256", d.sha256)
               .read(v);
  if (!r) return r;
  out = std::move(d);
  return {};
}

ReadStatus read_value(const Value& v, Release& out) {
  Release rel;
  auto r = json::RecordReader("Release")
               .required("version", rel.version)
               .required("appimage", rel.appimage)
               .required("tarball", rel.tarball)
               .read(v);
  if (!r) return r;
  out = std::move(rel);
  return {};
}

ReadStatus read_value(const Value& v, Latest& out) {
  Latest l;
  if (auto r = json::RecordReader("Latest").defaulted("platforms", l.platforms).read(v); !r) return r;
  out = std::move(l);
  return {};
}

json::ReadResult<Latest> Latest::from_json(std::string_view text) { return json::read_text<Latest>(text); }

// Gives back a copy, so the result stays usable after this Latest is gone; an unknown platform
// gives nullopt.
std::optional<Release> Latest::release(std::string_view platform) const {
  auto it = platforms.find(std::string(platform));
  if (it == platforms.end()) return std::nullopt;
  return it->second;
}

}  // namespace velk::proto
