// One reply line of the local daemon, read as the client reads it, with the
// debug form its log writes.

#include <cstdint>
#include <string_view>

#include "velk/core/ipc/response.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  auto reply = velk::core::ipc::read_response(line);
  if (reply)
    (void)velk::core::ipc::debug_form(*reply);
  else
    (void)reply.error().display();
  return 0;
}
