/*
 * Turns telemetry events into JSON objects with an event name and a properties object. The name
 * comes from a table indexed by the variant's position, the properties from a visitor with one
 * overload per kind. Enum values go out as words from tables that are read both ways, by value and
 * by index. The name and properties accessors build the full JSON form and pick from it, so they
 * agree with what is serialized.
 */
#include "velk/proto/telemetry.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace velk::proto {
namespace {

// The position in each table is the numeric value of its enum, so a word must move together with
// its enumerator; reordering one alone would send the wrong word without a compile error.
constexpr std::array<std::string_view, 6> FEATURES = {"dm", "reaction", "file", "search", "agent_dm", "topic_join"};
constexpr std::array<std::string_view, 8> FAILURES = {"network", "tls",      "timeout", "closed",
                                                      "password", "sasl", "nick",    "other"};
constexpr std::array<std::string_view, 3> ENVIRONMENTS = {"production", "staging", "none"};

// The array serves only to deduce N, the bound for the index. With the three environments, index 2
// converts and index 3 gives nullopt.
template <class E, std::size_t N>
std::optional<E> from_index(std::size_t index, const std::array<std::string_view, N>&) {
  if (index >= N) return std::nullopt;
  return static_cast<E>(index);
}

// Ends the process for states that to_json cannot produce. Being noreturn, it lets callers use the
// checked pointer afterwards without a further branch.
[[noreturn]] void breach(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

using json::Member;
using json::Object;
using json::Value;

// std::visit needs an overload for each kind, so a new kind without one fails to compile. Kinds
// that carry no data return an empty object, which keeps the properties member present in the
// JSON.
struct Properties {
  Object operator()(const TelemetryEvent::AppOpened&) const { return {}; }
  Object operator()(const TelemetryEvent::SignedUp&) const { return {}; }
  Object operator()(const TelemetryEvent::CommandRun& e) const {
    return {{"command", Value(e.command)}, {"agent", Value(e.agent)}};
  }
  Object operator()(const TelemetryEvent::FeatureUsed& e) const { return {{"feature", Value(wire_word(e.feature))}}; }
  Object operator()(const TelemetryEvent::ConnectionFailed& e) const {
    return {{"reason", Value(wire_word(e.reason))}};
  }
  Object operator()(const TelemetryEvent::UpdateOffered& e) const { return {{"to", Value(e.to)}}; }
  Object operator()(const TelemetryEvent::UpdateInstalled& e) const {
    return {{"from", Value(e.from)}, {"to", Value(e.to)}};
  }
  Object operator()(const TelemetryEvent::OrgDaily& e) const {
    return {
        {"organisation", Value(e.organisation)},
        {"day", Value(e.day)},
        {"plan", Value(e.plan)},
        {"environment", Value(wire_word(e.environment))},
        {"accounts_people", Value(e.accounts_people)},
        {"accounts_agents", Value(e.accounts_agents)},
        {"active_day_people", Value(e.active_day_people)},
        {"active_day_agents", Value(e.active_day_agents)},
        {"active_week_people", Value(e.active_week_people)},
        {"active_week_agents", Value(e.active_week_agents)},
        {"connected_people", Value(e.connected_people)},
        {"connected_agents", Value(e.connected_agents)},
        {"sessions_people", Value(e.sessions_people)},
        {"sessions_agents", Value(e.sessions_agents)},
        {"messages_day_people", Value(e.messages_day_people)},
        {"messages_day_agents", Value(e.messages_day_agents)},
    };
  }
  Object operator()(const TelemetryEvent::OrganisationCreated& e) const {
    return {{"organisation_id", Value(e.organisation_id)}};
  }
  Object operator()(const TelemetryEvent::FirstMessage& e) const {
    return {{"organisation_id", Value(e.organisation_id)}, {"by_agent", Value(e.by_agent)}};
  }
};

// Wire names in the order of the variant's kinds.
constexpr std::array<std::string_view, std::variant_size_v<TelemetryEvent::Variant>> NAMES = {
    "app_opened",      "command_run", "feature_used", "connection_failed",    "update_offered",
    "update_installed", "org_daily",  "signed_up",    "organisation_created", "first_message",
};

}  // namespace

// The at() call throws std::out_of_range for a value cast from outside the enum instead of reading
// past the table.
std::string_view wire_word(Feature f) { return FEATURES.at(static_cast<std::size_t>(f)); }
std::string_view wire_word(Failure f) { return FAILURES.at(static_cast<std::size_t>(f)); }
std::string_view wire_word(Environment e) { return ENVIRONMENTS.at(static_cast<std::size_t>(e)); }

std::optional<Feature> feature_from_index(std::size_t index) { return from_index<Feature>(index, FEATURES); }
std::optional<Failure> failure_from_index(std::size_t index) { return from_index<Failure>(index, FAILURES); }
std::optional<Environment> environment_from_index(std::size_t index) {
  return from_index<Environment>(index, ENVIRONMENTS);
}

Value TelemetryEvent::to_json() const {
  // NAMES follows the variant's order, not the order of the overloads above: org_daily sits at
  // index 6. A missing entry in that table would leave an empty name at the end rather than stop
  // the build.
  return Value(Object{
      {"event", Value(NAMES[v_.index()])},
      {"properties", Value(std::visit(Properties{}, v_))},
  });
}

std::string TelemetryEvent::name() const {
  Value form = to_json();
  if (!form.is_object()) breach("events serialize to objects");
  const Value* name = form.find("event");
  if (name == nullptr || !name->is_string()) breach("events have a name");
  // The text is returned by value because form, which owns it, ends with this call.
  return name->as_string();
}

Value TelemetryEvent::properties() const {
  Value form = to_json();
  if (!form.is_object()) breach("events serialize to objects");
  const Value* props = form.find("properties");
  if (props == nullptr || !props->is_object()) return Value(Object{});
  return *props;
}

}  // namespace velk::proto
