// Field access on the events the tap delivers.
#include "cg_event.h"

extern "C" int64_t CGEventGetIntegerValueField(CGEventRef event, CGEventField field) {
  if (event == nullptr) return 0;
  const auto* record = reinterpret_cast<const qv::platform::CgEvent*>(event);
  switch (field) {
    case kCGKeyboardEventAutorepeat:
      return record->autorepeat;
    case kCGScrollWheelEventIsContinuous:
      return record->isContinuous;
    case kCGScrollWheelEventScrollPhase:
      return record->scrollPhase;
    default:
      return 0;
  }
}
