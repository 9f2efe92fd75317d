// Translation of input actions into CoreGraphics events.
#include "event_translation.h"

#include <cmath>
#include <initializer_list>

namespace qv::platform {
namespace {

constexpr double kWheelNotch = 120.0;  // libinput's value120 of one wheel notch

void push(TranslatedEvents& out, CGEventType type, uint64_t times = 1) {
  if (out.count == kMaxTranslatedEvents) return;
  out.times[out.count] = times;
  CgEvent& event = out.events[out.count++];
  event = CgEvent{};
  event.type = type;
}

void translateKey(const InputAction& action, TranslatedEvents& out) {
  if (isModifierKey(action.code)) {
    push(out, kCGEventFlagsChanged);
  } else {
    push(out, action.pressed ? kCGEventKeyDown : kCGEventKeyUp);
  }
}

void adjustHeld(int& count, bool pressed) {
  if (pressed) {
    ++count;
  } else if (count > 0) {
    --count;
  }
}

void translateButton(const InputAction& action, HeldButtons& held, TranslatedEvents& out) {
  switch (pointerButton(action.code)) {
    case PointerButton::left:
      adjustHeld(held.left, action.pressed);
      push(out, action.pressed ? kCGEventLeftMouseDown : kCGEventLeftMouseUp);
      break;
    case PointerButton::right:
      adjustHeld(held.right, action.pressed);
      push(out, action.pressed ? kCGEventRightMouseDown : kCGEventRightMouseUp);
      break;
    case PointerButton::other:
      adjustHeld(held.other, action.pressed);
      push(out, action.pressed ? kCGEventOtherMouseDown : kCGEventOtherMouseUp);
      break;
  }
}

void translateMotion(const HeldButtons& held, TranslatedEvents& out) {
  if (held.left > 0) {
    push(out, kCGEventLeftMouseDragged);
  } else if (held.right > 0) {
    push(out, kCGEventRightMouseDragged);
  } else if (held.other > 0) {
    push(out, kCGEventOtherMouseDragged);
  } else {
    push(out, kCGEventMouseMoved);
  }
}

// One line-based scroll event per whole notch; fractions of hi-res wheels add up until they make
// one, and turning the wheel the other way forgets what was left over.
void translateWheel(const InputAction& action, ScrollState& scroll, TranslatedEvents& out) {
  for (int axis : {kVerticalAxis, kHorizontalAxis}) {
    const double value = action.hasAxis[axis] ? action.value[axis] : 0.0;
    if (value == 0.0) continue;
    double& remainder = scroll.wheelRemainder[axis];
    if ((remainder > 0 && value < 0) || (remainder < 0 && value > 0)) remainder = 0;
    remainder += value;
    const double notches = std::trunc(remainder / kWheelNotch);
    if (notches == 0) continue;
    push(out, kCGEventScrollWheel, static_cast<uint64_t>(std::fabs(notches)));
    remainder -= notches * kWheelNotch;
  }
}

// Finger and continuous scrolling form gestures: the first event begins one, an event with every
// axis at zero ends it.
void translateGestureScroll(const InputAction& action, ScrollState& scroll, TranslatedEvents& out) {
  const bool hasAnyAxis = action.hasAxis[kVerticalAxis] || action.hasAxis[kHorizontalAxis];
  if (!hasAnyAxis) return;
  const bool stops = (!action.hasAxis[kVerticalAxis] || action.value[kVerticalAxis] == 0.0) &&
                     (!action.hasAxis[kHorizontalAxis] || action.value[kHorizontalAxis] == 0.0);
  int64_t phase;
  if (stops) {
    if (!scroll.gestureActive) return;
    scroll.gestureActive = false;
    phase = kCGScrollPhaseEnded;
  } else {
    phase = scroll.gestureActive ? kCGScrollPhaseChanged : kCGScrollPhaseBegan;
    scroll.gestureActive = true;
  }
  push(out, kCGEventScrollWheel);
  if (out.count == 0) return;
  CgEvent& event = out.events[out.count - 1];
  event.isContinuous = 1;
  event.scrollPhase = phase;
}

}  // namespace

TranslatedEvents translateInput(const InputAction& action, HeldButtons& held, ScrollState& scroll) {
  TranslatedEvents out;
  switch (action.kind) {
    case InputKind::key:
      translateKey(action, out);
      break;
    case InputKind::button:
      translateButton(action, held, out);
      break;
    case InputKind::motion:
      translateMotion(held, out);
      break;
    case InputKind::wheelScroll:
      translateWheel(action, scroll, out);
      break;
    case InputKind::fingerScroll:
    case InputKind::continuousScroll:
      translateGestureScroll(action, scroll, out);
      break;
    case InputKind::other:
      break;
  }
  return out;
}

}  // namespace qv::platform
