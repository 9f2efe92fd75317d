#include "event_tap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "output.h"
#include "test_support.h"

namespace {

const char* const kTapFailed =
    "QuorvelInputMonitor: CGEvent.tapCreate failed (Input Monitoring permission?)\n";

class EventTap : public testing::Test {
 protected:
  void SetUp() override { fake_platform::reset(); }

  // Runs the monitor over the queued events and returns its exit code. The program unbuffers
  // standard output before it starts monitoring; so does this.
  int run(Mode mode) {
    makeOutputUnbuffered();
    CapturedOutput captured;
    const int code = runMonitor(mode);
    captured.finish();
    out = captured.out();
    err = captured.err();
    return code;
  }

  // Every delivered event came back from the callback as it was given.
  void expectEventsReturnedUnchanged() {
    for (const fake_platform::Delivery& delivery : fake_platform::deliveries()) {
      EXPECT_EQ(delivery.returned, delivery.given) << "event type " << delivery.type;
    }
  }

  std::string out;
  std::string err;
};

TEST_F(EventTap, InstallsAListenOnlySessionTapForTheMode) {
  struct {
    Mode mode;
    CGEventMask mask;
  } cases[] = {{Mode::keyboard, 0x400}, {Mode::mouse, 0x40000A}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    fake_platform::reset();
    EXPECT_EQ(run(c.mode), 0);

    const fake_platform::TapRequest& tap = *fake_platform::tapRequest();
    EXPECT_EQ(tap.location, kCGSessionEventTap);
    EXPECT_EQ(tap.placement, kCGHeadInsertEventTap);
    EXPECT_EQ(tap.options, kCGEventTapOptionListenOnly);
    EXPECT_EQ(tap.mask, c.mask);
    EXPECT_NE(tap.callback, nullptr);
    EXPECT_NE(tap.userInfo, nullptr);

    const fake_platform::SourceRequest& source = *fake_platform::sourceRequest();
    EXPECT_EQ(source.allocator, kCFAllocatorDefault);
    EXPECT_EQ(source.port, fake_platform::tapPort());
    EXPECT_EQ(source.order, 0);
    ASSERT_EQ(fake_platform::sourceAdditions().size(), 1u);
    EXPECT_EQ(fake_platform::sourceAdditions()[0].loop, fake_platform::currentRunLoop());
    EXPECT_EQ(fake_platform::sourceAdditions()[0].source, fake_platform::runLoopSource());
    EXPECT_EQ(fake_platform::sourceAdditions()[0].mode, kCFRunLoopCommonModes);
    EXPECT_EQ(fake_platform::tapEnableCalls(), std::vector<bool>{true});
    // The reader of the words is watched from the start; its end ends the program.
    EXPECT_EQ(fake_platform::outputReaderWatch(), &endWithoutReader);

    // After the run loop returns only the tap is released; the source lives on.
    const std::vector<std::string> order = {
        "QVWatchOutputReader", "CGEventTapCreate",   "CFMachPortCreateRunLoopSource",
        "CFRunLoopGetCurrent", "CFRunLoopAddSource", "CGEventTapEnable",
        "CFRunLoopRun",        "CFRelease"};
    EXPECT_EQ(fake_platform::calls(), order);
    EXPECT_EQ(fake_platform::released(), std::vector<CFTypeRef>{fake_platform::tapPort()});
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
  }
}

TEST_F(EventTap, RefusedTapExitsWithOneAndTheMessageOnly) {
  fake_platform::refuseTap();
  fake_platform::queueEvent(kCGEventKeyDown);
  EXPECT_EQ(run(Mode::keyboard), 1);
  EXPECT_EQ(err, kTapFailed);
  EXPECT_EQ(out, "");
  const std::vector<std::string> order = {"QVWatchOutputReader", "CGEventTapCreate"};
  EXPECT_EQ(fake_platform::calls(), order);
}

TEST_F(EventTap, MissingRunLoopSourceIsReportedLikeARefusedTap) {
  fake_platform::refuseRunLoopSource();
  EXPECT_EQ(run(Mode::mouse), 1);
  EXPECT_EQ(err, kTapFailed);
  EXPECT_EQ(out, "");
  EXPECT_EQ(fake_platform::released(), std::vector<CFTypeRef>{fake_platform::tapPort()});
  EXPECT_TRUE(fake_platform::sourceAdditions().empty());
  EXPECT_TRUE(fake_platform::tapEnableCalls().empty());
}

TEST_F(EventTap, MouseEventsBecomeLinesInOrder) {
  const std::map<CGEventField, int64_t> notched = {{kCGScrollWheelEventIsContinuous, 0}};
  auto continuous = [](int64_t phase) {
    return std::map<CGEventField, int64_t>{{kCGScrollWheelEventIsContinuous, 1},
                                           {kCGScrollWheelEventScrollPhase, phase}};
  };
  fake_platform::queueEvent(kCGEventLeftMouseDown);
  fake_platform::queueEvent(kCGEventLeftMouseUp);
  fake_platform::queueEvent(kCGEventLeftMouseDown);
  fake_platform::queueEvent(kCGEventMouseMoved);
  fake_platform::queueEvent(kCGEventRightMouseDown);
  fake_platform::queueEvent(kCGEventOtherMouseDown);
  fake_platform::queueEvent(kCGEventScrollWheel, notched);
  fake_platform::queueEvent(kCGEventScrollWheel, notched);
  fake_platform::queueEvent(kCGEventScrollWheel, continuous(kCGScrollPhaseMayBegin));
  fake_platform::queueEvent(kCGEventScrollWheel, continuous(kCGScrollPhaseBegan));
  fake_platform::queueEvent(kCGEventScrollWheel, continuous(kCGScrollPhaseChanged));
  fake_platform::queueEvent(kCGEventScrollWheel, continuous(0));
  fake_platform::queueEvent(kCGEventScrollWheel, continuous(kCGScrollPhaseEnded));

  EXPECT_EQ(run(Mode::mouse), 0);
  EXPECT_EQ(out, "leftclick\nleftclick\nrightclick\nscroll\nscroll\nscroll\n");
  EXPECT_EQ(err, "");
  // Release, move and other button are outside the mask.
  EXPECT_EQ(fake_platform::deliveries().size(), 10u);
  EXPECT_EQ(fake_platform::undeliveredEvents(), 3u);
  expectEventsReturnedUnchanged();
}

TEST_F(EventTap, KeyPressesBecomeTrueLines) {
  fake_platform::queueEvent(kCGEventFlagsChanged);
  fake_platform::queueEvent(kCGEventKeyDown);
  fake_platform::queueEvent(kCGEventKeyDown, {{kCGKeyboardEventAutorepeat, 1}});
  fake_platform::queueEvent(kCGEventKeyUp);
  EXPECT_EQ(run(Mode::keyboard), 0);
  EXPECT_EQ(out, "true\ntrue\n");
  EXPECT_EQ(err, "");
  // Modifier change and release are outside the mask.
  ASSERT_EQ(fake_platform::deliveries().size(), 2u);
  for (const fake_platform::Delivery& delivery : fake_platform::deliveries()) {
    EXPECT_TRUE(delivery.fieldsRead.empty()) << "event type " << delivery.type;
  }
  expectEventsReturnedUnchanged();
}

TEST_F(EventTap, TapDisabledBySystemIsEnabledAgainSilently) {
  for (CGEventType notification : {kCGEventTapDisabledByTimeout, kCGEventTapDisabledByUserInput}) {
    SCOPED_TRACE(notification);
    fake_platform::reset();
    fake_platform::queueEvent(kCGEventKeyDown);
    fake_platform::queueEvent(notification);
    // Reaches the callback only if the tap was switched back on.
    fake_platform::queueEvent(kCGEventKeyDown);
    fake_platform::queueEvent(notification);
    fake_platform::queueEvent(kCGEventKeyDown);

    EXPECT_EQ(run(Mode::keyboard), 0);
    EXPECT_EQ(out, "true\ntrue\ntrue\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(fake_platform::tapEnableCalls(), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(fake_platform::tapEnabled());
    EXPECT_EQ(fake_platform::undeliveredEvents(), 0u);
    expectEventsReturnedUnchanged();
  }
}

}  // namespace
