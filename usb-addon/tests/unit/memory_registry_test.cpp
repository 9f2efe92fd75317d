#include "memory_registry.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "cf_string.h"
#include "registry_fixture.h"

namespace {

using qv::registry::Fault;
using qv::registry::NumberValue;
using qv::test::drainIds;
using qv::test::text;

class MemoryRegistryTest : public qv::test::RegistryTest {};

std::string stringOf(CFTypeRef value) {
  const std::string* bytes = qv::cf::stringBytes(value);
  return bytes == nullptr ? "<none>" : *bytes;
}

TEST_F(MemoryRegistryTest, FirstMatchStartsWithTheMatchingEntriesAndTerminateStartsEmpty) {
  ASSERT_TRUE(qv::memory_registry::add({30, 0, "IOUSBDevice", {}}));
  ASSERT_TRUE(qv::memory_registry::add({10, 30, "IOUSBDevice", {}}));
  ASSERT_TRUE(qv::memory_registry::add({20, 0, "IOPCIDevice", {}}));
  ASSERT_TRUE(qv::memory_registry::add({0, 0, "IOUSBDevice", {}}));
  EXPECT_FALSE(qv::memory_registry::add({10, 0, "IOUSBDevice", {}})) << "ID already live";
  qv::test::NotificationPair pair;
  EXPECT_EQ(drainIds(pair.added), (std::vector<uint64_t>{0, 10, 30}));
  EXPECT_TRUE(drainIds(pair.removed).empty());

  ASSERT_TRUE(qv::memory_registry::add({40, 0, "IOUSBDevice", {}}));
  ASSERT_TRUE(qv::memory_registry::terminate(10));
  EXPECT_FALSE(qv::memory_registry::terminate(10)) << "already terminated";
  ASSERT_TRUE(qv::memory_registry::terminate(20));
  EXPECT_EQ(drainIds(pair.added), (std::vector<uint64_t>{40}));
  EXPECT_EQ(drainIds(pair.removed), (std::vector<uint64_t>{10}));
}

TEST_F(MemoryRegistryTest, PropertiesComeAsNewObjectsOfTheirKind) {
  ASSERT_TRUE(qv::memory_registry::add(
      {1, 0, "IOUSBDevice", {{"name", text("Stick")}, {"count", NumberValue{3}}}}));
  io_service_t service = qv::test::serviceFor(1);
  CFTypeRef first = IORegistryEntryCreateCFProperty(service, CFSTR("name"), kCFAllocatorDefault, 0);
  CFTypeRef second =
      IORegistryEntryCreateCFProperty(service, CFSTR("name"), kCFAllocatorDefault, 0);
  CFTypeRef number =
      IORegistryEntryCreateCFProperty(service, CFSTR("count"), kCFAllocatorDefault, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(CFGetTypeID(first), CFStringGetTypeID());
  EXPECT_NE(CFGetTypeID(number), CFStringGetTypeID());
  EXPECT_EQ(IORegistryEntryCreateCFProperty(service, CFSTR("absent"), kCFAllocatorDefault, 0),
            nullptr);
  EXPECT_EQ(qv::registry::outstandingObjects(), 4u) << "three values and the service";
  CFRelease(first);
  CFRelease(second);
  CFRelease(number);
  IOObjectRelease(service);
}

TEST_F(MemoryRegistryTest, ReleasingTwiceOrReleasingConstantsIsCounted) {
  ASSERT_TRUE(qv::memory_registry::add({1, 0, "IOUSBDevice", {{"name", text("Stick")}}}));
  io_service_t service = qv::test::serviceFor(1);
  CFTypeRef value = IORegistryEntryCreateCFProperty(service, CFSTR("name"), kCFAllocatorDefault, 0);
  CFRelease(value);
  CFRelease(value);
  CFRelease(CFSTR("name"));  // constant: nothing happens, nothing counted
  EXPECT_EQ(IOObjectRelease(service), kIOReturnSuccess);
  EXPECT_NE(IOObjectRelease(service), kIOReturnSuccess);
  EXPECT_EQ(qv::registry::objectCounts().invalidReleases, 2u);
  qv::registry::resetInvalidReleases();
}

TEST_F(MemoryRegistryTest, SearchLooksAtTheEntryThenItsAncestorsAsTheOptionsSay) {
  ASSERT_TRUE(qv::memory_registry::add({3, 0, "IOPCIDevice", {{"k", text("grand")}}}));
  ASSERT_TRUE(qv::memory_registry::add({2, 3, "IOUSBDevice", {}}));
  ASSERT_TRUE(qv::memory_registry::add({1, 2, "IOUSBDevice", {}}));
  io_service_t service = qv::test::serviceFor(1);
  auto search = [&](const char* plane, IOOptionBits options) {
    CFTypeRef value =
        IORegistryEntrySearchCFProperty(service, plane, CFSTR("k"), kCFAllocatorDefault, options);
    std::string result = stringOf(value);
    if (value != nullptr) CFRelease(value);
    return result;
  };
  const IOOptionBits parents = kIORegistryIterateParents;
  EXPECT_EQ(search(kIOServicePlane, parents | kIORegistryIterateRecursively), "grand");
  EXPECT_EQ(search(kIOServicePlane, parents), "<none>") << "one level only";
  EXPECT_EQ(search(kIOServicePlane, 0), "<none>");
  EXPECT_EQ(search("IODeviceTree", parents | kIORegistryIterateRecursively), "<none>");
  ASSERT_TRUE(qv::registry::setProperty(2, "k", text("parent")));
  EXPECT_EQ(search(kIOServicePlane, parents), "parent");
  IOObjectRelease(service);
}

TEST_F(MemoryRegistryTest, TerminatedEntryKeepsItsIdAndOnlyWhatWasLeft) {
  ASSERT_TRUE(qv::memory_registry::add({2, 0, "IOUSBDevice", {{"k", text("parent")}}}));
  ASSERT_TRUE(
      qv::memory_registry::add({1, 2, "IOUSBDevice", {{"a", text("A")}, {"b", text("B")}}}));
  io_service_t service = qv::test::serviceFor(1);
  ASSERT_TRUE(qv::memory_registry::terminate(1, {{"b", text("B")}}));
  uint64_t id = 99;
  EXPECT_EQ(IORegistryEntryGetRegistryEntryID(service, &id), kIOReturnSuccess);
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(IORegistryEntryCreateCFProperty(service, CFSTR("a"), kCFAllocatorDefault, 0), nullptr);
  CFTypeRef b = IORegistryEntryCreateCFProperty(service, CFSTR("b"), kCFAllocatorDefault, 0);
  EXPECT_EQ(stringOf(b), "B");
  CFRelease(b);
  EXPECT_EQ(
      IORegistryEntrySearchCFProperty(service, kIOServicePlane, CFSTR("k"), kCFAllocatorDefault, 3),
      nullptr);
  IOObjectRelease(service);
}

TEST_F(MemoryRegistryTest, FaultsMakeEachOperationFailOrGiveNone) {
  ASSERT_TRUE(qv::memory_registry::add({1, 0, "IOUSBDevice", {}}));

  qv::memory_registry::setFault(Fault::NotificationPortCreate, true);
  EXPECT_EQ(IONotificationPortCreate(kIOMainPortDefault), nullptr);
  qv::memory_registry::setFault(Fault::NotificationPortCreate, false);

  qv::memory_registry::setFault(Fault::ServiceMatching, true, 1);  // the second call fails
  CFMutableDictionaryRef matching = IOServiceMatching("IOUSBDevice");
  EXPECT_NE(matching, nullptr);
  EXPECT_EQ(IOServiceMatching("IOUSBDevice"), nullptr);
  CFRelease(matching);
  qv::memory_registry::setFault(Fault::ServiceMatching, false);

  IONotificationPortRef port = IONotificationPortCreate(kIOMainPortDefault);
  ASSERT_NE(port, nullptr);
  qv::memory_registry::setFault(Fault::RunLoopSource, true);
  EXPECT_EQ(IONotificationPortGetRunLoopSource(port), nullptr);
  qv::memory_registry::setFault(Fault::RunLoopSource, false);
  EXPECT_NE(IONotificationPortGetRunLoopSource(port), nullptr);

  // A refused registration still consumes its dictionary and leaves the iterator alone.
  qv::memory_registry::setFault(Fault::FirstMatchRegistration, true);
  qv::memory_registry::setFault(Fault::TerminateRegistration, true);
  io_iterator_t iterator = 0;
  EXPECT_NE(IOServiceAddMatchingNotification(port, kIOFirstMatchNotification,
                                             IOServiceMatching("IOUSBDevice"),
                                             qv::test::ignoreNotification, nullptr, &iterator),
            kIOReturnSuccess);
  EXPECT_NE(IOServiceAddMatchingNotification(port, kIOTerminatedNotification,
                                             IOServiceMatching("IOUSBDevice"),
                                             qv::test::ignoreNotification, nullptr, &iterator),
            kIOReturnSuccess);
  EXPECT_EQ(iterator, 0u);
  qv::memory_registry::setFault(Fault::FirstMatchRegistration, false);
  EXPECT_EQ(IOServiceAddMatchingNotification(port, kIOFirstMatchNotification,
                                             IOServiceMatching("IOUSBDevice"),
                                             qv::test::ignoreNotification, nullptr, &iterator),
            kIOReturnSuccess);

  qv::memory_registry::setFault(Fault::RegistryEntryId, true);
  io_service_t service = IOIteratorNext(iterator);
  uint64_t id = 77;
  EXPECT_NE(IORegistryEntryGetRegistryEntryID(service, &id), kIOReturnSuccess);
  EXPECT_EQ(id, 77u);

  IOObjectRelease(service);
  IOObjectRelease(iterator);
  IONotificationPortDestroy(port);
}

TEST_F(MemoryRegistryTest, FaultNamesCoverEveryFault) {
  for (const char* name : {"notificationPortCreate", "serviceMatching", "firstMatchRegistration",
                           "terminateRegistration", "runLoopSource", "stringDirectPointer",
                           "stringConversion", "stringMaximumSize", "registryEntryId"}) {
    EXPECT_TRUE(qv::memory_registry::faultByName(name).has_value()) << name;
  }
  EXPECT_FALSE(qv::memory_registry::faultByName("nonsense").has_value());
}

// Records the callbacks of one notification on a run loop thread, draining the iterator.
struct CallbackLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uint64_t> ids;
  std::vector<std::thread::id> threads;

  static void record(void* refCon, io_iterator_t iterator) {
    auto* log = static_cast<CallbackLog*>(refCon);
    std::vector<uint64_t> drained = drainIds(iterator);
    {
      std::lock_guard<std::mutex> lock(log->mutex);
      log->ids.insert(log->ids.end(), drained.begin(), drained.end());
      log->threads.push_back(std::this_thread::get_id());
    }
    log->changed.notify_all();
  }
  bool waitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return ids.size() >= count; });
  }
};

// Runs a monitor-like loop thread: both notifications on a port whose source is on the loop,
// first pass drained, then the loop until stopped.
class NotifiedLoop {
 public:
  explicit NotifiedLoop(CallbackLog& log, IOServiceMatchingCallback added = CallbackLog::record) {
    thread_ = std::thread([this, &log, added] {
      loopThread_ = std::this_thread::get_id();
      qv::test::NotificationPair pair(added, CallbackLog::record, &log);
      CFRunLoopSourceRef source = IONotificationPortGetRunLoopSource(pair.port);
      CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
      firstPass_ = drainIds(pair.added);
      EXPECT_TRUE(drainIds(pair.removed).empty());
      ready_.set_value(CFRunLoopGetCurrent());
      CFRunLoopRun();
      CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
    });
    loop_ = ready_.get_future().get();
  }
  ~NotifiedLoop() {
    if (thread_.joinable()) stopAndJoin();
  }
  void stopAndJoin() {
    scheduleRunLoopStop(loop_);
    thread_.join();
  }
  CFRunLoopRef loop() const { return loop_; }
  std::thread::id loopThread() const { return loopThread_; }
  const std::vector<uint64_t>& firstPass() const { return firstPass_; }

 private:
  std::promise<CFRunLoopRef> ready_;
  std::thread thread_;
  std::thread::id loopThread_;
  std::vector<uint64_t> firstPass_;
  CFRunLoopRef loop_ = nullptr;
};

TEST_F(MemoryRegistryTest, NotificationsReachTheCallbacksOnTheLoopThread) {
  ASSERT_TRUE(qv::memory_registry::add({1, 0, "IOUSBDevice", {}}));
  CallbackLog log;
  NotifiedLoop loop(log);
  EXPECT_EQ(loop.firstPass(), (std::vector<uint64_t>{1}));
  EXPECT_EQ(qv::registry::armedNotifications(), 2u);

  ASSERT_TRUE(qv::memory_registry::add({2, 0, "IOUSBDevice", {}}));
  ASSERT_TRUE(log.waitFor(1));
  ASSERT_TRUE(qv::memory_registry::terminate(1));
  ASSERT_TRUE(log.waitFor(2));
  // Armed again after each drain: a further change calls back once more.
  ASSERT_TRUE(qv::registry::waitForArmedNotifications(2, 20000));
  ASSERT_TRUE(qv::memory_registry::add({3, 0, "IOUSBDevice", {}}));
  ASSERT_TRUE(log.waitFor(3));
  loop.stopAndJoin();

  EXPECT_EQ(log.ids, (std::vector<uint64_t>{2, 1, 3}));
  for (std::thread::id id : log.threads) EXPECT_EQ(id, loop.loopThread());
  EXPECT_EQ(qv::registry::armedNotifications(), 0u) << "the port is gone";
}

TEST_F(MemoryRegistryTest, ChangesWaitingTogetherAreCalledBackInTheirOrder) {
  ASSERT_TRUE(qv::memory_registry::add({1, 0, "IOUSBDevice", {}}));
  CallbackLog log;
  NotifiedLoop loop(log);
  // Keep the loop busy in a block while a removal and then an addition become due.
  std::promise<void> busy;
  std::promise<void> release;
  CFRunLoopPerformBlock(loop.loop(), kCFRunLoopDefaultMode, [&] {
    busy.set_value();
    release.get_future().wait();
  });
  CFRunLoopWakeUp(loop.loop());
  busy.get_future().wait();
  ASSERT_TRUE(qv::memory_registry::terminate(1));
  ASSERT_TRUE(qv::memory_registry::add({4, 0, "IOUSBDevice", {}}));
  release.set_value();
  ASSERT_TRUE(log.waitFor(2));
  loop.stopAndJoin();
  EXPECT_EQ(log.ids, (std::vector<uint64_t>{1, 4}));
}

// What the loop's own thread spends on waking itself once changes came from its own callbacks:
// the writes (to its wake-up descriptor, the only thing it writes) before its next poll, and the
// time-out of that poll (0 when a source is still signalled, so the source fires once more).
thread_local bool watchedThread = false;
int watchedWrites = 0;
std::atomic<bool> nextPollSeen{false};
std::promise<std::pair<int, int>> nextPoll;

// First-match callback that, for entry 2, adds entry 3 from inside the callback, on the loop's
// thread, as the libudev backend adds entries while the port's source fires.
void recordAndAddThird(void* refCon, io_iterator_t iterator) {
  watchedThread = true;
  CallbackLog* log = static_cast<CallbackLog*>(refCon);
  const size_t before = log->ids.size();
  CallbackLog::record(refCon, iterator);
  if (log->ids.size() > before && log->ids[before] == 2) {
    EXPECT_TRUE(qv::memory_registry::add({3, 0, "IOUSBDevice", {}}));
  }
}

TEST_F(MemoryRegistryTest, ChangesOnTheLoopThreadAreCalledBackWithoutWakingItOrFiringAgain) {
  CallbackLog log;
  NotifiedLoop loop(log, recordAndAddThird);
  ASSERT_TRUE(qv::memory_registry::add({2, 0, "IOUSBDevice", {}}));
  ASSERT_TRUE(log.waitFor(2));
  // No write, and the loop goes to sleep (no time-out) after calling back 3.
  EXPECT_EQ(nextPoll.get_future().get(), std::make_pair(0, -1));
  loop.stopAndJoin();
  EXPECT_EQ(log.ids, (std::vector<uint64_t>{2, 3}));
}

}  // namespace

// Linked in place of write() and poll() for this test program (-Wl,--wrap).
extern "C" {
ssize_t __real_write(int fd, const void* buffer, size_t size);
int __real_poll(pollfd* fds, nfds_t count, int timeout);

ssize_t __wrap_write(int fd, const void* buffer, size_t size) {
  if (watchedThread) ++watchedWrites;
  return __real_write(fd, buffer, size);
}

int __wrap_poll(pollfd* fds, nfds_t count, int timeout) {
  if (watchedThread && !nextPollSeen.exchange(true)) nextPoll.set_value({watchedWrites, timeout});
  return __real_poll(fds, count, timeout);
}
}
