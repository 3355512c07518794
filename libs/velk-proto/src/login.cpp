#include "velk/proto/login.hpp"

#include <array>
#include <ostream>

#include "debug_form.hpp"
#include "record_checks.hpp"
#include "velk/proto/product.hpp"
#include "velk/proto/url.hpp"

namespace velk::proto {

namespace {

using json::Presence;
using json::ReadStatus;
using json::Value;

constexpr std::array<std::string_view, 4> STATUS_NAMES = {"pending", "done", "denied", "expired"};

json::RecordReader credentials_reader(Credentials& c) {
  json::RecordReader reader("Credentials");
  reader.required("server", c.server)
      .optional("account", c.account)
      .optional("nick", c.nick)
      .optional("owner", c.owner)
      .optional("realname", c.realname)
      .optional("account_id", c.account_id)
      .defaulted("orgs", c.orgs);
  return reader;
}

std::string show_account(const Account& a) { return to_debug(a); }

}  // namespace

std::string_view wire_name(LoginKind kind) { return kind == LoginKind::Machine ? "machine" : "person"; }

LoginStart LoginStart::person(std::string host) {
  LoginStart s;
  s.client = std::string(product::CLIENT_NAME) + " " + std::string(product::VERSION);
  s.host = std::move(host);
  s.kind = LoginKind::Person;
  s.orgs = true;
  return s;
}

void LoginStart::to_json(std::string& out) const {
  json::ObjectWriter w(out);
  w.field("client", client).field("host", host);
  if (kind) w.field("kind", wire_name(*kind));
  w.optional("orgs", orgs).optional("org", org).optional("machine_id", machine_id);
}

std::string LoginStart::to_json() const {
  std::string out;
  to_json(out);
  return out;
}

json::ReadResult<LoginStarted> LoginStarted::from_json(std::string_view text) { return json::read_text<LoginStarted>(text); }
json::ReadResult<LoginStatus> LoginStatus::from_json(std::string_view text) { return json::read_text<LoginStatus>(text); }

std::string login_poll_path(std::string_view id) {
  std::string out(LOGIN_PATH);
  out += '/';
  append_path_segment(out, id);
  return out;
}

ReadStatus read_value(const Value& v, LoginStarted& out) {
  LoginStarted s;
  auto r = json::RecordReader("LoginStarted")
               .required("id", s.id)
               .required("code", s.code)
               .add("url", Presence::Required,
                    [&s](const Value& x) { return checks::https_url(x, s.url); })
               .required("expires_in", s.expires_in)
               .required("interval", s.interval)
               .read(v);
  if (!r) return r;
  out = std::move(s);
  return {};
}

ReadStatus read_value(const Value& v, OrgCredentials& out) {
  OrgCredentials o;
  auto r = json::RecordReader("OrgCredentials")
               .required("name", o.name)
               .required("server", o.server)
               .optional("account", o.account)
               .optional("nick", o.nick)
               .optional("owner", o.owner)
               .optional("realname", o.realname)
               .read(v);
  if (!r) return r;
  out = std::move(o);
  return {};
}

ReadStatus read_value(const Value& v, Credentials& out) {
  Credentials c;
  if (auto r = credentials_reader(c).read(v); !r) return r;
  out = std::move(c);
  return {};
}

ReadStatus read_value(const Value& v, LoginStatus& out) {
  auto tag = json::read_tag(v, "LoginStatus", "status", STATUS_NAMES);
  if (!tag) return std::unexpected(std::move(tag.error()));
  switch (*tag) {
    case 0:
      out.value = LoginStatus::Pending{};
      return {};
    case 1: {
      Credentials c;
      if (auto r = credentials_reader(c).skip("status").read(v); !r) return r;
      out.value = LoginStatus::Done{std::move(c)};
      return {};
    }
    case 2:
      out.value = LoginStatus::Denied{};
      return {};
    default:
      out.value = LoginStatus::Expired{};
      return {};
  }
}

std::string to_debug(const LoginStart& start) {
  return debug::Fields("LoginStart")
      .text("client", start.client)
      .text("host", start.host)
      .raw("kind", start.kind ? (*start.kind == LoginKind::Machine ? "Some(Machine)" : "Some(Person)") : "None")
      .raw("orgs", start.orgs ? (*start.orgs ? "Some(true)" : "Some(false)") : "None")
      .text("org", start.org)
      .text("machine_id", start.machine_id)
      .done();
}

std::string to_debug(const LoginStarted& started) {
  return debug::Fields("LoginStarted")
      .hidden("id")
      .hidden("code")
      .text("url", started.url)
      .number("expires_in", started.expires_in)
      .number("interval", started.interval)
      .done();
}

std::string to_debug(const OrgCredentials& org) {
  return debug::Fields("OrgCredentials")
      .text("name", org.name)
      .raw("server", to_debug(org.server))
      .raw("account", debug::optional(org.account, show_account))
      .text("nick", org.nick)
      .text("owner", org.owner)
      .text("realname", org.realname)
      .done();
}

std::string to_debug(const Credentials& credentials) {
  std::string orgs = "[";
  for (const OrgCredentials& o : credentials.orgs) {
    if (orgs.size() > 1) orgs += ", ";
    orgs += to_debug(o);
  }
  orgs += "]";
  return debug::Fields("Credentials")
      .raw("server", to_debug(credentials.server))
      .raw("account", debug::optional(credentials.account, show_account))
      .text("nick", credentials.nick)
      .text("owner", credentials.owner)
      .text("realname", credentials.realname)
      .text("account_id", credentials.account_id)
      .raw("orgs", orgs)
      .done();
}

std::string to_debug(const LoginStatus& status) {
  struct Show {
    std::string operator()(const LoginStatus::Pending&) const { return "Pending"; }
    std::string operator()(const LoginStatus::Done& d) const { return "Done(" + to_debug(d.credentials) + ")"; }
    std::string operator()(const LoginStatus::Denied&) const { return "Denied"; }
    std::string operator()(const LoginStatus::Expired&) const { return "Expired"; }
  };
  return std::visit(Show{}, status.value);
}

void PrintTo(const LoginStart& start, std::ostream* os) { *os << to_debug(start); }
void PrintTo(const LoginStarted& started, std::ostream* os) { *os << to_debug(started); }
void PrintTo(const OrgCredentials& org, std::ostream* os) { *os << to_debug(org); }
void PrintTo(const Credentials& credentials, std::ostream* os) { *os << to_debug(credentials); }
void PrintTo(const LoginStatus& status, std::ostream* os) { *os << to_debug(status); }

}  // namespace velk::proto
