/*
 * Hashes byte strings with SipHash under random 128-bit keys. seeded_hash uses fewer rounds and
 * one key drawn on first use and kept for the whole process, so its values differ between runs and
 * must not be stored. keyed_hash uses more rounds and a key the caller holds, which
 * random_hash_key can supply.
 */
#include "velk/chat/hash.hpp"

#include <sys/random.h>

#include <bit>
#include <cstring>
#include <random>

namespace velk::chat {
namespace {

using Key = HashKey;

Key draw_key() {
  Key key;
  unsigned char bytes[16];
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked, so the loop goes on from where it stopped. On an
  // error the fallback below refills all 16 bytes.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof bytes) {
    std::random_device rd;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(rd());
  }
  std::memcpy(&key.k0, bytes, 8);
  std::memcpy(&key.k1, bytes + 8, 8);
  return key;
}

const Key& process_key() {
  // A function-local static is set up once even with several threads, and one fixed key makes
  // equal strings hash alike throughout the process.
  static const Key key = draw_key();
  return key;
}

inline void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = std::rotl(v1, 13);
  v1 ^= v0;
  v0 = std::rotl(v0, 32);
  v2 += v3;
  v3 = std::rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = std::rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = std::rotl(v1, 17);
  v1 ^= v2;
  v2 = std::rotl(v2, 32);
}

// SipHash-c-d: c rounds per 8 bytes, d to finish.
template <int C, int D>
std::uint64_t siphash(const Key& key, std::string_view bytes) {
  std::uint64_t v0 = 0x736f6d6570736575ull ^ key.k0;
  std::uint64_t v1 = 0x646f72616e646f6dull ^ key.k1;
  std::uint64_t v2 = 0x6c7967656e657261ull ^ key.k0;
  std::uint64_t v3 = 0x7465646279746573ull ^ key.k1;
  const std::size_t n = bytes.size();
  const char* p = bytes.data();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t m;
    std::memcpy(&m, p + i, 8);
    // Words are read as little-endian, so a key and a string hash the same on either byte order.
    if constexpr (std::endian::native == std::endian::big) m = __builtin_bswap64(m);
    v3 ^= m;
    for (int r = 0; r < C; ++r) round(v0, v1, v2, v3);
    v0 ^= m;
  }
  // The top byte holds the length modulo 256, leaving seven bytes for the at most seven left over.
  std::uint64_t last = static_cast<std::uint64_t>(n & 0xff) << 56;
  const std::size_t rest = n - i;
  if constexpr (std::endian::native == std::endian::little) {
    // The last bytes in two overlapping loads; equal bytes meet equal bytes.
    if (rest >= 4) {
      std::uint32_t a;
      std::uint32_t b;
      std::memcpy(&a, p + i, 4);
      std::memcpy(&b, p + n - 4, 4);
      // With rest 6, a covers bytes 0 to 3 and b bytes 2 to 5, shifted by 16 bits, so bytes 2 and
      // 3 land on themselves.
      last |= a | static_cast<std::uint64_t>(b) << (8 * (rest - 4));
    } else if (rest > 0) {
      const auto at = [&](std::size_t j) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i + j])); };
      // Covers one to three bytes without a loop: rest 3 reads bytes 0, 1 and 2, and rest 1 reads
      // byte 0 three times.
      last |= at(0) | at(rest / 2) << (8 * (rest / 2)) | at(rest - 1) << (8 * (rest - 1));
    }
  } else {
    for (std::size_t j = 0; j < rest; ++j)
      last |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i + j])) << (8 * j);
  }
  v3 ^= last;
  for (int r = 0; r < C; ++r) round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xff;
  for (int r = 0; r < D; ++r) round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace

// The tables' hash is on every inbound line: the lighter SipHash-1-3, still
// keyed against chosen collisions.
std::uint64_t seeded_hash(std::string_view bytes) { return siphash<1, 3>(process_key(), bytes); }

HashKey random_hash_key() { return draw_key(); }

std::uint64_t keyed_hash(const HashKey& key, std::string_view bytes) { return siphash<2, 4>(key, bytes); }

}  // namespace velk::chat
