#pragma once

// Debug forms of agent messages, events and files:
//   Message { v: 1, session: "s", event: Text { body: "hi" }, app: None, … }
//   File(File { url: "…", … })

#include <string>

#include "velk/proto/event.hpp"
#include "velk/proto/message.hpp"

namespace velk::proto {

void write_debug(std::string& out, const File& file);
void write_debug(std::string& out, const Event& event);
void write_debug(std::string& out, const Message& message);

}  // namespace velk::proto
