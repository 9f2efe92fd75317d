#include "activity.h"

const char* activityText(ActivityWord word) {
  switch (word) {
    case ActivityWord::leftclick:
      return "leftclick";
    case ActivityWord::rightclick:
      return "rightclick";
    case ActivityWord::keyDown:
      return "true";
    case ActivityWord::scroll:
      return "scroll";
  }
  return "";
}

CGEventMask eventMaskFor(Mode mode) {
  if (mode == Mode::keyboard) return CGEventMaskBit(kCGEventKeyDown);
  return CGEventMaskBit(kCGEventLeftMouseDown) | CGEventMaskBit(kCGEventRightMouseDown) |
         CGEventMaskBit(kCGEventScrollWheel);
}

namespace {

// A notched wheel reports every step; a continuous (trackpad) scroll only its start, so that one
// gesture counts once.
bool scrollQualifies(CGEventRef event) {
  if (CGEventGetIntegerValueField(event, kCGScrollWheelEventIsContinuous) == 0) return true;
  return CGEventGetIntegerValueField(event, kCGScrollWheelEventScrollPhase) == kCGScrollPhaseBegan;
}

}  // namespace

std::optional<ActivityWord> classifyEvent(CGEventType type, CGEventRef event) {
  switch (type) {
    case kCGEventLeftMouseDown:
      return ActivityWord::leftclick;
    case kCGEventRightMouseDown:
      return ActivityWord::rightclick;
    case kCGEventKeyDown:
      return ActivityWord::keyDown;
    case kCGEventScrollWheel:
      if (scrollQualifies(event)) return ActivityWord::scroll;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}
