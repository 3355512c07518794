/*
 * Pins the JSON that each kind of telemetry event is sent as, and the words its enumerations are
 * written with. An event is an object holding `event` and `properties`; `name()` and
 * `properties()` must agree with that same form. Texts are compared whole, so the order of the
 * keys counts too.
 */
#include "velk/proto/telemetry.hpp"

#include <gtest/gtest.h>

using namespace velk::proto;
using E = TelemetryEvent;

TEST(Telemetry, ExactBytesOfEveryKind) {
  E::OrgDaily daily{.organisation = "acme", .day = "2026-12-14", .plan = "team",
                    .environment = Environment::staging, .accounts_people = 4294967295u};
  // Together with `accounts_people` this sets the first and last counters and leaves those between
  // at 0, so a value written under the wrong key would show. 4294967295 is the largest 32-bit
  // number.
  daily.messages_day_agents = 7;
  // A default `OrgDaily` still writes all its keys, with empty texts, zeros and the environment
  // `none`.
  const std::pair<E, std::string_view> cases[] = {
      {E::AppOpened{}, R"({"event":"app_opened","properties":{}})"},
      {E::CommandRun{"send \"x\"", true}, R"({"event":"command_run","properties":{"command":"send \"x\"","agent":true}})"},
      {E::FeatureUsed{Feature::topic_join}, R"({"event":"feature_used","properties":{"feature":"topic_join"}})"},
      {E::ConnectionFailed{Failure::sasl}, R"({"event":"connection_failed","properties":{"reason":"sasl"}})"},
      {E::UpdateOffered{"0.5.0"}, R"({"event":"update_offered","properties":{"to":"0.5.0"}})"},
      {E::UpdateInstalled{"0.4.2", "0.5.0"},
       R"({"event":"update_installed","properties":{"from":"0.4.2","to":"0.5.0"}})"},
      {E::OrgDaily{},
       R"({"event":"org_daily","properties":{"organisation":"","day":"","plan":"","environment":"none",)"
       R"("accounts_people":0,"accounts_agents":0,"active_day_people":0,"active_day_agents":0,)"
       R"("active_week_people":0,"active_week_agents":0,"connected_people":0,"connected_agents":0,)"
       R"("sessions_people":0,"sessions_agents":0,"messages_day_people":0,"messages_day_agents":0}})"},
      {daily,
       R"({"event":"org_daily","properties":{"organisation":"acme","day":"2026-12-14","plan":"team",)"
       R"("environment":"staging","accounts_people":4294967295,"accounts_agents":0,"active_day_people":0,)"
       R"("active_day_agents":0,"active_week_people":0,"active_week_agents":0,"connected_people":0,)"
       R"("connected_agents":0,"sessions_people":0,"sessions_agents":0,"messages_day_people":0,)"
       R"("messages_day_agents":7}})"},
      {E::SignedUp{}, R"({"event":"signed_up","properties":{}})"},
      {E::OrganisationCreated{"o1"}, R"({"event":"organisation_created","properties":{"organisation_id":"o1"}})"},
      {E::FirstMessage{"o1", false},
       R"({"event":"first_message","properties":{"organisation_id":"o1","by_agent":false}})"},
  };
  for (const auto& [event, want] : cases) {
    // The variable does not hide the namespace `json`, because a name before `::` is looked up
    // without regard to variables. That is why `json::parse(json)` works below.
    std::string json = json::to_string(event.to_json());
    EXPECT_EQ(json, want);
    // name() and properties() come from the same form.
    auto back = json::parse(json).value();
    EXPECT_EQ(event.name(), back.find("event")->as_string());
    EXPECT_EQ(event.properties(), *back.find("properties"));
  }
}

TEST(Telemetry, NamesAndProperties) {
  // The kinds are different types, so each is wrapped in `E` to give the list a single element
  // type.
  for (const E& e : {E(E::AppOpened{}), E(E::SignedUp{})}) {
    EXPECT_TRUE(e.properties().is_object());
    // An event without properties has an empty object there, not a null.
    EXPECT_TRUE(e.properties().as_object().empty());
  }
  EXPECT_EQ(E(E::AppOpened{}).name(), "app_opened");
  EXPECT_EQ(E(E::SignedUp{}).name(), "signed_up");
  EXPECT_EQ(json::to_string(E(E::FeatureUsed{feature_from_index(4).value()}).properties()),
            R"({"feature":"agent_dm"})");
  EXPECT_EQ(json::to_string(E(E::ConnectionFailed{failure_from_index(7).value()}).properties()),
            R"({"reason":"other"})");
  // `auto` makes a copy, so `props` outlives the temporary event it came from.
  auto props = E(E::UpdateInstalled{"1", "2"}).properties().as_object();
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props[0].first, "from");
  EXPECT_EQ(props[1].first, "to");
  // Four descriptive fields and six pairs of counters, for people and for agents: 4 + 6 * 2 = 16.
  EXPECT_EQ(E(E::OrgDaily{}).properties().as_object().size(), 16u);
}

TEST(Telemetry, EnumerationsFromIndex) {
  // The words stand in index order. A new enumerator needs its word added here, and the first
  // refused index below moved up by one.
  const std::string_view features[] = {"dm", "reaction", "file", "search", "agent_dm", "topic_join"};
  const std::string_view failures[] = {"network", "tls", "timeout", "closed", "password", "sasl", "nick", "other"};
  const std::string_view environments[] = {"production", "staging", "none"};
  // The results are dereferenced unchecked, so each index up to the array's size must be valid.
  for (std::size_t i = 0; i < std::size(features); ++i) EXPECT_EQ(wire_word(*feature_from_index(i)), features[i]);
  for (std::size_t i = 0; i < std::size(failures); ++i) EXPECT_EQ(wire_word(*failure_from_index(i)), failures[i]);
  for (std::size_t i = 0; i < std::size(environments); ++i) {
    EXPECT_EQ(wire_word(*environment_from_index(i)), environments[i]);
  }
  EXPECT_EQ(feature_from_index(6), std::nullopt);
  EXPECT_EQ(failure_from_index(8), std::nullopt);
  EXPECT_EQ(environment_from_index(3), std::nullopt);
  // Taken as a signed number, this index would be -1 and slip past a check of the upper bound
  // alone.
  EXPECT_EQ(feature_from_index(SIZE_MAX), std::nullopt);
}
