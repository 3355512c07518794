#pragma once

// Hash maps and sets for texts from the network: SipHash-1-3 with a key drawn
// once per process, so peers cannot choose colliding nicks or msgids.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace velk::chat {

std::uint64_t seeded_hash(std::string_view bytes);

// SipHash-2-4 under a key of one's own, e.g. a fresh random one.
struct HashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};
HashKey random_hash_key();
std::uint64_t keyed_hash(const HashKey& key, std::string_view bytes);

struct SeededHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return seeded_hash(s); }
};

struct SeededPairHash {
  std::size_t operator()(const std::pair<std::string, std::string>& p) const {
    return seeded_hash(p.first) * 0x9e3779b97f4a7c15ull ^ seeded_hash(p.second);
  }
};

template <class V>
using HashMap = std::unordered_map<std::string, V, SeededHash, std::equal_to<>>;
using HashSet = std::unordered_set<std::string, SeededHash, std::equal_to<>>;
template <class V>
using PairHashMap = std::unordered_map<std::pair<std::string, std::string>, V, SeededPairHash>;

}  // namespace velk::chat
