/*
 * Works out the login dialogue with an IRC server without doing any input or output itself. The
 * caller sends the lines from start, passes each server line to handle, and gets back lines to
 * send, a failure or the finished registration. CAP LS fills offered_, the request is built from
 * it, and ACK fills acknowledged_. With a login, AUTHENTICATE comes next and CAP END waits for
 * 903. A 001 closes the dialogue, and welcome gathers the result from the collected state.
 */
#include "velk/irc/registration.hpp"

#include "velk/proto/base64.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::irc {
namespace {

using Step = RegistrationStep;
using Err = RegistrationError;

constexpr std::size_t kAuthenticateChunk = 400;
constexpr unsigned kNickRetries = 5;

Step send(std::vector<Line> lines = {}) { return Step{Step::Send{std::move(lines)}}; }
Step fail(Err e) { return Step{Step::Failed{std::move(e)}}; }

const std::string& last_param(const Line& line) {
  static const std::string empty;
  return line.params.empty() ? empty : line.params.back();
}

// A capability piece with its "-", "=" and "~" prefixes removed and anything
// from its first "=" cut off.
std::string_view cap_name(std::string_view piece) {
  std::size_t start = piece.find_first_not_of("-=~");
  // A piece made of prefixes alone has no name.
  if (start == piece.npos) return {};
  piece.remove_prefix(start);
  return piece.substr(0, piece.find('='));
}

template <class F>
void for_each_piece(std::string_view list, F f) {
  while (!list.empty()) {
    std::size_t sp = list.find(' ');
    std::string_view piece = list.substr(0, sp);
    // Two spaces in a row or one at the end yield empty pieces, which are skipped; the callbacks
    // rely on this when they read piece[0].
    if (!piece.empty()) f(piece);
    if (sp == list.npos) break;
    list.remove_prefix(sp + 1);
  }
}

// Control characters turned into spaces, white space trimmed.
std::string clean_realname(std::string_view realname) {
  std::string valid = proto::unicode::to_valid_utf8(realname);
  std::string out;
  out.reserve(valid.size());
  std::size_t pos = 0;
  while (pos < valid.size()) {
    char32_t c = proto::unicode::next_scalar(valid, pos).value_or(U'\uFFFD');
    // Line breaks and NUL would otherwise make the USER line fail validation when it is sent.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) c = U' ';
    proto::unicode::append_utf8(out, c);
  }
  return std::string(proto::unicode::trim(out));
}

const Step::Failed no_sasl_offered{Err{Err::Sasl{"the server offers no SASL"}}};
const Step::Failed sasl_refused{Err{Err::Sasl{"the server refused SASL"}}};

}  // namespace

// The case numbers follow the order of the variant's alternatives, so a reordering there has to be
// repeated here.
std::string_view SaslLogin::mechanism() const {
  switch (value.index()) {
    case 0: return "PLAIN";
    case 1: return "OAUTHBEARER";
    default: return "IRCV3BEARER";
  }
}

// Builds the raw bytes for the chosen mechanism; authenticate_lines encodes them. PLAIN repeats
// the account, once as the identity to act as and once as the one that logs in.
std::string sasl_payload(const SaslLogin& login) {
  using namespace std::string_literals;
  if (const auto* p = std::get_if<SaslLogin::Plain>(&login.value))
    return p->account + '\0' + p->account + '\0' + p->password;
  // The literal is split after \x01 because the "a" of "auth" is a hex digit and would be read as
  // part of the escape.
  if (const auto* o = std::get_if<SaslLogin::OAuthBearer>(&login.value))
    return "n,,\x01" "auth=Bearer "s + o->token + "\x01\x01";
  const auto& b = std::get<SaslLogin::IrcV3Bearer>(login.value);
  // The s suffix keeps the length of the literal; as a plain C string it would end at its first
  // NUL.
  return "\0jwt\0"s + b.token;
}

// Splits the encoded payload into chunks of 400. A chunk shorter than that marks the end, so a
// length that divides evenly needs a closing "+": 300 bytes encode to 400 characters and give one
// full line and a "+". An empty payload gives the "+" alone.
std::vector<Line> authenticate_lines(std::string_view payload) {
  std::string encoded = proto::base64::encode(payload);
  std::vector<Line> lines;
  std::string_view rest = encoded;
  while (!rest.empty()) {
    lines.push_back(Line::make("AUTHENTICATE", rest.substr(0, kAuthenticateChunk)));
    rest.remove_prefix(std::min(rest.size(), kAuthenticateChunk));
  }
  if (encoded.size() % kAuthenticateChunk == 0) lines.push_back(Line::make("AUTHENTICATE", "+"));
  return lines;
}

IrcError RegistrationError::to_irc_error() const {
  return std::visit([](const auto& e) -> IrcError { return e; }, value);
}

// current_nick_ is copied from the member nick_, not from the moved-out parameter, so nick_ has to
// be declared before it.
Registration::Registration(std::string nick, std::string user, std::string realname, std::vector<std::string> caps,
                           std::optional<std::string> server_password, std::optional<SaslLogin> sasl)
    : nick_(std::move(nick)),
      user_(std::move(user)),
      realname_(std::move(realname)),
      caps_(std::move(caps)),
      server_password_(std::move(server_password)),
      sasl_(std::move(sasl)),
      current_nick_(nick_) {}

Registration Registration::from_config(const Config& config) {
  std::optional<SaslLogin> login;
  if (config.sasl) login = SaslLogin{SaslLogin::Plain{config.sasl->account, config.sasl->password}};
  return Registration(config.nick, config.user, config.realname, config.caps, config.server_password,
                      std::move(login));
}

std::vector<Line> Registration::start() const {
  std::vector<Line> lines;
  // CAP LS goes first because it makes the server hold registration open until CAP END. PASS has
  // to come before NICK and USER.
  lines.push_back(Line::make("CAP", "LS", "302"));
  if (server_password_) lines.push_back(Line::make("PASS", *server_password_));
  lines.push_back(Line::make("NICK", current_nick_));
  std::string realname = clean_realname(realname_);
  // A name of nothing but spaces and control characters is empty after cleaning, so the nick
  // stands in for it.
  if (realname.empty()) realname = current_nick_;
  lines.push_back(Line::make("USER", user_, "0", "*", std::move(realname)));
  return lines;
}

// Picks the answer by command alone. Lines that play no part in the login give an empty Send,
// which means keep reading.
RegistrationStep Registration::handle(const Line& line) {
  const std::string& c = line.command;
  if (c == "CAP") return handle_cap(line);
  if (c == "AUTHENTICATE") return handle_authenticate(line);
  if (c == "903") {
    sasl_succeeded_ = true;
    return send({Line::make("CAP", "END")});
  }
  if (c == "902" || c == "904" || c == "905" || c == "906" || c == "907") return fail(Err{Err::Sasl{last_param(line)}});
  if (c == "433") {
    // Each refusal adds one underscore: "ana" becomes "ana_", then "ana__", up to five of them.
    // The sixth 433 fails with the last nick tried.
    if (nick_retries_ < kNickRetries) {
      ++nick_retries_;
      current_nick_ += '_';
      return send({Line::make("NICK", current_nick_)});
    }
    return fail(Err{Err::NickRejected{current_nick_}});
  }
  if (c == "432" || c == "431") return fail(Err{Err::NickRejected{current_nick_}});
  if (c == "464") return fail(Err{Err::PasswordRefused{}});
  if (c == "001") return welcome(line);
  // All parameters go back unchanged, since the server compares them with what it sent.
  if (c == "PING") return send({Line::make("PONG", line.params)});
  if (c == "ERROR") return fail(Err{Err::Closed{line.params.empty() ? std::string() : line.params[0]}});
  return send();
}

RegistrationStep Registration::handle_cap(const Line& line) {
  if (line.params.size() < 2) return send();
  const std::string& sub = line.params[1];
  if (sub == "LS") {
    saw_ls_ = true;
    // A "*" here announces further LS lines. offered_ grows over all of them, and the request
    // waits for the last.
    bool more = line.params.size() > 2 && line.params[2] == "*";
    std::string_view list;
    if (more)
      list = line.params.size() > 3 ? std::string_view(line.params[3]) : std::string_view();
    else if (line.params.size() > 2)
      list = line.params[2];
    for_each_piece(list, [&](std::string_view piece) {
      std::string_view name = cap_name(piece);
      if (!name.empty()) offered_.emplace(name);
      std::size_t eq = piece.find('=');
      // A later value for the same name replaces the earlier one. welcome looks up the one for
      // draft/multiline.
      if (eq != piece.npos) offered_values_.insert_or_assign(std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1)));
    });
    if (more) return send();
    std::string request;
    for (const std::string& cap : caps_) {
      // Asking for a capability the server didn't offer would risk a NAK, which turns down the
      // whole request.
      if (!offered_.contains(cap)) continue;
      if (!request.empty()) request += ' ';
      request += cap;
    }
    if (sasl_) {
      // A configured login is required: without the offer the attempt fails instead of going on
      // unauthenticated.
      if (!offered_.contains("sasl")) return Step{no_sasl_offered};
      if (!request.empty()) request += ' ';
      request += "sasl";
    }
    if (request.empty()) return send({Line::make("CAP", "END")});
    return send({Line::make("CAP", "REQ", std::move(request))});
  }
  if (sub == "ACK") {
    std::string_view list = line.params.size() > 2 ? std::string_view(line.params[2]) : std::string_view();
    for_each_piece(list, [&](std::string_view piece) {
      std::string name(cap_name(piece));
      if (piece[0] == '-')
        acknowledged_.erase(name);
      else
        acknowledged_.insert(std::move(name));
    });
    // With a login CAP END isn't sent yet, because it would let the server finish registration
    // before SASL has run. The 903 branch in handle sends it.
    if (sasl_) {
      if (!acknowledged_.contains("sasl")) return Step{sasl_refused};
      return send({Line::make("AUTHENTICATE", std::string(sasl_->mechanism()))});
    }
    return send({Line::make("CAP", "END")});
  }
  if (sub == "NAK") {
    // Without a login a refused request just means going on with no capabilities.
    if (sasl_) return Step{sasl_refused};
    return send({Line::make("CAP", "END")});
  }
  return send();
}

// A "+" is the server's go-ahead for the payload. Anything else is a challenge: OAuthBearer
// acknowledges the error report with a single \x01, after which the server sends its failure
// numeric, and the other mechanisms abort with "*".
RegistrationStep Registration::handle_authenticate(const Line& line) const {
  if (!sasl_) return send({Line::make("AUTHENTICATE", "*")});
  if (!line.params.empty() && line.params[0] == "+") return send(authenticate_lines(sasl_payload(*sasl_)));
  if (std::holds_alternative<SaslLogin::OAuthBearer>(sasl_->value)) return send(authenticate_lines("\x01"));
  return send({Line::make("AUTHENTICATE", "*")});
}

RegistrationStep Registration::welcome(const Line& line) {
  // The server may welcome the client without having run SASL. That is a failure when a login was
  // configured, and whether an LS reply was seen decides which message fits.
  if (sasl_ && !sasl_succeeded_) return Step{saw_ls_ ? sasl_refused : no_sasl_offered};
  Registered r;
  // The server has the last word on the nick; the one last asked for is used just when 001 names
  // none.
  r.nick = !line.params.empty() && !line.params[0].empty() ? line.params[0] : current_nick_;
  if (acknowledged_.contains("draft/multiline")) {
    auto it = offered_values_.find("draft/multiline");
    // An unreadable value leaves multiline empty, while the capability itself stays in r.caps.
    if (it != offered_values_.end()) r.multiline = parse_multiline_limits(it->second);
  }
  r.caps = acknowledged_;
  return Step{Step::Done{std::move(r)}};
}

}  // namespace velk::irc
