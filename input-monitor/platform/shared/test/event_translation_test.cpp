// Translation of libinput actions into CoreGraphics events, checked without devices.
#include "event_translation.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <vector>

namespace qv::platform {
namespace {

InputAction key(uint32_t code, bool pressed) {
  InputAction action;
  action.kind = InputKind::key;
  action.code = code;
  action.pressed = pressed;
  return action;
}

InputAction button(uint32_t code, bool pressed) {
  InputAction action = key(code, pressed);
  action.kind = InputKind::button;
  return action;
}

InputAction motion() {
  InputAction action;
  action.kind = InputKind::motion;
  return action;
}

InputAction scroll(InputKind kind, double vertical, double horizontal, bool hasHorizontal = false) {
  InputAction action;
  action.kind = kind;
  action.hasAxis[kVerticalAxis] = true;
  action.value[kVerticalAxis] = vertical;
  action.hasAxis[kHorizontalAxis] = hasHorizontal;
  action.value[kHorizontalAxis] = horizontal;
  return action;
}

struct Translator {
  HeldButtons held;
  ScrollState scroll;

  // The events as delivered, each as many times as the translation says.
  std::vector<CgEvent> operator()(const InputAction& action) {
    const TranslatedEvents out = translateInput(action, held, scroll);
    std::vector<CgEvent> delivered;
    for (int i = 0; i < out.count; ++i)
      delivered.insert(delivered.end(), out.times[i], out.events[i]);
    return delivered;
  }

  std::vector<CGEventType> types(const InputAction& action) {
    std::vector<CGEventType> result;
    for (const CgEvent& event : (*this)(action)) result.push_back(event.type);
    return result;
  }
};

TEST(EventTranslation, KeysAreKeyDownsAndUpsButModifiersOnlyChangeFlags) {
  struct Case {
    uint32_t code;
    CGEventType down;
    CGEventType up;
  };
  const Case cases[] = {
      {KEY_A, kCGEventKeyDown, kCGEventKeyUp},
      {KEY_ENTER, kCGEventKeyDown, kCGEventKeyUp},
      {KEY_F1, kCGEventKeyDown, kCGEventKeyUp},
      {KEY_LEFTSHIFT, kCGEventFlagsChanged, kCGEventFlagsChanged},
      {KEY_RIGHTSHIFT, kCGEventFlagsChanged, kCGEventFlagsChanged},
      {KEY_LEFTCTRL, kCGEventFlagsChanged, kCGEventFlagsChanged},
      {KEY_RIGHTCTRL, kCGEventFlagsChanged, kCGEventFlagsChanged},
      {KEY_LEFTALT, kCGEventFlagsChanged, kCGEventFlagsChanged},
      {KEY_RIGHTALT, kCGEventFlagsChanged, kCGEventFlagsChanged},
      {KEY_LEFTMETA, kCGEventFlagsChanged, kCGEventFlagsChanged},
      {KEY_RIGHTMETA, kCGEventFlagsChanged, kCGEventFlagsChanged},
      {KEY_CAPSLOCK, kCGEventFlagsChanged, kCGEventFlagsChanged},
      {KEY_FN, kCGEventFlagsChanged, kCGEventFlagsChanged},
  };
  for (const Case& c : cases) {
    Translator translate;
    EXPECT_EQ(translate.types(key(c.code, true)), std::vector<CGEventType>{c.down}) << c.code;
    EXPECT_EQ(translate.types(key(c.code, false)), std::vector<CGEventType>{c.up}) << c.code;
  }
}

TEST(EventTranslation, ButtonsMapToLeftRightAndOther) {
  struct Case {
    uint32_t code;
    CGEventType down;
    CGEventType up;
  };
  const Case cases[] = {
      {BTN_LEFT, kCGEventLeftMouseDown, kCGEventLeftMouseUp},
      {BTN_RIGHT, kCGEventRightMouseDown, kCGEventRightMouseUp},
      {BTN_MIDDLE, kCGEventOtherMouseDown, kCGEventOtherMouseUp},
      {BTN_SIDE, kCGEventOtherMouseDown, kCGEventOtherMouseUp},
      {BTN_EXTRA, kCGEventOtherMouseDown, kCGEventOtherMouseUp},
  };
  for (const Case& c : cases) {
    Translator translate;
    EXPECT_EQ(translate.types(button(c.code, true)), std::vector<CGEventType>{c.down}) << c.code;
    EXPECT_EQ(translate.types(button(c.code, false)), std::vector<CGEventType>{c.up}) << c.code;
  }
}

TEST(EventTranslation, MotionIsAMoveOrADragOfTheHeldButton) {
  Translator translate;
  using Types = std::vector<CGEventType>;
  EXPECT_EQ(translate.types(motion()), Types{kCGEventMouseMoved});
  translate(button(BTN_MIDDLE, true));
  EXPECT_EQ(translate.types(motion()), Types{kCGEventOtherMouseDragged});
  translate(button(BTN_RIGHT, true));
  EXPECT_EQ(translate.types(motion()), Types{kCGEventRightMouseDragged});
  translate(button(BTN_LEFT, true));
  EXPECT_EQ(translate.types(motion()), Types{kCGEventLeftMouseDragged});
  translate(button(BTN_LEFT, false));
  translate(button(BTN_RIGHT, false));
  translate(button(BTN_MIDDLE, false));
  EXPECT_EQ(translate.types(motion()), Types{kCGEventMouseMoved});
  // A release nobody saw pressed (the press came before the device was opened) holds nothing.
  translate(button(BTN_LEFT, false));
  EXPECT_EQ(translate.types(motion()), Types{kCGEventMouseMoved});
}

TEST(EventTranslation, WheelGivesOneLineScrollPerWholeNotch) {
  struct Case {
    const char* name;
    std::vector<InputAction> actions;
    std::vector<size_t> eventsPerAction;
  };
  const InputKind wheel = InputKind::wheelScroll;
  const std::vector<Case> cases = {
      {"one notch down", {scroll(wheel, 120, 0)}, {1}},
      {"one notch up", {scroll(wheel, -120, 0)}, {1}},
      {"two notches in one event", {scroll(wheel, 240, 0)}, {2}},
      {"forty notches in one event", {scroll(wheel, -4800, 0)}, {40}},
      {"many notches on both axes", {scroll(wheel, 2400, 3000, true)}, {45}},
      {"many notches and a remainder", {scroll(wheel, 2430, 0), scroll(wheel, 90, 0)}, {20, 1}},
      {"hi-res quarters",
       {scroll(wheel, 30, 0), scroll(wheel, 30, 0), scroll(wheel, 30, 0), scroll(wheel, 30, 0),
        scroll(wheel, 30, 0)},
       {0, 0, 0, 1, 0}},
      {"turning back forgets the rest",
       {scroll(wheel, 90, 0), scroll(wheel, -60, 0), scroll(wheel, -60, 0)},
       {0, 0, 1}},
      {"tilt wheel", {scroll(wheel, 0, 120, true)}, {1}},
      {"both axes", {scroll(wheel, 120, -120, true)}, {2}},
      {"zero", {scroll(wheel, 0, 0, true)}, {0}},
  };
  for (const Case& c : cases) {
    Translator translate;
    for (size_t i = 0; i < c.actions.size(); ++i) {
      const std::vector<CgEvent> events = translate(c.actions[i]);
      ASSERT_EQ(events.size(), c.eventsPerAction[i]) << c.name << " #" << i;
      for (const CgEvent& event : events) {
        EXPECT_EQ(event.type, kCGEventScrollWheel) << c.name;
        EXPECT_EQ(CGEventGetIntegerValueField(toEventRef(const_cast<CgEvent*>(&event)),
                                              kCGScrollWheelEventIsContinuous),
                  0)
            << c.name;
      }
    }
  }
}

TEST(EventTranslation, FingerAndContinuousScrollingFormGestures) {
  for (InputKind kind : {InputKind::fingerScroll, InputKind::continuousScroll}) {
    Translator translate;
    const std::vector<InputAction> gesture = {
        scroll(kind, 0, 0, true),      // an end without a beginning: nothing
        scroll(kind, 1.5, 0, true),    // begins
        scroll(kind, 3.0, 0.5, true),  // changes
        scroll(kind, 0, 2.0, true),    // still moving on one axis
        scroll(kind, 0, 0, true),      // ends
        scroll(kind, -2.0, 0, true),   // a new gesture begins
    };
    const std::vector<std::vector<int64_t>> phases = {{}, {1}, {2}, {2}, {4}, {1}};
    for (size_t i = 0; i < gesture.size(); ++i) {
      std::vector<int64_t> got;
      for (CgEvent event : translate(gesture[i])) {
        EXPECT_EQ(event.type, kCGEventScrollWheel);
        EXPECT_EQ(CGEventGetIntegerValueField(toEventRef(&event), kCGScrollWheelEventIsContinuous),
                  1);
        got.push_back(
            CGEventGetIntegerValueField(toEventRef(&event), kCGScrollWheelEventScrollPhase));
      }
      EXPECT_EQ(got, phases[i]) << "kind " << static_cast<int>(kind) << " #" << i;
    }
  }
}

TEST(EventTranslation, FieldsOtherThanTheKnownOnesReadZero) {
  CgEvent event;
  event.type = kCGEventKeyDown;
  event.autorepeat = 1;
  EXPECT_EQ(CGEventGetIntegerValueField(toEventRef(&event), kCGKeyboardEventAutorepeat), 1);
  EXPECT_EQ(CGEventGetIntegerValueField(toEventRef(&event), static_cast<CGEventField>(9)), 0);
  EXPECT_EQ(CGEventGetIntegerValueField(nullptr, kCGScrollWheelEventIsContinuous), 0);
  Translator translate;
  EXPECT_TRUE(translate(InputAction{}).empty());
}

}  // namespace
}  // namespace qv::platform
