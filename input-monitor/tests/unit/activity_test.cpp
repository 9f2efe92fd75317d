#include "activity.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "fake_platform.h"

namespace {

constexpr CGEventField kContinuous = kCGScrollWheelEventIsContinuous;
constexpr CGEventField kPhase = kCGScrollWheelEventScrollPhase;

const char* textOf(const std::optional<ActivityWord>& word) {
  return word ? activityText(*word) : "(nothing)";
}

TEST(ClassifyEvent, ChoosesWordByTypeAndScrollRule) {
  struct Case {
    const char* name;
    CGEventType type;
    std::map<CGEventField, int64_t> fields;
    const char* word;
    std::vector<CGEventField> fieldsRead;
  } cases[] = {
      {"left press", kCGEventLeftMouseDown, {}, "leftclick", {}},
      {"double click second press",
       kCGEventLeftMouseDown,
       {{kCGKeyboardEventAutorepeat, 1}},
       "leftclick",
       {}},
      {"right press", kCGEventRightMouseDown, {}, "rightclick", {}},
      {"key press", kCGEventKeyDown, {}, "true", {}},
      {"auto-repeated key press", kCGEventKeyDown, {{kCGKeyboardEventAutorepeat, 1}}, "true", {}},
      {"notched wheel", kCGEventScrollWheel, {{kContinuous, 0}}, "scroll", {kContinuous}},
      {"notched wheel with a phase set",
       kCGEventScrollWheel,
       {{kContinuous, 0}, {kPhase, 2}},
       "scroll",
       {kContinuous}},
      {"gesture begins",
       kCGEventScrollWheel,
       {{kContinuous, 1}, {kPhase, kCGScrollPhaseBegan}},
       "scroll",
       {kContinuous, kPhase}},
      {"gesture without phase",
       kCGEventScrollWheel,
       {{kContinuous, 1}, {kPhase, 0}},
       "(nothing)",
       {kContinuous, kPhase}},
      {"gesture changes",
       kCGEventScrollWheel,
       {{kContinuous, 1}, {kPhase, kCGScrollPhaseChanged}},
       "(nothing)",
       {kContinuous, kPhase}},
      {"gesture ends",
       kCGEventScrollWheel,
       {{kContinuous, 1}, {kPhase, kCGScrollPhaseEnded}},
       "(nothing)",
       {kContinuous, kPhase}},
      {"gesture cancelled",
       kCGEventScrollWheel,
       {{kContinuous, 1}, {kPhase, kCGScrollPhaseCancelled}},
       "(nothing)",
       {kContinuous, kPhase}},
      {"gesture may begin",
       kCGEventScrollWheel,
       {{kContinuous, 1}, {kPhase, kCGScrollPhaseMayBegin}},
       "(nothing)",
       {kContinuous, kPhase}},
      {"left release", kCGEventLeftMouseUp, {}, "(nothing)", {}},
      {"right release", kCGEventRightMouseUp, {}, "(nothing)", {}},
      {"move", kCGEventMouseMoved, {}, "(nothing)", {}},
      {"left drag", kCGEventLeftMouseDragged, {}, "(nothing)", {}},
      {"right drag", kCGEventRightMouseDragged, {}, "(nothing)", {}},
      {"other button press", kCGEventOtherMouseDown, {}, "(nothing)", {}},
      {"other button release", kCGEventOtherMouseUp, {}, "(nothing)", {}},
      {"key release", kCGEventKeyUp, {}, "(nothing)", {}},
      {"modifier change", kCGEventFlagsChanged, {}, "(nothing)", {}},
      {"tablet pointer", kCGEventTabletPointer, {}, "(nothing)", {}},
      {"null event", kCGEventNull, {}, "(nothing)", {}},
      {"tap disabled by timeout", kCGEventTapDisabledByTimeout, {}, "(nothing)", {}},
      {"tap disabled by user", kCGEventTapDisabledByUserInput, {}, "(nothing)", {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_platform::ScriptedEvent event;
    event.type = c.type;
    event.fields = c.fields;
    EXPECT_STREQ(textOf(classifyEvent(c.type, event.ref())), c.word);
    EXPECT_EQ(event.fieldsRead, c.fieldsRead);
  }
}

TEST(ActivityWord, HasItsText) {
  EXPECT_STREQ(activityText(ActivityWord::leftclick), "leftclick");
  EXPECT_STREQ(activityText(ActivityWord::rightclick), "rightclick");
  EXPECT_STREQ(activityText(ActivityWord::keyDown), "true");
  EXPECT_STREQ(activityText(ActivityWord::scroll), "scroll");
}

TEST(EventMask, SelectsTheTypesOfTheMode) {
  EXPECT_EQ(eventMaskFor(Mode::keyboard), CGEventMask{0x400});
  EXPECT_EQ(eventMaskFor(Mode::mouse), CGEventMask{0x40000A});
}

}  // namespace
