#pragma once

// The catalogue of anonymous usage events: their kinds, properties and JSON
// form {"event": name, "properties": {...}}.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "velk/proto/json.hpp"

namespace velk::proto {

// The feature of feature_used.
enum class Feature : std::uint8_t { dm, reaction, file, search, agent_dm, topic_join };
// The reason of connection_failed.
enum class Failure : std::uint8_t { network, tls, timeout, closed, password, sasl, nick, other };
// The environment of org_daily.
enum class Environment : std::uint8_t { production, staging, none };

std::string_view wire_word(Feature f);
std::string_view wire_word(Failure f);
std::string_view wire_word(Environment e);

// From the position in the enumeration's order, counted from 0; none when
// out of range. Recorders pass features and failures as such numbers.
std::optional<Feature> feature_from_index(std::size_t index);
std::optional<Failure> failure_from_index(std::size_t index);
std::optional<Environment> environment_from_index(std::size_t index);

class TelemetryEvent {
 public:
  struct AppOpened {
    bool operator==(const AppOpened&) const = default;
  };
  struct CommandRun {
    std::string command;
    bool agent = false;
    bool operator==(const CommandRun&) const = default;
  };
  struct FeatureUsed {
    Feature feature = Feature::dm;
    bool operator==(const FeatureUsed&) const = default;
  };
  struct ConnectionFailed {
    Failure reason = Failure::other;
    bool operator==(const ConnectionFailed&) const = default;
  };
  struct UpdateOffered {
    std::string to;
    bool operator==(const UpdateOffered&) const = default;
  };
  struct UpdateInstalled {
    std::string from;
    std::string to;
    bool operator==(const UpdateInstalled&) const = default;
  };
  // The daily figures of one organisation.
  struct OrgDaily {
    std::string organisation;
    std::string day;
    std::string plan;
    Environment environment = Environment::none;
    std::uint32_t accounts_people = 0;
    std::uint32_t accounts_agents = 0;
    std::uint32_t active_day_people = 0;
    std::uint32_t active_day_agents = 0;
    std::uint32_t active_week_people = 0;
    std::uint32_t active_week_agents = 0;
    std::uint32_t connected_people = 0;
    std::uint32_t connected_agents = 0;
    std::uint32_t sessions_people = 0;
    std::uint32_t sessions_agents = 0;
    std::uint32_t messages_day_people = 0;
    std::uint32_t messages_day_agents = 0;
    bool operator==(const OrgDaily&) const = default;
  };
  struct SignedUp {
    bool operator==(const SignedUp&) const = default;
  };
  struct OrganisationCreated {
    std::string organisation_id;
    bool operator==(const OrganisationCreated&) const = default;
  };
  struct FirstMessage {
    std::string organisation_id;
    bool by_agent = false;
    bool operator==(const FirstMessage&) const = default;
  };
  using Variant = std::variant<AppOpened, CommandRun, FeatureUsed, ConnectionFailed, UpdateOffered, UpdateInstalled,
                               OrgDaily, SignedUp, OrganisationCreated, FirstMessage>;

  // Implicit from any of the kinds: TelemetryEvent e = TelemetryEvent::AppOpened{};
  template <class T>
    requires std::is_constructible_v<Variant, T>
  TelemetryEvent(T t) : v_(std::move(t)) {}

  // {"event": wire name, "properties": {...}}, properties always present.
  [[nodiscard]] json::Value to_json() const;
  // The string under "event" of the JSON form.
  [[nodiscard]] std::string name() const;
  // The object under "properties" of the JSON form ({} when it has none).
  [[nodiscard]] json::Value properties() const;

  [[nodiscard]] const Variant& value() const { return v_; }
  bool operator==(const TelemetryEvent&) const = default;

 private:
  Variant v_;
};

}  // namespace velk::proto
