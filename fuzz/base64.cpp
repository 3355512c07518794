// The strict base64 decoder: whatever it takes must be the one canonical
// text of its bytes.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "velk/proto/base64.hpp"

namespace base64 = velk::proto::base64;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto bytes = base64::decode(text)) {
    if (base64::encode(*bytes) != text) std::abort();
  } else {
    (void)base64::describe(bytes.error());
  }
  auto back = base64::decode(base64::encode(text));
  if (!back || *back != text) std::abort();
  return 0;
}
