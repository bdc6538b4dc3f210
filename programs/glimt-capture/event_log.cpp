/*
 * Builds one JSON object by plain string concatenation: EventJson writes the shared head, adds the
 * fields of the event's kind and closes the brace, passing only console text through JsonEscape
 * because the other values are numbers or fixed words.
 */
#include "programs/glimt-capture/event_log.h"

#include <cstdio>
#include <string_view>

namespace {

std::string JsonEscape(std::string_view text) {
  std::string out;
  // Read as unsigned, so that UTF-8 bytes above 0x7f are copied through instead of comparing as
  // negative and below 0x20.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  return out;
}

}  // namespace

std::string EventJson(const pc::CaptureEvent& event) {
  using Kind = pc::CaptureEvent::Kind;
  char head[64];
  std::snprintf(head, sizeof head, "{\"t\":%.6f,\"refresh\":%llu,", event.t,
                static_cast<unsigned long long>(event.refresh));
  std::string line = head;
  switch (event.kind) {
    case Kind::Console:
      line += "\"event\":\"console\",\"text\":\"" + JsonEscape(event.text) + "\"";
      break;
    case Kind::SceneStarted:
    case Kind::SceneEnded:
      line += std::string("\"event\":\"") +
              (event.kind == Kind::SceneStarted ? "scene-start" : "scene-end") +
              "\",\"scene\":" + std::to_string(event.scene) +
              ",\"order\":" + std::to_string(event.order) + ",\"row\":" + std::to_string(event.row);
      break;
    case Kind::Exit:
      line += "\"event\":\"exit\",\"code\":" + std::to_string(event.code);
      break;
  }
  return line + "}";
}
