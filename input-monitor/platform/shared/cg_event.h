// The event record the tap hands to its callback as a CGEventRef: the type and the few integer
// fields the program may read.
#pragma once

#include <cstdint>

#include "quartz.h"

namespace qv::platform {

struct CgEvent {
  CGEventType type = kCGEventNull;
  int64_t autorepeat = 0;    // field 8: 1 for key-downs produced by holding a key
  int64_t isContinuous = 0;  // field 88: 1 for finger and continuous scrolling, 0 for wheels
  int64_t scrollPhase = 0;   // field 99: phase of a continuous scroll gesture
};

inline CGEventRef toEventRef(CgEvent* event) {
  return reinterpret_cast<CGEventRef>(event);
}

}  // namespace qv::platform
