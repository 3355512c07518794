// The web service's JSON as the client reads it: any value, an event, a
// message in an action line, a sign-in poll reply and the release feed.
// Whatever reads back is written again and must read back the same.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "velk/proto/event.hpp"
#include "velk/proto/json.hpp"
#include "velk/proto/login.hpp"
#include "velk/proto/message.hpp"
#include "velk/proto/release.hpp"

namespace proto = velk::proto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto value = proto::json::parse(text)) {
    std::string out;
    proto::json::write(out, *value);
    auto again = proto::json::parse(out);
    if (!again || !(*again == *value)) std::abort();
  } else {
    (void)value.error().display();
  }

  if (auto event = proto::Event::from_json(text)) {
    auto again = proto::Event::from_json(event->to_json());
    if (!again || !(*again == *event)) std::abort();
  }

  std::string action(proto::ACTION_MARKER);
  action += text;
  (void)proto::Message::from_action(action);
  (void)proto::Message::from_action(text);

  (void)proto::LoginStatus::from_json(text);
  if (auto latest = proto::Latest::from_json(text)) (void)latest->release();
  return 0;
}
