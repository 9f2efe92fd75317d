// The events a translation produced, written the way the translation tables of each backend's
// tests expect them.
#pragma once

#include <string>

#include "cg_event.h"

namespace qv::platform {

// Each event as "type" or, for scrolling, "type/continuous/phase".
inline std::string describe(const CgEvent& event) {
  std::string text = std::to_string(event.type);
  if (event.type == kCGEventScrollWheel) {
    text += "/" + std::to_string(event.isContinuous) + "/" + std::to_string(event.scrollPhase);
  }
  return text;
}

// A wheel's notch, and the began, changed and ended events of a continuous scroll gesture.
inline const std::string kWheel = "22/0/0";
inline const std::string kBegan = "22/1/1";
inline const std::string kChanged = "22/1/2";
inline const std::string kEnded = "22/1/4";

}  // namespace qv::platform
