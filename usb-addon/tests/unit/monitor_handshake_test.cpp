// The monitor thread's lifecycle and its handshake with stop, driven directly over the in-memory
// registry. Link-time wrappers hold the monitor thread at chosen points, so that a stop can be
// made to arrive exactly in the windows that matter.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "memory_registry.h"
#include "delivery.h"
#include "monitor_thread.h"

namespace registry = qv::memory_registry;
using namespace std::chrono_literals;

namespace {

constexpr auto kDeadline = 30s;

struct RecordedEvent {
  std::string kind, name, manufacturer;
  bool operator==(const RecordedEvent& other) const {
    return kind == other.kind && name == other.name && manufacturer == other.manufacturer;
  }
  friend void PrintTo(const RecordedEvent& event, std::ostream* out) {
    *out << "{" << event.kind << ", \"" << event.name << "\", \"" << event.manufacturer << "\"}";
  }
};

std::mutex eventsLock;
std::condition_variable eventsChanged;
std::vector<RecordedEvent> events;

// Holds whichever thread arrives while closed, until the test opens it.
class Gate {
 public:
  void close() {
    std::lock_guard<std::mutex> guard(lock_);
    closed_ = true;
    arrived_ = false;
  }
  void open() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      closed_ = false;
    }
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock<std::mutex> guard(lock_);
    arrived_ = true;
    changed_.notify_all();
    changed_.wait(guard, [this] { return !closed_; });
  }
  bool waitUntilArrived() {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, kDeadline, [this] { return arrived_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool closed_ = false;
  bool arrived_ = false;
};

Gate beforeRunLoop;    // between publishing ready and running the run loop
Gate beforePort;       // at the start of the set-up
Gate afterStopQueued;  // stop has scheduled its block (passes only to signal, never closed)

}  // namespace

// The delivery handle is JavaScript's business; here the events are only recorded.
void emitDeviceEvent(const char* kind, std::string&& name, std::string&& manufacturer) {
  {
    std::lock_guard<std::mutex> guard(eventsLock);
    events.push_back({kind, std::move(name), std::move(manufacturer)});
  }
  eventsChanged.notify_all();
}

extern "C" {
void __real_CFRunLoopRun(void);
void __wrap_CFRunLoopRun(void) {
  beforeRunLoop.pass();
  __real_CFRunLoopRun();
}

IONotificationPortRef __real_IONotificationPortCreate(mach_port_t mainPort);
IONotificationPortRef __wrap_IONotificationPortCreate(mach_port_t mainPort) {
  beforePort.pass();
  return __real_IONotificationPortCreate(mainPort);
}

// scheduleRunLoopStop(CFRunLoopRef), by its C++ symbol name.
void __real__Z19scheduleRunLoopStopP11__CFRunLoop(CFRunLoopRef loop);
void __wrap__Z19scheduleRunLoopStopP11__CFRunLoop(CFRunLoopRef loop) {
  __real__Z19scheduleRunLoopStopP11__CFRunLoop(loop);
  afterStopQueued.pass();
}
}

namespace {

bool waitForReady() {
  std::unique_lock<std::mutex> guard(monitorState.lock);
  return monitorState.readyCondition.wait_for(guard, kDeadline, [] { return monitorState.ready; });
}

CFRunLoopRef publishedRunLoop() {
  std::lock_guard<std::mutex> guard(monitorState.lock);
  return monitorState.monitorRunLoop;
}

bool waitForEvents(size_t count) {
  std::unique_lock<std::mutex> guard(eventsLock);
  return eventsChanged.wait_for(guard, kDeadline, [count] { return events.size() >= count; });
}

std::vector<RecordedEvent> recordedEvents() {
  std::lock_guard<std::mutex> guard(eventsLock);
  return events;
}

void stopMonitorThread() {
  if (haltMonitorThread()) resetMonitorHandshake();
}

registry::EntryDescription usbDevice(uint64_t id, std::string name, std::string vendor) {
  registry::EntryDescription entry;
  entry.id = id;
  entry.properties["USB Product Name"] = registry::StringValue{std::move(name)};
  entry.properties["USB Vendor Name"] = registry::StringValue{std::move(vendor)};
  return entry;
}

class MonitorHandshake : public ::testing::Test {
 protected:
  void SetUp() override {
    registry::reset();
    std::lock_guard<std::mutex> guard(eventsLock);
    events.clear();
  }

  void TearDown() override {
    beforeRunLoop.open();
    beforePort.open();
    stopMonitorThread();
    EXPECT_FALSE(monitorState.running.load());
    EXPECT_EQ(monitorState.monitorThread, nullptr);
    EXPECT_FALSE(monitorState.ready);
    EXPECT_EQ(monitorState.monitorRunLoop, nullptr);
    // Every port, iterator, service and property value was released on the path taken.
    EXPECT_EQ(registry::outstandingObjects(), 0u);
    registry::reset();
  }

  // Launches and waits until both notifications are armed, i.e. the first pass is done.
  void launchAndWaitForMonitoring() {
    ASSERT_TRUE(launchMonitorThread());
    ASSERT_TRUE(waitForReady());
    ASSERT_NE(publishedRunLoop(), nullptr);
    ASSERT_TRUE(qv::registry::waitForArmedNotifications(2, 30000));
  }
};

TEST_F(MonitorHandshake, StopWithoutStartDoesNothing) {
  EXPECT_FALSE(haltMonitorThread());
  EXPECT_FALSE(monitorState.running.load());
}

TEST_F(MonitorHandshake, StopRightAfterStartLeavesIdleAndStartWorksAgain) {
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(launchMonitorThread());
    EXPECT_TRUE(monitorState.running.load());
    EXPECT_TRUE(haltMonitorThread());
    resetMonitorHandshake();
    EXPECT_FALSE(haltMonitorThread()) << "a second stop must do nothing";
    EXPECT_EQ(monitorState.monitorThread, nullptr);
    EXPECT_EQ(registry::outstandingObjects(), 0u) << "round " << round;
  }
  launchAndWaitForMonitoring();
  ASSERT_TRUE(registry::add(usbDevice(7, "Stick", "Maker")));
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(recordedEvents()[0], (RecordedEvent{"add", "Stick", "Maker"}));
}

TEST_F(MonitorHandshake, StopWhileSetUpIsUnderWayWaitsForIt) {
  beforePort.close();
  ASSERT_TRUE(launchMonitorThread());
  ASSERT_TRUE(beforePort.waitUntilArrived());
  auto stopped = std::async(std::launch::async, haltMonitorThread);
  // stop cannot finish while the thread has not published ready.
  EXPECT_EQ(stopped.wait_for(50ms), std::future_status::timeout);
  beforePort.open();
  ASSERT_EQ(stopped.wait_for(kDeadline), std::future_status::ready);
  EXPECT_TRUE(stopped.get());
  resetMonitorHandshake();
}

TEST_F(MonitorHandshake, StopBetweenReadyAndRunLoopIsNotLost) {
  beforeRunLoop.close();
  ASSERT_TRUE(launchMonitorThread());
  ASSERT_TRUE(beforeRunLoop.waitUntilArrived());
  ASSERT_TRUE(waitForReady());
  ASSERT_NE(publishedRunLoop(), nullptr);
  afterStopQueued.close();
  auto stopped = std::async(std::launch::async, haltMonitorThread);
  ASSERT_TRUE(afterStopQueued.waitUntilArrived());
  afterStopQueued.open();
  // The stop block now waits in the run loop's queue; the loop must take it up once it runs.
  beforeRunLoop.open();
  ASSERT_EQ(stopped.wait_for(kDeadline), std::future_status::ready);
  EXPECT_TRUE(stopped.get());
  resetMonitorHandshake();
}

TEST_F(MonitorHandshake, DevicesPresentAtStartAreRecordedSilently) {
  ASSERT_TRUE(registry::add(usbDevice(1, "Keyboard", "Keys Inc")));
  launchAndWaitForMonitoring();
  ASSERT_TRUE(registry::add(usbDevice(2, "Stick", "Maker")));
  ASSERT_TRUE(waitForEvents(1));
  // The removal can read no names any more: they come from what the first pass recorded.
  ASSERT_TRUE(registry::terminate(1));
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(recordedEvents(), (std::vector<RecordedEvent>{{"add", "Stick", "Maker"},
                                                          {"remove", "Keyboard", "Keys Inc"}}));
}

TEST_F(MonitorHandshake, EveryRunStartsWithAnEmptyCacheRefilledSilently) {
  launchAndWaitForMonitoring();
  ASSERT_TRUE(registry::add(usbDevice(3, "Old name", "Old maker")));
  ASSERT_TRUE(waitForEvents(1));
  stopMonitorThread();

  launchAndWaitForMonitoring();
  ASSERT_TRUE(registry::terminate(3));
  ASSERT_TRUE(waitForEvents(2));
  ASSERT_TRUE(registry::add(usbDevice(4, "Next", "One")));
  ASSERT_TRUE(waitForEvents(3));
  // Device 3 was present at the second start: no new "add" for it, and its removal is still
  // named, from the second run's own first pass.
  EXPECT_EQ(recordedEvents(), (std::vector<RecordedEvent>{{"add", "Old name", "Old maker"},
                                                          {"remove", "Old name", "Old maker"},
                                                          {"add", "Next", "One"}}));
}

struct SetUpFailure {
  const char* fault;
  unsigned skipCalls;
};

class MonitorSetUpFailure : public MonitorHandshake,
                            public ::testing::WithParamInterface<SetUpFailure> {};

TEST_P(MonitorSetUpFailure, PublishesReadyWithoutRunLoopAndStaysRunningUntilStop) {
  auto fault = registry::faultByName(GetParam().fault);
  ASSERT_TRUE(fault.has_value());
  registry::setFault(*fault, true, GetParam().skipCalls);
  ASSERT_TRUE(launchMonitorThread());
  ASSERT_TRUE(waitForReady());
  EXPECT_EQ(publishedRunLoop(), nullptr);
  EXPECT_TRUE(monitorState.running.load());
  // The thread has ended quietly; a device change reaches nobody.
  ASSERT_TRUE(registry::add(usbDevice(9, "Unseen", "Nobody")));
  EXPECT_TRUE(haltMonitorThread());
  resetMonitorHandshake();
  EXPECT_TRUE(recordedEvents().empty());
}

INSTANTIATE_TEST_SUITE_P(
    EachSetUpStep, MonitorSetUpFailure,
    ::testing::Values(SetUpFailure{"notificationPortCreate", 0},
                      SetUpFailure{"serviceMatching", 0},  // both dictionaries missing
                      SetUpFailure{"serviceMatching", 1},  // only the second one
                      SetUpFailure{"firstMatchRegistration", 0},
                      SetUpFailure{"terminateRegistration", 0}),
    [](const ::testing::TestParamInfo<SetUpFailure>& info) {
      return std::string(info.param.fault) + "After" + std::to_string(info.param.skipCalls);
    });

TEST_F(MonitorHandshake, BothRegistrationsRefusedStillReleasesEverything) {
  registry::setFault(registry::Fault::FirstMatchRegistration, true);
  registry::setFault(registry::Fault::TerminateRegistration, true);
  ASSERT_TRUE(launchMonitorThread());
  ASSERT_TRUE(waitForReady());
  EXPECT_EQ(publishedRunLoop(), nullptr);
}

TEST_F(MonitorHandshake, PortWithoutRunLoopSourceRunsAndStops) {
  registry::setFault(registry::Fault::RunLoopSource, true);
  ASSERT_TRUE(launchMonitorThread());
  ASSERT_TRUE(waitForReady());
  EXPECT_NE(publishedRunLoop(), nullptr);
  EXPECT_TRUE(haltMonitorThread());
  resetMonitorHandshake();
}

}  // namespace
