/*
 * Backs the tests' secret storage with a plain map, logging each operation before its failure flag
 * is looked at, so refused calls show in the log too. A failed set or delete leaves the values as
 * they were.
 */
#pragma once

// A secret store in memory that records its calls and can be told to fail.

#include <map>
#include <string>
#include <vector>

#include "velk/core/secrets.hpp"

namespace velk::testing {

class FakeStore final : public core::SecretStore {
 public:
  std::map<std::string, std::string> values;
  // Mutable because the const reads are logged as well.
  mutable std::vector<std::string> calls;
  bool fail_reads = false;
  bool fail_writes = false;
  bool fail_deletes = false;

  // Folds a failed read and a missing key into nullopt; only lookup tells them apart.
  [[nodiscard]] std::optional<std::string> get(std::string_view key) const override {
    auto r = lookup(key);
    return r ? *r : std::nullopt;
  }
  [[nodiscard]] core::SecretsResult<std::optional<std::string>> lookup(std::string_view key) const override {
    calls.push_back("get " + std::string(key));
    if (fail_reads) return std::unexpected(core::SecretsError{core::SecretsError::Keyring{"locked"}});
    auto it = values.find(std::string(key));
    if (it == values.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  core::SecretsStatus set(std::string_view key, std::string_view value) override {
    calls.push_back("set " + std::string(key));
    if (fail_writes) return std::unexpected(core::SecretsError{core::SecretsError::Keyring{"refused"}});
    values[std::string(key)] = value;
    return {};
  }
  core::SecretsStatus delete_(std::string_view key) override {
    calls.push_back("delete " + std::string(key));
    // Failing writes block deletes too, while fail_deletes leaves set working. Deleting an absent
    // key succeeds.
    if (fail_writes || fail_deletes) return std::unexpected(core::SecretsError{core::SecretsError::Keyring{"refused"}});
    values.erase(std::string(key));
    return {};
  }
};

}  // namespace velk::testing
